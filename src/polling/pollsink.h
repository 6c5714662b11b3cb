// What a running poll shows the operator besides its message lines (which go
// through PostMsgLine): the title label and progress bar of the exchange tab,
// the task-bar indicator and task-bar progress, and the end of the poll.
//
// The main window implements it; tests and silotherm-cli have their own.
//
// Threads. Every call comes from the polling thread. An implementation must
// not block and must never wait for the main thread (the main thread may be
// waiting for the polling thread to end): a GUI hands each call on as a
// queued event. A call may throw; the poll shows the failure as a red message
// line and goes on.
//
// Order. While the poll runs: any number of the display calls. Last, exactly
// once, PollEnded - also after a stop request or an error. No call follows
// PollEnded; the owner then joins the poll (TBaseSendTH::Join) and reads its
// results.
#pragma once

#include <string>

namespace silotherm {

class IPollSink {
public:
    virtual ~IPollSink() = default;

    // The exchange tab's title label ("Опрос:", "Опрос ТД №1 в термоподвеске ...").
    virtual void SetStatus(const std::string& text) = 0;
    // The exchange tab's progress bar: position of maximum.
    virtual void SetProgress(int position, int maximum) = 0;

    // The task-bar indicator: 0 green, 1 yellow, 2 red, 3 none
    // (indicator:: in settings/notifications.h).
    virtual void SetIndicator(int state) = 0;
    // The task-bar progress: running without a known end, position of
    // maximum, or hidden.
    virtual void TaskbarProgressBusy() = 0;
    virtual void TaskbarProgressValue(int position, int maximum) = 0;
    virtual void TaskbarProgressOff() = 0;

    // The poll's work is over (the alarms are evaluated, the relay pulsed):
    // the owner joins the thread. Always the last call.
    virtual void PollEnded() = 0;
};

// A sink with nothing to show besides the end: headless callers (the command
// line, benchmarks) derive from it and implement PollEnded only.
class TQuietPollSink : public IPollSink {
public:
    void SetStatus(const std::string&) override {}
    void SetProgress(int, int) override {}
    void SetIndicator(int) override {}
    void TaskbarProgressBusy() override {}
    void TaskbarProgressValue(int, int) override {}
    void TaskbarProgressOff() override {}
};

}  // namespace silotherm
