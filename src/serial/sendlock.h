// Sending on a port number is exclusive across all processes of the machine:
// a writer holds an flock on a per-port lock file for the duration of the
// write. The kernel drops the lock when its holder dies, so a crashed copy
// cannot leave the port taken.
#pragma once

#include <string>

namespace silotherm {

// Folder of the lock files: SetSendLockDir() if called with a non-empty path,
// else $SILOTHERM_LOCK_DIR, else /tmp (shared by every user of the machine).
void SetSendLockDir(const std::string& dir);
std::string SendLockDir();
std::string SendLockPath(int portNumber);
// The lock file of a port opened by an explicit device path.
std::string SendLockPath(const std::string& devicePath);

class PortSendLock {
public:
    PortSendLock() = default;
    ~PortSendLock();
    PortSendLock(const PortSendLock&) = delete;
    PortSendLock& operator=(const PortSendLock&) = delete;

    // Waits at most timeoutMs for the lock file (SendLockPath). 0 on
    // success, ETIMEDOUT when another holder kept it, or the errno of a
    // failure to reach the lock file.
    int Acquire(const std::string& lockFile, int timeoutMs);
    void Release();

private:
    int fd_ = -1;
    std::string file_;
    bool held_ = false;
};

}  // namespace silotherm
