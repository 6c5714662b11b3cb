/*
 * Keeps the program in the user's XDG autostart folder. The entry's path is derived from
 * XdgConfigHome and kAutorunName, and the file's presence is the registered state. Registering
 * writes a fresh entry atomically and unregistering unlinks it. The Exec value is built in two
 * layers: each word is quoted first, then the whole line is escaped as a desktop entry value.
 * ToggleAutorun reports the state by checking the file again afterwards, not by trusting the
 * branch it took.
 */
#include "autorun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/errors.h"
#include "common/fileio.h"
#include "programdir.h"

namespace silotherm {

namespace {

// A quoted argument of the Exec key: inside double quotes, '"', '`', '$' and
// '\' take a backslash; '%' is doubled (field codes).
std::string QuoteExecArg(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // Example: a$b%c becomes "a\$b%%c"; every word gets the surrounding quotes, even one with
        // nothing to escape.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// A desktop entry value holds no line breaks; the escapes of the format.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

}  // namespace

std::string AutorunEntryPath() { return XdgConfigHome() + "/autostart/" + kAutorunName + ".desktop"; }

bool AutorunRegistered() {
    struct stat st {};
    return ::stat(AutorunEntryPath().c_str(), &st) == 0;
}

std::string AutorunExecLine(const std::string& programPath, const std::vector<std::string>& args) {
    std::string line = QuoteExecArg(programPath);
    for (const auto& a : args) line += " " + QuoteExecArg(a);
    return line;
}

void RegisterAutorun(const std::string& programPath, const std::vector<std::string>& args) {
    const std::string path = AutorunEntryPath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += std::string("Name=") + kAutorunName + "\n";
    // Escaping runs over the already quoted line, so a backslash that quoting added is doubled in
    // the file: the word a$b is stored as "a\\$b".
    entry += "Exec=" + EscapeValue(AutorunExecLine(programPath, args)) + "\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    WriteFileAtomic(path, entry);
}

void UnregisterAutorun() {
    const std::string path = AutorunEntryPath();
    // A missing entry (ENOENT) counts as success, so unregistering twice does not throw.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EFileError(SystemErrorMessage("Не удалось удалить " + path, errno));
}

bool ToggleAutorun(const std::string& programPath, const std::vector<std::string>& args) {
    if (AutorunRegistered()) UnregisterAutorun();
    else RegisterAutorun(programPath, args);
    return AutorunRegistered();
}

}  // namespace silotherm
