// Exclusive use of a port across processes: the device itself, and sending.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "porttest.h"
#include "ptypeer.h"
#include "serial/commport.h"
#include "serial/sendlock.h"

using namespace silotherm;
using testutil::PtyPeer;
using Clock = std::chrono::steady_clock;

namespace {

// A child process that takes an flock on `path` and says so on a pipe, then
// waits to be killed. Only async-signal-safe calls after fork().
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT, 0666);
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? '1' : '0';
            (void)!::write(fds[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char ok = 0;
        if (::poll(&p, 1, 5000) == 1 && ::read(fds[0], &ok, 1) == 1) holding_ = ok == '1';
        ::close(fds[0]);
    }
    ~LockHolder() { Kill(); }
    bool holding() const { return holding_; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

using PortLock = testutil::PortOnPeer<PtyPeer>;

}  // namespace

// Another process sending on the port makes us wait at most 1000 ms; a
// holder that dies releases the port at once.
TEST_F(PortLock, SendWaitsForAnotherProcessAndAKilledHolderLeavesItFree) {
    LockHolder holder(SendLockPath(peer.path()));
    ASSERT_TRUE(holder.holding());
    const uint8_t b = 0x5A;
    const auto t0 = Clock::now();
    try {
        port.Send(&b, 1);
        ADD_FAILURE() << "sent while another process held the port";
    } catch (const EPortException& e) {
        EXPECT_STREQ(e.what(), "Тайм-аут ожидания освобождения порта");
    }
    const auto waited = Clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_TRUE(peer.Drain().empty());

    holder.Kill();
    port.Send(&b, 1);
    EXPECT_EQ(peer.Read(1), std::vector<uint8_t>{0x5A});
}

TEST_F(PortLock, NumberedPortsHaveTheirOwnLockFile) {
    EXPECT_EQ(SendLockPath(5), lockDir.path() + "/silotherm-port-5.lock");
}

// TIOCEXCL keeps out an ordinary user's process even though it does not use
// flock; the port's flock keeps out root (see the pty tests).
TEST_F(PortLock, ExclusiveModeKeepsOtherProcessesOffTheDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to open as another user";
    ASSERT_EQ(::chmod(peer.path().c_str(), 0666), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int err = 0;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            err = -1;
        } else {
            const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            err = fd >= 0 ? 0 : errno;
        }
        (void)!::write(fds[1], &err, sizeof err);
        ::_exit(0);
    }
    ::close(fds[1]);
    int err = 12345;
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_EQ(::read(fds[0], &err, sizeof err), static_cast<ssize_t>(sizeof err));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(err, EBUSY) << std::strerror(err);
}
