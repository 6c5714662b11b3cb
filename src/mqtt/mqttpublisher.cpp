/*
 * Runs MQTT deliveries on a worker thread fed by a one-slot mailbox. Publish fills the slot, and
 * Run takes it and delivers with the mutex released. WaitIdle waits on the slot and busy_. The
 * destructor sets stop_, which Run and the running delivery's stop callback both read under the
 * mutex.
 */
#include "mqtt/mqttpublisher.h"

#include <pthread.h>

#include <csignal>

#include "common/msgline.h"
#include "mqtt/mqttdelivery.h"

namespace silotherm {

TMqttPublisher::TMqttPublisher(TMqttSettings settings, LineSink sink)
    : settings_(std::move(settings)),
      sink_(sink ? std::move(sink) : LineSink([](const std::string& text, uint32_t colour) {
          PostMsgLine(text, colour);
      })) {
    // Signals are the owning program's business (the CLI takes SIGTERM from
    // a signalfd, which works only while no thread of the process leaves it
    // unblocked): the thread starts with every signal blocked, so that none
    // ever ends the process there.
    sigset_t all, old;
    // The new thread inherits the signal mask in force when it is created. The caller's own mask
    // is restored right after.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TMqttPublisher::~TMqttPublisher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TMqttPublisher::Publish(std::vector<TMqttMessage> batch) {
    {
        std::lock_guard lock(mutex_);
        // An older batch that has not been taken yet is overwritten here.
        waiting_ = std::move(batch);
    }
    wake_.notify_all();
}

bool TMqttPublisher::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return !waiting_ && !busy_; });
}

void TMqttPublisher::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // stop_ is tested before the slot, so a batch still waiting at shutdown is never
        // delivered.
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (stop_) break;
        std::vector<TMqttMessage> batch = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
        // The lock is released during the delivery, so Publish and WaitIdle do not wait on the
        // broker.
        lock.unlock();

        const TMqttDeliveryResult r = DeliverMqttMessages(settings_, batch, [this] {
            std::lock_guard stopLock(mutex_);
            return stop_;
        });
        // A stopped delivery posts no line and leaves outage_ as it was.
        if (!r.Stopped) {
            const std::string broker = settings_.Host + ":" + std::to_string(settings_.Port);
            if (!r.Delivered && !outage_) {
                outage_ = true;
                sink_("MQTT: опрос не опубликован, " + r.Error, msgcolour::kRed);
            } else if (r.Delivered && outage_) {
                outage_ = false;
                sink_("MQTT: брокер " + broker + " снова доступен, опрос опубликован", msgcolour::kBlue);
            }
        }

        lock.lock();
        busy_ = false;
        // Idle is signalled only when no newer batch arrived during the delivery. Otherwise the
        // loop takes that batch first.
        if (!waiting_) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace silotherm
