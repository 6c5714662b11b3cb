// The far end of a pseudo-terminal: the port under test opens the slave side
// by its path, the test plays the line's other end on the master side, either
// by reading and writing itself or through a listener that a thread of the
// peer's own calls with every run of octets that arrives. All waits are
// bounded or wake on the event itself.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

class PtyPeer {
public:
    // Called on the peer's thread; it may Write() its answer.
    using Listener = std::function<void(const uint8_t* data, size_t size)>;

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
        StopListening();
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

    // The far end goes away (the cable's other side is gone). Not while
    // listening.
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Puts the octets on the line; false when it stays full for a second or
    // has gone, so that a stuck port fails the test instead of hanging it.
    bool Write(const std::vector<uint8_t>& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) return false;
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return false;
        }
        return true;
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

    // From now on every octet that arrives goes to `listener` instead of
    // Read() and Drain(). False when the peer or its thread could not start.
    bool Listen(Listener listener) {
        if (!ok() || listening() || ::pipe(wake_) != 0) return false;
        thread_ = std::jthread([this, listener = std::move(listener)] { Loop(listener); });
        return true;
    }
    bool listening() const { return thread_.joinable(); }
    // Returns once the listener has been called for the last time; an owner
    // whose listener uses the owner's members calls this first thing in its
    // destructor.
    void StopListening() {
        if (!listening()) return;
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        for (int& fd : wake_) {
            ::close(fd);
            fd = -1;
        }
    }

private:
    void Loop(const Listener& listener) const {
        uint8_t buf[1024];
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r > 0) listener(buf, static_cast<size_t>(r));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::jthread thread_;
};

}  // namespace testutil
