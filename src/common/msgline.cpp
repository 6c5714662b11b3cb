#include "msgline.h"

#include <deque>
#include <mutex>

#include "utf8.h"

namespace silotherm {

namespace {

constexpr size_t kMaxPending = 100000;

struct MsgLineHub {
    std::mutex mutex;
    std::deque<MsgLine> queue;
    MsgLineReceiver receiver;
    bool draining = false;
};

MsgLineHub& Hub() {
    static MsgLineHub hub;
    return hub;
}

// Delivers queued lines outside the lock. Only one thread drains at a time, so
// the receiver sees the lines in the order they were posted, and a receiver
// that posts a line itself only queues it.
void Drain(std::unique_lock<std::mutex>& lock) {
    MsgLineHub& hub = Hub();
    if (hub.draining) return;
    hub.draining = true;
    while (hub.receiver && !hub.queue.empty()) {
        MsgLine line = std::move(hub.queue.front());
        hub.queue.pop_front();
        MsgLineReceiver receiver = hub.receiver;
        lock.unlock();
        try {
            receiver(line);
        } catch (...) {
            // A failing display must not take the poster down with it.
        }
        lock.lock();
    }
    hub.draining = false;
}

}  // namespace

void PostMsgLine(std::string_view text, uint32_t colour) {
    MsgLine line{colour, Utf8Truncate(text, kMsgLineMaxChars)};
    MsgLineHub& hub = Hub();
    std::unique_lock lock(hub.mutex);
    if (hub.queue.size() >= kMaxPending) hub.queue.pop_front();
    hub.queue.push_back(std::move(line));
    Drain(lock);
}

void SetMsgLineReceiver(MsgLineReceiver receiver) {
    MsgLineHub& hub = Hub();
    std::unique_lock lock(hub.mutex);
    hub.receiver = std::move(receiver);
    Drain(lock);
}

size_t PendingMsgLineCount() {
    MsgLineHub& hub = Hub();
    std::lock_guard lock(hub.mutex);
    return hub.queue.size();
}

}  // namespace silotherm
