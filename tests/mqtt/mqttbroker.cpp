/*
 * Runs a mosquitto broker as a child process on a free loopback port, and a client that subscribes
 * to every silotherm topic and records what arrives. The Broker constructor picks the port. Start
 * writes a config into dir_, forks and execs the broker, then polls until the port accepts; Stop
 * or the destructor sends SIGTERM and reaps the child. The Subscriber constructor connects, starts
 * the library's network thread and blocks until the subscription is acknowledged. Callbacks on
 * that thread update messages_ and count_ under mutex_, which the test thread reads through
 * WaitForCount, Count and Messages.
 */
#include "mqttbroker.h"

#include <mosquitto.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mqtttest {

namespace {

// A successful TCP connect is taken as the broker listening; the socket is closed at once either
// way.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// The first executable candidate wins; an empty string means none was found.
std::string BrokerProgram() {
    for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Binding to port 0 lets the kernel choose a port; the socket is closed before returning so the
// broker can bind that port.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

Broker::Broker(std::vector<std::string> configLines)
    : configLines_(std::move(configLines)), port_(FreeLoopbackPort()) {}

Broker::~Broker() { Stop(); }

bool Broker::Start() {
    const std::string conf = dir_.file("mosquitto.conf");
    {
        std::ofstream out(conf);
        out << "listener " << port_ << " 127.0.0.1\n"
            << "persistence false\n"
            << "log_dest stderr\n"
            << "log_type error\n";
        // As root the broker would change to its own user, who cannot read
        // this folder.
        if (::geteuid() == 0) out << "user root\n";
        bool anonymous = true;
        for (const std::string& line : configLines_) {
            out << line << '\n';
            // rfind at position 0 is a prefix test: a config line beginning with password_file
            // turns anonymous access off.
            if (line.rfind("password_file", 0) == 0) anonymous = false;
        }
        out << "allow_anonymous " << (anonymous ? "true" : "false") << '\n';
    }
    const std::string program = BrokerProgram();
    pid_ = ::fork();
    // The child either becomes the broker or leaves with _exit(127), so it never runs the parent's
    // test code or destructors.
    if (pid_ == 0) {
        ::execl(program.c_str(), program.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // There are up to 200 tries 50 ms apart, about 10 s. A broker that exits early is reaped here,
    // and pid_ becomes -1 so Stop sends no signal.
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port_)) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void Broker::Stop() {
    // pid_ -1 makes Stop idempotent, so an explicit Stop followed by the destructor is harmless.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

namespace {

// obj is the Subscriber handed to mosquitto_new. The payload is copied by its length because it
// need not end in a NUL.
void OnMessage(mosquitto*, void* obj, const mosquitto_message* m) {
    static_cast<Subscriber*>(obj)->Received(
        m->topic, std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)));
}

void OnSubscribe(mosquitto*, void* obj, int, int, const int*) { static_cast<Subscriber*>(obj)->Subscribed(); }

void OnConnect(mosquitto* mosq, void*, int rc) {
    // It subscribes only once the broker accepted the connection (rc 0), at QoS 1 for the whole
    // silotherm tree.
    if (rc == 0) mosquitto_subscribe(mosq, nullptr, "silotherm/#", 1);
}

}  // namespace

Subscriber::Subscriber(int port, const std::string& user, const std::string& password) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(mosq_, OnConnect);
    mosquitto_message_callback_set(mosq_, OnMessage);
    mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
    if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
    EXPECT_EQ(mosquitto_connect(mosq_, "127.0.0.1", port, 30), MOSQ_ERR_SUCCESS);
    EXPECT_EQ(mosquitto_loop_start(mosq_), MOSQ_ERR_SUCCESS);
    std::unique_lock lock(mutex_);
    // Blocking until the subscription is acknowledged means messages published after the
    // constructor returns are not missed.
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return subscribed_; }));
}

Subscriber::~Subscriber() {
    mosquitto_disconnect(mosq_);
    // Stopping the loop with force joins the network thread before destroy, so no callback reaches
    // a destroyed Subscriber.
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

void Subscriber::Received(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(mutex_);
    // messages_ keeps only the latest payload per topic, while count_ counts every delivery, so
    // Count can exceed Messages().size().
    messages_[topic] = payload;
    ++count_;
    changed_.notify_all();
}

void Subscriber::Subscribed() {
    std::lock_guard lock(mutex_);
    subscribed_ = true;
    changed_.notify_all();
}

bool Subscriber::WaitForCount(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
}

size_t Subscriber::Count() {
    std::lock_guard lock(mutex_);
    return count_;
}

std::map<std::string, std::string> Subscriber::Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace mqtttest
