// The one way other threads reach the main window: message lines (any
// thread, through PostMsgLine), the scheduled poll (the schedule thread) and
// everything a running poll shows (the polling thread, as its IPollSink).
// Every call becomes a queued signal of an object that lives on the main
// thread, so the caller never waits for the window and the window sees the
// calls in the order they were made.
//
// The window connects to the signals with Qt::QueuedConnection, also for
// calls made on the main thread, so that every line keeps its place in the
// order.
//
// Threads: the IPollSink calls and PostScheduledPoll from any thread; the
// signals are delivered on the main thread. Construction, ReceiveMessageLines
// and destruction on the main thread. After the destructor (or
// StopReceivingMessageLines) no message line reaches the object any more,
// even one that another thread was handing over at that moment.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "polling/pollsink.h"

namespace silotherm {

class TThreadBridge : public QObject, public IPollSink {
    Q_OBJECT
public:
    explicit TThreadBridge(QObject* parent = nullptr);
    ~TThreadBridge() override;

    // Becomes the process's message-line receiver (SetMsgLineReceiver):
    // lines posted before arrive first.
    void ReceiveMessageLines();
    void StopReceivingMessageLines();

    // The schedule thread: a scheduled full poll is due.
    void PostScheduledPoll();

    // IPollSink (polling thread).
    void SetStatus(const std::string& text) override;
    void SetProgress(int position, int maximum) override;
    void SetIndicator(int state) override;
    void TaskbarProgressBusy() override;
    void TaskbarProgressValue(int position, int maximum) override;
    void TaskbarProgressOff() override;
    void PollEnded() override;

signals:
    void messageLine(quint32 colour, const QString& text);
    void scheduledPollDue();
    void pollStatus(const QString& text);
    void pollProgress(int position, int maximum);
    void indicatorChanged(int state);
    void taskbarBusy();
    void taskbarProgress(int position, int maximum);
    void taskbarOff();
    void pollEnded();

private:
    struct Target;
    std::shared_ptr<Target> target_;
    bool receiving_ = false;
};

}  // namespace silotherm
