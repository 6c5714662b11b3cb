// A private mosquitto broker for the MQTT tests: its own configuration in a
// temporary folder, a free loopback port, started and stopped by the test
// (never the system's service), and a subscriber that collects what the
// broker hands it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include <sys/types.h>

#include "testutil.h"

struct mosquitto;

namespace mqtttest {

// Empty when the broker program is not installed (the tests skip then).
std::string BrokerProgram();

// A loopback port nobody listens on at the moment of the call.
int FreeLoopbackPort();

class Broker {
public:
    // `configLines` go after the listener, e.g. a password file.
    explicit Broker(std::vector<std::string> configLines = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    int Port() const { return port_; }
    // Starts the broker on Port() and waits until it accepts connections
    // (false after 10 s). Start after Stop keeps the port.
    bool Start();
    void Stop();
    const testutil::TempDir& Dir() const { return dir_; }

private:
    testutil::TempDir dir_;
    std::vector<std::string> configLines_;
    int port_;
    pid_t pid_ = -1;
};

// Subscribes to "silotherm/#" and keeps the last payload per topic and the
// count of messages received.
class Subscriber {
public:
    // Connects and subscribes before it returns (asserting on failure).
    explicit Subscriber(int port, const std::string& user = "", const std::string& password = "");
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits until `count` messages arrived in all; false after `limit`.
    bool WaitForCount(size_t count, std::chrono::milliseconds limit);
    size_t Count();
    std::map<std::string, std::string> Messages();

    void Received(const std::string& topic, const std::string& payload);
    void Subscribed();

private:
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> messages_;
    size_t count_ = 0;
    bool subscribed_ = false;
};

}  // namespace mqtttest
