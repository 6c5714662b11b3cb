// A controller played by the test on the master side of a pseudo-terminal:
// the port under test opens the slave side by its path; a thread reads each
// request frame the port sends and writes back what the script returns for
// it. Everything is driven by the line itself: the thread wakes on octets,
// and the test waits for requests with a bounded condition wait.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/ft3frame.h"

namespace ft3test {

using Bytes = std::vector<uint8_t>;

// A reply frame around user data; the control octet decides the layout.
inline Bytes Frame(Bytes user) {
    silotherm::MakePackageFT3(user, 0);
    return user;
}

// Six header octets followed by the data. (Sized up front: g++ 12 warns
// wrongly about inserting behind a short initializer-list vector.)
inline Bytes Header(const std::array<uint8_t, 6>& header, const Bytes& data) {
    Bytes user(header.size() + data.size());
    std::copy(header.begin(), header.end(), user.begin());
    std::copy(data.begin(), data.end(), user.begin() + static_cast<long>(header.size()));
    return user;
}

// New-layout reply user data (control 0x88: bit 7, function 8 "user data").
inline Bytes NewReply(uint8_t source, uint8_t inputCode, uint8_t state, uint8_t command,
                      const Bytes& data = {}, uint8_t control = 0x88) {
    return Header({control, silotherm::kSystemAddress, source, inputCode, state, command}, data);
}

// Old-layout reply user data: source before destination, command before the
// input code and state.
inline Bytes OldReply(uint8_t source, uint8_t inputCode, uint8_t state, uint8_t command,
                      const Bytes& data = {}, uint8_t control = 0x08) {
    return Header({control, source, silotherm::kSystemAddress, command, inputCode, state}, data);
}

// The request frame the system sends for this user data.
inline Bytes Request(Bytes user) {
    silotherm::MakePackageFT31(user, 0);
    return user;
}

class ScriptedController {
public:
    // Returns the octets to put on the line for one request (empty: silence).
    using Script = std::function<Bytes(const Bytes& request)>;

    explicit ScriptedController(Script script = {}) : script_(std::move(script)) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (::pipe(wake_) != 0) return;
        thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
    }
    ~ScriptedController() {
        thread_.request_stop();
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        for (int fd : {master_, slave_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    ScriptedController(const ScriptedController&) = delete;
    ScriptedController& operator=(const ScriptedController&) = delete;

    bool ok() const { return thread_.joinable(); }
    const std::string& path() const { return path_; }

    void SetScript(Script script) {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }
    // Every octet received is sent back before the reply (an RS-485 line with echo).
    void SetEcho(bool echo) {
        std::lock_guard<std::mutex> lock(mutex_);
        echo_ = echo;
    }

    // Puts octets on the line unasked.
    void Inject(const Bytes& bytes) const { Write(bytes); }

    std::vector<Bytes> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Waits at most timeoutMs until n requests have arrived.
    bool WaitRequests(size_t n, int timeoutMs = 5000) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return requests_.size() >= n; });
    }

private:
    void Loop(std::stop_token stop) {
        Bytes pending;
        uint8_t buf[1024];
        while (!stop.stop_requested()) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) break;
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) continue;
            bool echo;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                echo = echo_;
            }
            if (echo) Write(Bytes(buf, buf + r));
            pending.insert(pending.end(), buf, buf + r);
            TakeFrames(pending);
        }
    }

    // Answers every complete request frame at the front of `pending`.
    void TakeFrames(Bytes& pending) {
        for (;;) {
            size_t start = 0;
            while (start + 1 < pending.size() &&
                   !(pending[start] == silotherm::kFT3Start0 && pending[start + 1] == silotherm::kFT3Start1))
                ++start;
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(start));
            if (pending.size() < 3) return;
            const size_t length = silotherm::CalcLenPackageFT3(pending[2]);
            if (pending.size() < length) return;
            Bytes request(pending.begin(), pending.begin() + static_cast<long>(length));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
            Script script;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                script = script_;
            }
            const Bytes reply = script ? script(request) : Bytes{};
            // Recorded before the reply goes out, so that a caller holding
            // the reply also sees its request here.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(std::move(request));
            }
            arrived_.notify_all();
            Write(reply);
        }
    }

    void Write(const Bytes& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) return;
        }
    }

    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Script script_;
    bool echo_ = false;
    std::vector<Bytes> requests_;
    std::jthread thread_;
};

}  // namespace ft3test
