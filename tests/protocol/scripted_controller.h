// A controller played by the test on a pseudo-terminal (PtyPeer): the port
// under test opens the line by its path; the peer's thread collects each
// request frame the port sends and writes back what the script returns for
// it. Everything is driven by the line itself: the thread wakes on octets,
// and the test waits for requests with a bounded condition wait.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/ft3frame.h"
#include "ptypeer.h"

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
        peer_.Listen([this](const uint8_t* data, size_t size) { Take(data, size); });
    }
    ~ScriptedController() { peer_.StopListening(); }
    ScriptedController(const ScriptedController&) = delete;
    ScriptedController& operator=(const ScriptedController&) = delete;

    bool ok() const { return peer_.listening(); }
    const std::string& path() const { return peer_.path(); }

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
    void Inject(const Bytes& bytes) const { peer_.Write(bytes); }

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
    // On the peer's thread, with the octets as they arrive.
    void Take(const uint8_t* data, size_t size) {
        bool echo;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            echo = echo_;
        }
        if (echo) peer_.Write(Bytes(data, data + size));
        pending_.insert(pending_.end(), data, data + size);
        TakeFrames();
    }

    // Answers every complete request frame at the front of pending_.
    void TakeFrames() {
        for (;;) {
            size_t start = 0;
            while (start + 1 < pending_.size() &&
                   !(pending_[start] == silotherm::kFT3Start0 && pending_[start + 1] == silotherm::kFT3Start1))
                ++start;
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start));
            if (pending_.size() < 3) return;
            const size_t length = silotherm::CalcLenPackageFT3(pending_[2]);
            if (pending_.size() < length) return;
            Bytes request(pending_.begin(), pending_.begin() + static_cast<long>(length));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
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
            peer_.Write(reply);
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Script script_;
    bool echo_ = false;
    std::vector<Bytes> requests_;
    Bytes pending_;  // only the peer's thread touches it
    testutil::PtyPeer peer_;
};

}  // namespace ft3test
