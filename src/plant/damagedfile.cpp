/*
 * Keeps a file under a dated name beside it, by hard link or by copy, and never replaces an
 * existing file. DatedName inserts ".<mark>-<time>" before the extension. KeepDatedCopy tries that
 * name first, then "-2" up to "-100", moving on whenever a name exists. KeepDamagedFileReporting
 * turns the outcome into a red line instead of an exception.
 */
#include "plant/damagedfile.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/errors.h"
#include "common/fileio.h"

namespace silotherm {

namespace {

std::string DatedName(const std::string& path, const char* mark, TDateTime when) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // No extension, or only a leading dot ("/x/.hidden"): the suffix goes last.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "." + mark + "-" + FormatDateTime("yyyy-mm-dd_hh-nn-ss", when) +
           path.substr(dot);
}

std::string KeepDatedCopy(const std::string& path, const char* mark, const char* what, TDateTime when) {
    const std::string base = DatedName(path, mark, when);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string kept = base;
        if (attempt > 1) {
            const size_t slash = base.find_last_of('/');
            const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            size_t dot = base.find_last_of('.');
            if (dot == std::string::npos || dot <= nameStart) dot = base.size();
            // The time text has no dot, so the last dot of base is the extension's:
            // "x.damaged-<time>.dxml" becomes "x.damaged-<time>-2.dxml".
            kept = base.substr(0, dot) + "-" + std::to_string(attempt) + base.substr(dot);
        }
        // link never replaces an existing name; it fails with EEXIST, and that moves on to the
        // next attempt.
        if (::link(path.c_str(), kept.c_str()) == 0) return kept;
        const int err = errno;
        if (err == EEXIST) continue;
        // No hard links here (another file system kind): a copy, never over
        // an existing file.
        std::error_code ec;
        // With copy_options::none, copy_file reports an existing target as an error and does not
        // overwrite it.
        if (std::filesystem::copy_file(path, kept, std::filesystem::copy_options::none, ec))
            return kept;
        if (ec == std::errc::file_exists) continue;
        // Any other failure stops at once. The message carries the copy's error code, or the
        // link's errno when the copy set none.
        throw EFileError(SystemErrorMessage(
            std::string("Не удалось сохранить копию ") + what + " \"" + path + "\"",
            ec ? ec.value() : err));
    }
    throw EFileError(std::string("Не удалось сохранить копию ") + what + " \"" + path + "\": все имена заняты");
}

}  // namespace

std::string DamagedFileName(const std::string& path, TDateTime when) { return DatedName(path, "damaged", when); }

std::string KeepDamagedFile(const std::string& path, TDateTime when) { return KeepDatedCopy(path, "damaged", "повреждённого файла", when); }

std::string KeepPreviousFile(const std::string& path, TDateTime when) {
    return KeepDatedCopy(path, "previous", "файла", when);
}

std::string KeptFileLine(const std::string& path, const std::string& kept) {
    return "Повреждённый файл \"" + path + "\" сохранён как \"" + kept + "\"";
}

std::string KeepDamagedFileReporting(const std::string& path, std::vector<std::string>& redLines) {
    try {
        std::string kept = KeepDamagedFile(path);
        redLines.push_back(KeptFileLine(path, kept));
        return kept;
    } catch (const EFileError& e) {
        redLines.push_back(e.what());
        return {};
    }
}

}  // namespace silotherm
