#include "common/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/fileio.h"

namespace silotherm {

namespace {

std::string LockPath(const std::string& folder) { return folder + "/" + kFolderLockFileName; }

std::string BusyText(const std::string& folder, int pid) {
    std::string s = "Папка программы \"" + folder + "\" занята: в ней работает другая программа";
    if (pid > 0) s += " (процесс " + std::to_string(pid) + ")";
    return s;
}

}  // namespace

EFolderBusy::EFolderBusy(const std::string& folder, int holderPid)
    : Exception(BusyText(folder, holderPid)), folder_(folder), holder_(holderPid) {}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_)), staleRemoved_(std::move(other.staleRemoved_)) {
    other.fd_ = -1;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        folder_ = std::move(other.folder_);
        staleRemoved_ = std::move(other.staleRemoved_);
        other.fd_ = -1;
    }
    return *this;
}

void FolderLock::Release() noexcept {
    if (fd_ < 0) return;
    // Closing the file lets the lock go; the pid in it is cleared first so
    // that a stale number never names a process that no longer works here.
    (void)!::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}

FolderLock FolderLock::Acquire(const std::string& folder, std::chrono::milliseconds wait) {
    const std::string path = LockPath(folder);
    // O_CLOEXEC: a program this one starts must not carry the lock on.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        throw EFileError(SystemErrorMessage("Не удалось открыть файл блокировки \"" + path + "\"", errno));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            throw EFileError(SystemErrorMessage("Не удалось заблокировать папку программы \"" + folder + "\"", err));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw EFolderBusy(folder, RecordedHolder(folder));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FolderLock lock;
    lock.fd_ = fd;
    lock.folder_ = folder;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Written over the old number before the file is cut to it, so that a
    // waiting program never reads an empty file. A failed write leaves the
    // lock held all the same; only the waiting program's message lacks the
    // number.
    if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size()))
        (void)!::ftruncate(fd, static_cast<off_t>(pid.size()));
    lock.staleRemoved_ = RemoveStaleTempFiles(folder);
    return lock;
}

int FolderLock::RecordedHolder(const std::string& folder) {
    const int fd = ::open(LockPath(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (n <= 0) return 0;
    long value = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
        value = value * 10 + (buf[i] - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int>(value);
}

}  // namespace silotherm
