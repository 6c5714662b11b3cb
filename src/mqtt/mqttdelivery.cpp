/*
 * Publishes one batch of messages to an MQTT broker through libmosquitto and blocks the calling
 * thread until the batch is delivered, refused, timed out or stopped. The library's callbacks
 * write into a Session, and the loop in DeliverMqttMessages reads it after each mosquitto_loop
 * pass. Client owns the library handle and frees it on every return. The order is: set credentials
 * and TLS, start an asynchronous connect, reconnect after failures, publish every message once
 * connected, wait until each message id is acknowledged, then disconnect.
 */
#include "mqtt/mqttdelivery.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "common/fileio.h"

namespace silotherm {

namespace {

using Clock = std::chrono::steady_clock;

// The system's certificates, when no CA file is named.
constexpr char kSystemCaPath[] = "/etc/ssl/certs";
// The keep-alive is sent to the broker at connect. The retry pause spaces out reconnect attempts
// so that a failing socket does not spin the loop.
constexpr int kKeepAliveSeconds = 30;
constexpr auto kRetryPause = std::chrono::milliseconds(250);

// call_once runs the library's global setup a single time, even when two threads deliver at once.
void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
    // For MOSQ_ERR_ERRNO the library's reason is in errno, not in its own code.
    if (rc == MOSQ_ERR_ERRNO) return SystemErrorText(errno);
    return mosquitto_strerror(rc);
}

// What the library's callbacks report; touched only on this thread.
struct Session {
    // OnConnect sets it and OnDisconnect clears it. The loop publishes only while it is true.
    bool connected = false;
    int refused = 0;                  // CONNACK's code when the broker said no
    // It holds the ids that mosquitto_publish returns, and OnPublish removes them. When it is
    // empty after publishing, every message has been acknowledged.
    std::unordered_set<int> waiting;  // message ids not yet acknowledged
};

class Client {
public:
    // The Session is the library's user data and comes back to each callback as obj. Clean session
    // is set true. A null handle is left for the caller to check.
    explicit Client(Session& session) : mosq_(mosquitto_new(nullptr, true, &session)) {}
    ~Client() {
        if (mosq_) mosquitto_destroy(mosq_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    mosquitto* get() const { return mosq_; }

private:
    mosquitto* mosq_;
};

void OnConnect(mosquitto*, void* obj, int rc) {
    auto* s = static_cast<Session*>(obj);
    // rc 0 means the broker accepted. Any other value is the CONNACK refusal code, which makes
    // DeliverMqttMessages give up at once.
    if (rc == 0)
        s->connected = true;
    else
        s->refused = rc;
}

void OnDisconnect(mosquitto*, void* obj, int) { static_cast<Session*>(obj)->connected = false; }

// At QoS 1 this runs when the broker's acknowledgement for mid is read.
void OnPublish(mosquitto*, void* obj, int mid) { static_cast<Session*>(obj)->waiting.erase(mid); }

TMqttDeliveryResult Failed(std::string error) {
    TMqttDeliveryResult r;
    r.Error = std::move(error);
    return r;
}

}  // namespace

TMqttDeliveryResult DeliverMqttMessages(const TMqttSettings& settings, const std::vector<TMqttMessage>& messages,
                                        const std::function<bool()>& stopRequested) {
    InitLibraryOnce();
    const std::string broker = settings.Host + ":" + std::to_string(settings.Port);
    Session session;
    Client client(session);
    mosquitto* const mosq = client.get();
    if (!mosq) return Failed("клиент MQTT не создан: " + SystemErrorText(errno));
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_disconnect_callback_set(mosq, OnDisconnect);
    mosquitto_publish_callback_set(mosq, OnPublish);
    if (!settings.CredentialsFile.empty()) {
        TMqttCredentials credentials;
        try {
            credentials = ReadMqttCredentials(settings.CredentialsFile);
        } catch (const std::exception& e) {
            return Failed(e.what());
        }
        const int rc = mosquitto_username_pw_set(mosq, credentials.User.c_str(), credentials.Password.c_str());
        if (rc != MOSQ_ERR_SUCCESS) return Failed("учётные данные MQTT не приняты: " + ErrorText(rc));
    }
    if (settings.Tls) {
        const char* caFile = settings.CaFile.empty() ? nullptr : settings.CaFile.c_str();
        const int rc = mosquitto_tls_set(mosq, caFile, caFile ? nullptr : kSystemCaPath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) return Failed("TLS для MQTT не настроен: " + ErrorText(rc));
    }

    // One deadline covers connecting, every reconnect, publishing and the acknowledgements. With
    // TimeoutSeconds 10, the delivery ends about 10 s after this line, plus at most one loop pass
    // or retry pause.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(settings.TimeoutSeconds);
    int rc = mosquitto_connect_async(mosq, settings.Host.c_str(), settings.Port, kKeepAliveSeconds);
    std::string lastError = rc == MOSQ_ERR_SUCCESS ? std::string() : ErrorText(rc);
    bool published = false;
    for (;;) {
        // The stop request is checked before the deadline, so a stopping program gets Stopped
        // rather than a time-out error.
        if (stopRequested()) {
            TMqttDeliveryResult r;
            r.Stopped = true;
            return r;
        }
        if (Clock::now() >= deadline) {
            std::string why = "брокер " + broker + " не ответил за " + std::to_string(settings.TimeoutSeconds) + " с";
            if (!lastError.empty()) why += " (" + lastError + ")";
            return Failed(why);
        }
        // Resetting connected and published makes the whole batch go out again once a new
        // connection is up.
        if (rc != MOSQ_ERR_SUCCESS) {
            // No connection: try again a moment later, within the time-out.
            std::this_thread::sleep_for(kRetryPause);
            session.connected = false;
            published = false;
            rc = mosquitto_reconnect_async(mosq);
            if (rc != MOSQ_ERR_SUCCESS) lastError = ErrorText(rc);
            continue;
        }
        // This waits up to 100 ms for network traffic and runs the callbacks on this thread, which
        // is why Session needs no lock.
        rc = mosquitto_loop(mosq, 100, 1);
        // A refusal ends the delivery at once, without waiting for the deadline.
        if (session.refused)
            return Failed("брокер " + broker + " отказал в подключении: " +
                          mosquitto_connack_string(session.refused));
        // A failed pass keeps rc set, so the next turn takes the reconnect branch.
        if (rc != MOSQ_ERR_SUCCESS) {
            lastError = ErrorText(rc);
            continue;
        }
        if (session.connected && !published) {
            // Everything again after a lost connection: the messages are
            // retained, so a second copy only repeats the state.
            session.waiting.clear();
            for (const TMqttMessage& m : messages) {
                int mid = 0;
                // Each message is sent at QoS 1 and retained. A single failure fails the whole
                // delivery.
                const int prc = mosquitto_publish(mosq, &mid, m.Topic.c_str(), static_cast<int>(m.Payload.size()),
                                                  m.Payload.data(), 1, true);
                if (prc != MOSQ_ERR_SUCCESS) return Failed("сообщение " + m.Topic + " не опубликовано: " + ErrorText(prc));
                session.waiting.insert(mid);
            }
            published = true;
        }
        // An empty batch counts as delivered as soon as the connection is up, since nothing waits.
        if (published && session.waiting.empty()) {
            mosquitto_disconnect(mosq);
            // One more pass lets the DISCONNECT go out before Client destroys the handle.
            mosquitto_loop(mosq, 100, 1);
            TMqttDeliveryResult r;
            r.Delivered = true;
            return r;
        }
    }
}

}  // namespace silotherm
