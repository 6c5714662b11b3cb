/*
 * Wraps POSIX file calls so that failures throw EFileError with Russian text, and provides bounded
 * reads of regular files and saves that replace a file whole. AtomicFileWriter writes into a
 * uniquely named temporary file beside the target and buffers up to 1 MiB. Only Commit flushes,
 * syncs and renames the temporary file over the target; on a failure, or when the writer is
 * destroyed before Commit, the temporary file is removed. Temporary names carry the writing
 * process's id, which RemoveStaleTempFiles uses to delete files left by processes that no longer
 * run.
 */
#include "fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "errors.h"

namespace silotherm {

// Common errno values get a fixed Russian text; any other value falls back to the C library's
// message.
std::string SystemErrorText(int err) {
    switch (err) {
    case ENOENT: return "Нет такого файла или каталога";
    case EACCES: return "Доступ запрещён";
    case EPERM: return "Операция не разрешена";
    case EBUSY: return "Устройство или ресурс занято";
    case EIO: return "Ошибка ввода-вывода";
    case ENOTTY: return "Устройство не является терминалом";
    case ENODEV: return "Нет такого устройства";
    case ENXIO: return "Нет такого устройства или адреса";
    case EROFS: return "Файловая система только для чтения";
    case ENOSPC: return "Нет места на диске";
    case EDQUOT: return "Превышена дисковая квота";
    case EISDIR: return "Это каталог";
    case ENOTDIR: return "Не является каталогом";
    case EEXIST: return "Файл уже существует";
    case EAGAIN: return "Ресурс временно недоступен";
    case EINTR: return "Прервано сигналом";
    case ENAMETOOLONG: return "Слишком длинное имя файла";
    case EMFILE:
    case ENFILE: return "Слишком много открытых файлов";
    case EFBIG: return "Файл слишком велик";
    case ETIMEDOUT: return "Время ожидания истекло";
    case EINVAL: return "Недопустимый аргумент";
    case EBADF: return "Неверный дескриптор файла";
    case ENOMEM: return "Недостаточно памяти";
    case ENOLCK: return "Нет свободных блокировок";
    case ELOOP: return "Слишком много уровней символьных ссылок";
    case EOPNOTSUPP: return "Операция не поддерживается";
    default: break;
    }
    char buf[256];
    // GNU strerror_r returns the text (not always in buf).
    return ::strerror_r(err, buf, sizeof buf);
}

std::string SystemErrorMessage(std::string_view what, int err) {
    std::string s(what);
    s += ": ";
    s += SystemErrorText(err);
    return s;
}

uint64_t CheckReadableFile(const std::string& path, uint64_t maxBytes) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes. Directories, FIFOs and
    // devices fail the S_ISREG test.
    if (::stat(path.c_str(), &st) != 0)
        throw EFileError(SystemErrorMessage("Не удалось открыть файл \"" + path + "\"", errno));
    if (!S_ISREG(st.st_mode))
        throw EFileError("Файл \"" + path + "\" не является обычным файлом");
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > maxBytes)
        throw EFileError("Файл \"" + path + "\" слишком велик: " + std::to_string(size) +
                         " байт, допустимо не более " + std::to_string(maxBytes));
    return size;
}

std::string ReadFileLimited(const std::string& path, uint64_t maxBytes) {
    // The path check gives the clear messages. The opened descriptor is checked again below
    // because the path may name a different file by the time it is opened.
    CheckReadableFile(path, maxBytes);
    // O_NONBLOCK: a FIFO swapped in after the check must not block the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw EFileError(SystemErrorMessage("Не удалось открыть файл \"" + path + "\"", errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFileError("Файл \"" + path + "\" не является обычным файлом");
    }
    std::string data;
    const auto expected = static_cast<uint64_t>(st.st_size);
    if (expected > maxBytes) {
        ::close(fd);
        throw EFileError("Файл \"" + path + "\" слишком велик: " + std::to_string(expected) +
                         " байт, допустимо не более " + std::to_string(maxBytes));
    }
    // The buffer starts at the size from fstat, and the loop grows it past that size only up to
    // maxBytes.
    data.resize(static_cast<size_t>(expected));
    size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            // The file may have grown since the stat: read on, within the limit.
            if (data.size() >= maxBytes) {
                char probe;
                ssize_t n = ::read(fd, &probe, 1);
                if (n > 0) {
                    ::close(fd);
                    throw EFileError("Файл \"" + path + "\" слишком велик: допустимо не более " +
                                     std::to_string(maxBytes) + " байт");
                }
                break;
            }
            // The buffer grows 64 KiB at a time. With maxBytes 100000 and a file empty at the
            // fstat, it goes 0, then 65536, then 100000.
            data.resize(std::min<uint64_t>(maxBytes, data.size() + 65536));
        }
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw EFileError(SystemErrorMessage("Ошибка чтения файла \"" + path + "\"", err));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Trims the unused tail when the file was shorter than its fstat size or than the grown
    // buffer.
    data.resize(done);
    return data;
}

namespace {

constexpr size_t kWriteBuffer = 1 << 20;

// For example, a/b.ini gives a, /b.ini gives /, and b.ini gives the current folder.
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr std::string_view kTempMark = ".tmp-";

// Eight hex digits that differ between the saves of one process and between
// processes that start at the same moment.
std::string TempSuffix() {
    // The counter makes each call within a process differ, and the seed, made once from
    // random_device and the steady clock, separates processes. The multiply and shift steps spread
    // both over all bits. The low 32 bits become eight lowercase hex digits, lowest nibble first.
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = [] {
        std::random_device rd;
        return (uint64_t{rd()} << 32) ^ rd() ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    uint64_t x = seed + 0x9E3779B97F4A7C15ull * ++counter;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static const char kHex[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = kHex[(x >> (4 * i)) & 0xF];
    return out;
}

}  // namespace

bool IsAtomicTempName(std::string_view name, int* pid) {
    // The expected form is <target>.tmp-<pid>-<8 hex>, as AtomicFileWriter builds it. The last
    // mark is used, and a name that starts with the mark has no target and is rejected. For
    // example, data.ini.tmp-1234-00ff00ff gives pid 1234.
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::string_view rest = name.substr(mark + kTempMark.size());
    const size_t dash = rest.find('-');
    // The pid part must be 1 to 10 characters long, and exactly eight characters must follow the
    // dash.
    if (dash == std::string_view::npos || dash == 0 || dash > 10 || rest.size() - dash - 1 != 8) return false;
    int64_t value = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    for (char c : rest.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    if (value <= 0 || value > INT32_MAX) return false;
    if (pid) *pid = static_cast<int>(value);
    return true;
}

std::vector<std::string> RemoveStaleTempFiles(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened yields an empty list.
    if (!d) return removed;
    while (const dirent* e = ::readdir(d)) {
        int pid = 0;
        if (!IsAtomicTempName(e->d_name, &pid)) continue;
        // A save of a process still running (a tool that does not take the
        // folder's lock, writing beside its own target) is left alone.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st {};
        // lstat is used rather than stat, so a symbolic link or a non-regular entry with a
        // matching name is not deleted.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(path);
    }
    ::closedir(d);
    return removed;
}

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)) {
    // Created exclusively under a name of its own: never another save's file.
    const std::string stem = path_ + std::string(kTempMark) + std::to_string(::getpid()) + "-";
    for (int attempt = 0;; ++attempt) {
        tmp_ = stem + TempSuffix();
        // O_EXCL makes the open fail with EEXIST instead of reusing an existing file. That case
        // retries with a new suffix, up to 100 more times. The umask further limits the 0644 mode.
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0) break;
        if (errno != EEXIST || attempt >= 100)
            throw EFileError(SystemErrorMessage("Не удалось создать файл \"" + tmp_ + "\"", errno));
    }
    // The whole buffer is reserved once, so Write does not reallocate as it appends.
    buffer_.reserve(kWriteBuffer);
}

AtomicFileWriter::~AtomicFileWriter() {
    // A writer that was never committed, including one whose save threw, leaves no temporary file
    // behind.
    if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        // fd_ = -1 marks the writer closed, so later Write and Commit calls throw and the
        // descriptor is never closed twice.
        fd_ = -1;
    }
    ::unlink(tmp_.c_str());
}

void AtomicFileWriter::FlushBuffer() {
    size_t done = 0;
    while (done < buffer_.size()) {
        // write may take only part of the buffer, so the loop continues from the first byte not
        // yet written.
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            // On failure the temporary file is dropped at once, and the target is left untouched.
            Discard();
            throw EFileError(SystemErrorMessage("Ошибка записи в файл \"" + path_ + "\"", err));
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void AtomicFileWriter::Write(std::string_view data) {
    if (fd_ < 0) throw EFileError("Файл \"" + path_ + "\" уже закрыт");
    // With 900 KiB buffered, a 200 KiB piece overflows, so the 900 KiB are written and the 200 KiB
    // are then buffered. A piece of 1 MiB or more is written out directly after the flush.
    if (buffer_.size() + data.size() > kWriteBuffer) {
        FlushBuffer();
        if (data.size() >= kWriteBuffer) {
            buffer_.assign(data);
            FlushBuffer();
            return;
        }
    }
    buffer_.append(data);
}

void AtomicFileWriter::Commit() {
    if (fd_ < 0) throw EFileError("Файл \"" + path_ + "\" уже закрыт");
    FlushBuffer();
    // The fsync comes before the rename, so the target never names a file whose data has not
    // reached the disk.
    if (::fsync(fd_) != 0) {
        int err = errno;
        Discard();
        throw EFileError(SystemErrorMessage("Ошибка записи в файл \"" + path_ + "\"", err));
    }
    if (::close(fd_) != 0) {
        int err = errno;
        // The descriptor is released even when close fails, so fd_ is cleared before Discard to
        // avoid closing it again.
        fd_ = -1;
        Discard();
        throw EFileError(SystemErrorMessage("Ошибка записи в файл \"" + path_ + "\"", err));
    }
    fd_ = -1;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
        int err = errno;
        Discard();
        throw EFileError(SystemErrorMessage("Не удалось заменить файл \"" + path_ + "\"", err));
    }
    // committed_ is set right after the rename, since the temporary name no longer exists and the
    // destructor must not discard.
    committed_ = true;
    // The rename itself reaches the disk only with the folder.
    int dfd = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The outcome of the folder sync does not change the result, because the replacement has
    // already happened.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// If Write or Commit throws, the writer's destructor removes the temporary file and the target
// keeps its old contents.
void WriteFileAtomic(const std::string& path, std::string_view contents) {
    AtomicFileWriter w(path);
    w.Write(contents);
    w.Commit();
}

}  // namespace silotherm
