// The far end of a pseudo-terminal: the port under test opens the slave side
// by its path, the test plays the line's other end on the master side. All
// waits are bounded and wake on the event itself.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace serialtest {

class PtyPeer {
public:
    PtyPeer() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        // Raw from the start, so nothing written before the port configures
        // the line is echoed or translated.
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPeer() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }
    int master() const { return master_; }

    // The test's own slave descriptor keeps the line alive while the port
    // closes and reopens; drop it to see what the port does alone.
    void CloseSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }

    // The far end goes away (the cable's other side is gone).
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void Write(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
            } else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 1000);
            }
        }
    }

    // Reads until n octets are in or timeoutMs has passed.
    std::vector<uint8_t> Read(size_t n, int timeoutMs = 2000) const {
        std::vector<uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            uint8_t buf[4096];
            const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (r > 0) {
                out.insert(out.end(), buf, buf + r);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
        return out;
    }

    // Everything the port has sent so far (nothing waits).
    std::vector<uint8_t> Drain() const {
        std::vector<uint8_t> out;
        uint8_t buf[4096];
        ssize_t r;
        while ((r = ::read(master_, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + r);
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace serialtest
