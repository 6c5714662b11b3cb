/*
 * Names the per-port lock files and takes them with flock. The folder comes from a value set under
 * a mutex, then the environment, then /tmp. PortSendLock keeps its descriptor open across Release
 * and Acquire and reopens it only for a different file. Because an flock belongs to an open file
 * description, two PortSendLock objects in one process exclude each other just as two processes
 * do, and closing the descriptor in the destructor drops a held lock.
 */
#include "serial/sendlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace silotherm {

namespace {

std::mutex g_dirMutex;
std::string g_dir;

int OpenLockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // Every user's copy must be able to open it later, whatever our umask.
        ::fchmod(fd, 0666);
        return fd;
    }
    // A sticky /tmp may refuse O_CREAT on another user's file; flock needs
    // only a read descriptor.
    if (errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

void SetSendLockDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    g_dir = dir;
}

std::string SendLockDir() {
    {
        std::lock_guard<std::mutex> lock(g_dirMutex);
        // An empty set value falls through, so SetSendLockDir("") restores the default chain.
        if (!g_dir.empty()) return g_dir;
    }
    const char* env = std::getenv("SILOTHERM_LOCK_DIR");
    if (env && *env) return env;
    return "/tmp";
}

std::string SendLockPath(int portNumber) {
    return SendLockDir() + "/silotherm-port-" + std::to_string(portNumber) + ".lock";
}

std::string SendLockPath(const std::string& devicePath) {
    std::string name = devicePath;
    // Slashes become underscores so the path is one file name: /dev/ttyUSB0 gives
    // silotherm-port-_dev_ttyUSB0.lock.
    for (char& c : name)
        if (c == '/') c = '_';
    return SendLockDir() + "/silotherm-port-" + name + ".lock";
}

PortSendLock::~PortSendLock() {
    if (fd_ >= 0) ::close(fd_);
}

int PortSendLock::Acquire(const std::string& lockFile, int timeoutMs) {
    // A held lock is given up first, so calling Acquire again leaves the port free for a moment.
    if (held_) Release();
    if (fd_ >= 0 && lockFile != file_) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        fd_ = OpenLockFile(lockFile);
        if (fd_ < 0) return errno;
        file_ = lockFile;
    }
    // flock() has no time-out of its own; retry with a short, growing pause.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    long pauseUs = 200;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return 0;
        }
        // EINTR is retried like a busy lock; any other error ends the attempt at once.
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        const auto now = Clock::now();
        if (now >= deadline) return ETIMEDOUT;
        const long leftUs = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        const long us = std::min(pauseUs, leftUs);
        timespec ts{us / 1000000, (us % 1000000) * 1000};
        ::nanosleep(&ts, nullptr);
        // Pauses run 200, 400, 800, 1600 and 3200 µs, then 5 ms each, never past the deadline.
        pauseUs = std::min(pauseUs * 2, 5000L);
    }
}

void PortSendLock::Release() {
    // Unlocks only; the descriptor stays open for the next Acquire.
    if (held_ && fd_ >= 0) ::flock(fd_, LOCK_UN);
    held_ = false;
}

}  // namespace silotherm
