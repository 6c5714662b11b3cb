#include "app/threadbridge.h"

#include <mutex>

#include "common/msgline.h"

namespace silotherm {

// What the message-line receiver holds: the hub may call a copy of the
// receiver just after it was replaced, so the receiver reaches the bridge
// only through this, under its lock, and finds nothing once the bridge went.
struct TThreadBridge::Target {
    std::mutex mutex;
    TThreadBridge* bridge = nullptr;
};

TThreadBridge::TThreadBridge(QObject* parent) : QObject(parent), target_(std::make_shared<Target>()) {
    target_->bridge = this;
    // Registered here so that queued delivery of these types works from the
    // first signal on.
    qRegisterMetaType<quint32>("quint32");
}

TThreadBridge::~TThreadBridge() {
    StopReceivingMessageLines();
    std::lock_guard<std::mutex> lock(target_->mutex);
    target_->bridge = nullptr;
}

void TThreadBridge::ReceiveMessageLines() {
    std::shared_ptr<Target> target = target_;
    receiving_ = true;
    SetMsgLineReceiver([target](const MsgLine& line) {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->bridge)
            emit target->bridge->messageLine(line.colour, QString::fromUtf8(line.text.data(),
                                                                            static_cast<qsizetype>(line.text.size())));
    });
}

void TThreadBridge::StopReceivingMessageLines() {
    if (!receiving_) return;
    receiving_ = false;
    SetMsgLineReceiver({});
}

void TThreadBridge::PostScheduledPoll() { emit scheduledPollDue(); }

void TThreadBridge::SetStatus(const std::string& text) { emit pollStatus(QString::fromStdString(text)); }

void TThreadBridge::SetProgress(int position, int maximum) { emit pollProgress(position, maximum); }

void TThreadBridge::SetIndicator(int state) { emit indicatorChanged(state); }

void TThreadBridge::TaskbarProgressBusy() { emit taskbarBusy(); }

void TThreadBridge::TaskbarProgressValue(int position, int maximum) { emit taskbarProgress(position, maximum); }

void TThreadBridge::TaskbarProgressOff() { emit taskbarOff(); }

void TThreadBridge::PollEnded() { emit pollEnded(); }

}  // namespace silotherm
