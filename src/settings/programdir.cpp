#include "programdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/logfile.h"

namespace silotherm {

namespace {

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool LooksLikeWindowsPath(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.find('\\') != std::string::npos;
}

// Paths in the settings that are relative are joined to the program's folder;
// were that folder relative too, the join would name a folder inside itself
// ("demo/demo/SiloBins.xml") and the program would find nothing. Resolved
// once, against the folder the program was started from.
std::string Absolute(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(dir, ec);
    if (ec) return dir;
    return WithoutTrailingSlash(abs.string());
}

}  // namespace

std::string XdgConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return WithoutTrailingSlash(xdg);
    const char* home = std::getenv("HOME");
    return WithoutTrailingSlash(std::string(home && home[0] ? home : ".") + "/.config");
}

std::string ResolveProgramDir(const std::string& dirOption) {
    if (!dirOption.empty()) return Absolute(dirOption);
    const std::string exeDir = ExecutableDir();
    if (::access(exeDir.c_str(), W_OK) == 0) return Absolute(exeDir);
    const std::string dir = Absolute(XdgConfigHome() + "/" + kProgramName);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::string SettingsFilePath(const std::string& programDir) {
    return programDir + "/" + kSettingsFileName;
}

std::string ResolveStoredPath(const std::string& stored, const std::string& programDir) {
    if (stored.empty()) return stored;
    // A relative path is beside the program, wherever the program was started
    // from.
    if (!LooksLikeWindowsPath(stored) && stored[0] != '/') return programDir + "/" + stored;
    if (Exists(stored) || !LooksLikeWindowsPath(stored)) return stored;
    const size_t cut = stored.find_last_of("\\/:");
    const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
    return name.empty() ? stored : programDir + "/" + name;
}

}  // namespace silotherm
