// TMqttPublisher: publishes each poll's messages on a thread of its own, so
// that a slow or absent broker never holds a poll, the window or a save.
//
// Threads. Publish and WaitIdle are called from any thread (in practice the
// thread that owns the plant, after a poll). The publisher's thread owns the
// connection and the outage flag; it shares with the callers only the batch
// waiting to go, under the mutex. A batch not yet begun is replaced by a newer
// one: the messages are retained, so only the newest state matters to a
// subscriber and a long outage never piles up polls.
//
// Lines for people. A failed delivery posts one red line, "MQTT: ...", after
// its time-out; the deliveries that fail after it, in the same outage, post
// nothing. The first delivery that succeeds again posts one blue line.
//
// The publisher's thread blocks every signal, so that a program that takes
// its signals on one thread (a signalfd) keeps them there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mqtt/mqttmessages.h"
#include "mqtt/mqttsettings.h"

namespace silotherm {

class TMqttPublisher {
public:
    // Called on the publisher's thread; must not block (PostMsgLine by
    // default).
    using LineSink = std::function<void(const std::string& text, uint32_t colour)>;

    explicit TMqttPublisher(TMqttSettings settings, LineSink sink = {});
    // Stops the thread; a delivery in hand gives up within 0.1 s and posts no
    // line, a batch still waiting is dropped.
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    const TMqttSettings& Settings() const { return settings_; }

    // Queues the batch and returns at once.
    void Publish(std::vector<TMqttMessage> batch);
    // Waits until nothing waits and no delivery is in hand; false when `limit`
    // passed first. A program that ends right after its poll calls it.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    void Run();

    const TMqttSettings settings_;
    const LineSink sink_;

    std::mutex mutex_;
    std::condition_variable wake_;  // a batch, or the stop
    std::condition_variable idle_;  // nothing waits and nothing is in hand
    std::optional<std::vector<TMqttMessage>> waiting_;
    bool busy_ = false;
    bool stop_ = false;

    bool outage_ = false;  // the publisher's thread only
    std::thread thread_;
};

}  // namespace silotherm
