/*
 * Copies the configuration files into a dated folder under a chosen directory, and decides when to
 * remind about doing so. CopyIntoBackup creates the folder, skips files that do not exist yet and
 * copies the rest through CopyWhole, collecting one message per problem instead of stopping at the
 * first. BackupConfiguration feeds it the three configuration paths and records the backup time
 * only on full success. CopyWhole reads through an RAII descriptor and writes through
 * AtomicFileWriter, committing only after the byte count matches the source's size.
 */
#include "backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>

#include "appsettings.h"
#include "common/errors.h"
#include "common/fileio.h"
#include "programdir.h"

namespace silotherm {

namespace {

constexpr char kFailed[] = "Бэкап конфигурации не сделан: ";

class ReadFd {
public:
    // O_CLOEXEC keeps the descriptor out of any process started later; a failed open leaves fd_
    // negative, which get() exposes for the caller to check.
    explicit ReadFd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Throws EFileError naming the file that failed.
void CopyWhole(const std::string& from, const std::string& to) {
    const ReadFd in(from);
    if (in.get() < 0) throw EFileError(SystemErrorMessage("Не удалось открыть файл \"" + from + "\"", errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        throw EFileError(SystemErrorMessage("Не удалось открыть файл \"" + from + "\"", errno));
    // Checked on the open descriptor, so the type and size tested are those of the file actually
    // being read.
    if (!S_ISREG(st.st_mode)) throw EFileError("Файл \"" + from + "\" не является обычным файлом");

    AtomicFileWriter out(to);
    constexpr size_t kChunk = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.get(), kChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileError(SystemErrorMessage("Ошибка чтения файла \"" + from + "\"", errno));
        if (n == 0) break;
        out.Write(std::string_view(buffer.get(), static_cast<size_t>(n)));
        copied += static_cast<uint64_t>(n);
    }
    const auto expected = static_cast<uint64_t>(st.st_size);
    // A source that grew or shrank while being copied fails here, before Commit, so nothing is
    // renamed into place.
    if (copied != expected)
        throw EFileError("Файл \"" + from + "\" скопирован не целиком: " + std::to_string(copied) + " байт из " +
                         std::to_string(expected));
    out.Commit();
    // What reached the backup folder, read back from there.
    struct stat written {};
    if (::stat(to.c_str(), &written) != 0 || static_cast<uint64_t>(written.st_size) != expected)
        throw EFileError("Копия файла \"" + from + "\" в \"" + to + "\" не совпадает с ним по размеру");
}

}  // namespace

int WholeMonthsSince(TDateTime last, TDateTime now) {
    // TDateTime counts days, so 61 days gives trunc(2.004) = 2 and 60 days gives 1; fabs makes the
    // order of the two dates irrelevant, and huge gaps are capped at one billion before the int
    // cast.
    const double months = std::trunc(std::fabs(now - last) / 30.4375);
    return months > 1e9 ? 1000000000 : static_cast<int>(months);
}

bool BackupReminderDue(TDateTime last, TDateTime now) { return WholeMonthsSince(last, now) >= 2; }

std::string BackupFolder(const std::string& chosenFolder, TDateTime now) {
    return chosenFolder + "/Tavrix_grain backup " + FormatDateTime(ProgramNotation().shortDateFormat, now);
}

BackupResult CopyIntoBackup(const std::string& chosenFolder, TDateTime now, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    BackupResult result;
    result.Folder = BackupFolder(chosenFolder, now);
    std::error_code ec;
    fs::create_directories(result.Folder, ec);
    if (ec || !fs::is_directory(result.Folder)) {
        const int err = ec ? ec.value() : ENOTDIR;
        result.Failures.push_back(
            kFailed + SystemErrorMessage("папка \"" + result.Folder + "\" не создана", err));
        return result;
    }
    for (const auto& f : files) {
        struct stat st {};
        // Only a missing file is skipped; any other lstat error falls through to CopyWhole, which
        // then reports its own reason as a failure.
        if (::lstat(f.c_str(), &st) != 0 && errno == ENOENT) {
            result.Skipped.push_back("Файла \"" + f + "\" ещё нет: в бэкап не вошёл");
            continue;
        }
        try {
            CopyWhole(f, (fs::path(result.Folder) / fs::path(f).filename()).string());
        } catch (const std::exception& e) {
            result.Failures.push_back(kFailed + std::string(e.what()));
        }
    }
    // With every listed file missing the backup fails; an empty list adds no failure, so Done()
    // stays true.
    if (!files.empty() && result.Skipped.size() == files.size())
        result.Failures.push_back(kFailed + std::string("нет ни одного файла конфигурации"));
    return result;
}

BackupResult BackupConfiguration(AppSettings& settings, const std::string& chosenFolder,
                                 const std::string& programDir, TDateTime now) {
    BackupResult result =
        CopyIntoBackup(chosenFolder, now,
                       {SettingsFilePath(programDir), LayoutFilePath(settings, programDir),
                        DataFilePath(settings, programDir)});
    // Skipped files do not block this, so a first start with no data file yet still records the
    // backup.
    if (result.Done()) settings.LastBackup = now;
    return result;
}

}  // namespace silotherm
