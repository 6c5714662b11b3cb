// TTimerTh: the schedule thread. One pass every 100 ms walks the schedule
// (TSchedule::Pass), fires a due entry once per second it is due (the blue
// message line "Полный опрос по расписанию: ..." and the due handler) and keeps
// the status text: the display text of the next entry.
//
// Threads: the thread owns its pass state; the status text is handed to the
// main thread under a lock; the schedule list locks itself. The due handler
// runs on the schedule thread and must not block (the GUI posts an event to
// the main window, which starts the full poll when it may).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace silotherm {

class TSchedule;

// Unix seconds of the present local time (rounded to the nearest second).
int64_t LocalUnixNow();

class TTimerTh {
public:
    using Clock = std::function<int64_t()>;  // local Unix seconds
    using DueHandler = std::function<void()>;

    struct Options {
        Clock now = LocalUnixNow;
        std::chrono::milliseconds passInterval{100};
    };

    // Starts the thread at once.
    TTimerTh(TSchedule& schedule, DueHandler onDue, Options options);
    TTimerTh(TSchedule& schedule, DueHandler onDue) : TTimerTh(schedule, std::move(onDue), Options{}) {}
    // Stops the thread.
    ~TTimerTh();
    TTimerTh(const TTimerTh&) = delete;
    TTimerTh& operator=(const TTimerTh&) = delete;

    // Asks the thread to end and waits: it ends within one pass. Idempotent.
    void Stop();
    bool Running() const;
    // The display text of the next entry; empty at the start and when none.
    std::string Status() const;

private:
    void Run(std::stop_token stop);
    void OnePass();

    TSchedule& schedule_;
    DueHandler onDue_;
    Clock now_;
    std::chrono::milliseconds interval_;

    // Schedule thread only: the last firing.
    std::string lastDue_;
    int64_t lastDueSecond_ = 0;

    mutable std::mutex statusMutex_;
    std::string status_;

    std::mutex waitMutex_;
    std::condition_variable_any wake_;
    bool stopped_ = false;  // main thread only
    std::jthread thread_;   // last: started when everything above exists
};

// The text of the schedule panel: "Очередной автоматический опрос: " and the
// thread's status when the list has entries, a thread runs and its status is
// not empty; otherwise "Автоматический опрос отключен". thread may be null.
std::string ScheduleStatusText(const TSchedule& schedule, const TTimerTh* thread);

}  // namespace silotherm
