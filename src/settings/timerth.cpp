/*
 * Runs the schedule on its own thread: each pass asks TSchedule::Pass for the entry due now and
 * the next entry's text, fires the due handler once per due entry and second, and stores the
 * next-entry text as the status under a lock. Passes repeat every interval until Stop or the
 * destructor requests a stop, which also wakes the wait. Errors from a pass become a red message
 * line, and the loop goes on.
 */
#include "timerth.h"

#include <exception>

#include "common/datetime.h"
#include "common/msgline.h"
#include "schedule.h"

namespace silotherm {

int64_t LocalUnixNow() { return DateTimeToUnix(Now()); }

TTimerTh::TTimerTh(TSchedule& schedule, DueHandler onDue, Options options)
    : schedule_(schedule),
      onDue_(std::move(onDue)),
      now_(options.now ? std::move(options.now) : Clock(LocalUnixNow)),
      interval_(options.passInterval),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

TTimerTh::~TTimerTh() { Stop(); }

void TTimerTh::Stop() {
    if (stopped_) return;
    stopped_ = true;
    // The stop request also ends the wait_for in Run at once, so joining takes at most the rest of
    // one pass.
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

bool TTimerTh::Running() const { return !stopped_; }

std::string TTimerTh::Status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

void TTimerTh::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        try {
            OnePass();
        } catch (const std::exception& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
        }
        if (interval_.count() <= 0) continue;  // a test's clock: no pause at all
        std::unique_lock lock(waitMutex_);
        // The predicate is always false, so only the timeout or the stop token ends the wait; a
        // spurious wakeup just waits again.
        wake_.wait_for(lock, stop, interval_, [] { return false; });
    }
}

void TTimerTh::OnePass() {
    const int64_t now = now_();
    const SchedulePassResult r = schedule_.Pass(now);
    // Repeats with the same entry and second are suppressed. With a 100 ms interval, about ten
    // passes fall in one second, yet the entry fires once; a different entry in that second still
    // fires.
    if (!r.due.empty() && (r.due != lastDue_ || now != lastDueSecond_)) {
        PostMsgLine("Полный опрос по расписанию: " + r.due, msgcolour::kBlue);
        lastDue_ = r.due;
        lastDueSecond_ = now;
        if (onDue_) onDue_();
    }
    std::lock_guard lock(statusMutex_);
    if (r.next != status_) status_ = r.next;
}

std::string ScheduleStatusText(const TSchedule& schedule, const TTimerTh* thread) {
    if (!schedule.Empty() && thread && thread->Running()) {
        const std::string status = thread->Status();
        if (!status.empty()) return "Очередной автоматический опрос: " + status;
    }
    return "Автоматический опрос отключен";
}

}  // namespace silotherm
