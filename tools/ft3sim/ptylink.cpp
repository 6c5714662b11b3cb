/*
 * Opens a pseudo-terminal pair, switches the terminal side to raw mode and publishes its path
 * through a symlink, keeping both descriptors open for the object's lifetime. On any failure the
 * constructor closes what it opened and rethrows, because a constructor that throws gets no
 * destructor call.
 */
#include "ptylink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace silotherm::ft3sim {

namespace {
// Appends strerror(errno), so it must follow the failing call directly; where no call failed,
// errno is set first.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

PtyLink::PtyLink(std::string linkPath) : link_(std::move(linkPath)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    try {
        if (::grantpt(master_) != 0) Fail("grantpt");
        if (::unlockpt(master_) != 0) Fail("unlockpt");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname");
        terminal_ = name;
        const int flags = ::fcntl(master_, F_GETFL);
        if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) Fail("fcntl");

        slave_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) Fail("open " + terminal_);
        // No echo, no line editing, no character translation until the
        // program configures the line itself.
        termios tio{};
        if (::tcgetattr(slave_, &tio) != 0) Fail("tcgetattr");
        ::cfmakeraw(&tio);
        if (::tcsetattr(slave_, TCSANOW, &tio) != 0) Fail("tcsetattr");

        struct stat st{};
        // lstat rather than stat, so a dangling symlink is found and replaced too.
        if (::lstat(link_.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                Fail(link_ + " exists and is not a symlink");
            }
            if (::unlink(link_.c_str()) != 0) Fail("unlink " + link_);
        }
        if (::symlink(terminal_.c_str(), link_.c_str()) != 0) Fail("symlink " + link_);
    } catch (...) {
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
        throw;
    }
}

PtyLink::~PtyLink() {
    char target[256];
    // readlink writes no terminator, hence the octet kept free; the link is removed only while it
    // still names this terminal.
    const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (terminal_ == target) ::unlink(link_.c_str());
    }
    ::close(slave_);
    ::close(master_);
}

}  // namespace silotherm::ft3sim
