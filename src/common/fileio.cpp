#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errors.h"

namespace silotherm {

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
            data.resize(std::min<uint64_t>(maxBytes, data.size() + 65536));
        }
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw EFileError(SystemErrorMessage("Ошибка чтения файла \"" + path + "\"", err));
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    return data;
}

namespace {

constexpr size_t kWriteBuffer = 1 << 20;

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp") {
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw EFileError(SystemErrorMessage("Не удалось создать файл \"" + tmp_ + "\"", errno));
    buffer_.reserve(kWriteBuffer);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(tmp_.c_str());
}

void AtomicFileWriter::FlushBuffer() {
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            Discard();
            throw EFileError(SystemErrorMessage("Ошибка записи в файл \"" + path_ + "\"", err));
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void AtomicFileWriter::Write(std::string_view data) {
    if (fd_ < 0) throw EFileError("Файл \"" + path_ + "\" уже закрыт");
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
    if (::fsync(fd_) != 0) {
        int err = errno;
        Discard();
        throw EFileError(SystemErrorMessage("Ошибка записи в файл \"" + path_ + "\"", err));
    }
    if (::close(fd_) != 0) {
        int err = errno;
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
    committed_ = true;
    // The rename itself reaches the disk only with the folder.
    int dfd = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void WriteFileAtomic(const std::string& path, std::string_view contents) {
    AtomicFileWriter w(path);
    w.Write(contents);
    w.Commit();
}

}  // namespace silotherm
