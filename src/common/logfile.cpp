/*
 * Writes the program's logs: dated lines appended to named logs that roll over to a single
 * predecessor past a size, and the alarm log, rewritten whole through an atomic save. The log
 * folder is one process-wide setting guarded by a mutex and defaults to the executable's folder.
 * Each named log is opened and locked with a non-blocking flock on every write, so a log held
 * elsewhere fails the call instead of waiting.
 */
#include "logfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "datetime.h"
#include "errors.h"
#include "fileio.h"

namespace silotherm {

namespace {

std::mutex& DirMutex() {
    static std::mutex m;
    return m;
}

std::string& DirOverride() {
    static std::string dir;
    return dir;
}

std::string SystemError(const std::string& what, int err) { return SystemErrorMessage(what, err); }

// Opens the log for appending with other writers excluded; -1 and errno when held.
int OpenLocked(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    // errno is saved across close so that the caller's message names the flock failure, not a
    // close result.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

void WriteAll(int fd, const std::string& data, const std::string& path) {
    size_t done = 0;
    // write may take fewer bytes than asked; the loop resumes at done until all are written and
    // retries after a signal.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFileError(SystemError("Ошибка записи в файл " + path, errno));
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string ExecutableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so n gives the length; one byte is kept spare. On failure
    // the current folder is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    // "/opt/st/silotherm" gives "/opt/st"; an executable directly in the root, "/silotherm", gives
    // "/" rather than an empty string.
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SetLogDir(std::string dir) {
    std::lock_guard lock(DirMutex());
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    DirOverride() = std::move(dir);
}

std::string LogDir() {
    std::lock_guard lock(DirMutex());
    return DirOverride().empty() ? ExecutableDir() : DirOverride();
}

void WriteLog(std::string_view name, std::string_view text) {
    const std::string base = LogDir() + "/" + std::string(name);
    const std::string path = base + ".log";
    int fd = OpenLocked(path);
    if (fd < 0) throw EFileError(SystemError("Не удалось открыть файл " + path, errno));
    struct stat st {};
    // The size is that of the file actually locked; past the limit it becomes <name>0.log,
    // replacing any earlier one.
    if (::fstat(fd, &st) == 0 && st.st_size > kLogRotateBytes) {
        const std::string previous = base + "0.log";
        ::unlink(previous.c_str());
        if (::rename(path.c_str(), previous.c_str()) != 0) {
            int err = errno;
            ::close(fd);
            throw EFileError(SystemError("Не удалось переименовать файл " + path, err));
        }
        ::close(fd);
        // Reopened because the old descriptor now refers to the renamed file; a writer that
        // grabbed the new file first makes this fail.
        fd = OpenLocked(path);
        if (fd < 0) throw EFileError(SystemError("Не удалось открыть файл " + path, errno));
    }
    std::string line = FormatDateTime("ddddd hh:mm:ss.zzz : ", Now());
    line.append(text);
    line += "\r\n";
    // The descriptor is closed on a failed write too before the error passes on.
    try {
        WriteAll(fd, line, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void WriteAlarmLog(std::string_view text) {
    // Serializes this process's alarm writes, since each call reads the whole log and writes it
    // back, and two at once would drop a line.
    static std::mutex alarmMutex;
    std::lock_guard lock(alarmMutex);
    const std::string dir = LogDir();
    const std::string path = dir + "/overlay.log";
    const std::string oldPath = dir + "/overlay.old.log";

    std::vector<std::string> lines;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // The log is replaced by a rename below, which a read-only log must
        // not survive; and lines that could not be read must not be dropped.
        if (::access(path.c_str(), R_OK | W_OK) != 0)
            throw EFileError(SystemError("Не удалось открыть файл " + path, errno));
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EFileError("Не удалось открыть файл " + path);
        std::string line;
        while (std::getline(in, line)) {
            // Lines are kept without CR and joined again with CR LF below, so the rewritten file
            // keeps one line ending.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
        }
        if (in.bad()) throw EFileError("Ошибка чтения файла " + path);
    }
    // With 1000 lines read the new line is appended, making 1001; the next call reads 1001 and
    // moves the file, starting afresh with its single line.
    if (lines.size() > kAlarmLogMaxLines) {
        // The full log is kept whole as the one predecessor.
        if (::rename(path.c_str(), oldPath.c_str()) != 0)
            throw EFileError(SystemError("Не удалось переименовать файл " + path, errno));
        lines.clear();
    }
    lines.push_back(FormatDateTime("ddddd tt", Now()) + ": " + std::string(text));

    // Written beside and renamed over, so a crash never leaves half a log.
    std::string contents;
    for (const auto& l : lines) {
        contents += l;
        contents += "\r\n";
    }
    WriteFileAtomic(path, contents);
}

}  // namespace silotherm
