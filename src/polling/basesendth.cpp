/*
 * Runs one poll on its own thread and keeps what the subclass's Execute shares with the sink and
 * the summary: status text, progress, indicator state, alarm level and kind-1 hits. Start launches
 * ThreadMain, which calls Execute, then builds a TAlarmSummary from the silos and those fields and
 * tells the sink the poll ended. Every sink call goes through ToSink, so a throwing sink cannot
 * end the thread. Pauses wait on a condition variable tied to a stop token, so RequestStop wakes
 * them at once; a process-wide flag taken by Claim allows one poll at a time.
 */
#include "polling/basesendth.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "settings/appsettings.h"

namespace silotherm {

namespace {

// One poll per process: the line, the plant's series and the indicator have
// one owner at a time.
std::atomic<bool> gPollExists{false};

// Below normal, so that the window stays responsive; a refusal is ignored.
void LowerThisThreadsPriority() {
    const auto tid = static_cast<id_t>(::gettid());
    errno = 0;
    // getpriority may return -1 as a real value, so errno, cleared just before, is what tells an
    // error apart.
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    // 19 is the lowest priority a nice value reaches, so the thread is lowered one step only when
    // there is room.
    if (errno == 0 && nice < 19) (void)::setpriority(PRIO_PROCESS, tid, nice + 1);
    (void)::pthread_setname_np(::pthread_self(), "silotherm-poll");
}

}  // namespace

TBaseSendTH::Claim::Claim() {
    // exchange sets the flag and returns its old value in one step, so two claims at once cannot
    // both succeed.
    if (gPollExists.exchange(true, std::memory_order_acq_rel)) throw EPollRunning();
}

TBaseSendTH::Claim::~Claim() { gPollExists.store(false, std::memory_order_release); }

TBaseSendTH::TBaseSendTH(const TPollContext& context, IPollSink& sink)
    : context_(context),
      sink_(sink),
      activity_(context.Plant),
      line_(context.Port, context.Settings.Modes.NoCom,
            (context.ProgramDir.empty() ? std::string(".") : context.ProgramDir) + "/" + kNoComFileName) {}

// Stopping and joining here keeps the thread from running on after the object's members are gone.
TBaseSendTH::~TBaseSendTH() { StopAndJoin(); }

void TBaseSendTH::AddSilos(TSilos* silo) {
    if (started_) throw std::logic_error("TBaseSendTH::AddSilos: the poll has started");
    // Null silos and duplicates are ignored, so each silo is polled once.
    if (!silo || std::find(silos_.begin(), silos_.end(), silo) != silos_.end()) return;
    silos_.push_back(silo);
}

void TBaseSendTH::Start() {
    if (started_) throw std::logic_error("TBaseSendTH::Start: started twice");
    // started_ is set before the thread exists, so a second Start or a late AddSilos throws even
    // while the thread is starting.
    started_ = true;
    thread_ = std::jthread([this] { ThreadMain(); });
}

void TBaseSendTH::RequestStop() {
    stopSource_.request_stop();
    // The pause's wait sees the stop through the token; the notify covers a
    // waiter that checked just before the request.
    std::lock_guard<std::mutex> lock(pauseMutex_);
    pauseCv_.notify_all();
}

void TBaseSendTH::Join() {
    if (thread_.joinable()) thread_.join();
}

void TBaseSendTH::StopAndJoin() {
    // Never started, or already joined: nothing to stop.
    if (!thread_.joinable()) return;
    RequestStop();
    thread_.join();
}

void TBaseSendTH::ThreadMain() {
    LowerThisThreadsPriority();
    try {
        Execute();
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    } catch (...) {
        PostMsgLine("Опрос прерван неизвестной ошибкой", msgcolour::kRed);
    }
    // The summary is built even when Execute threw, so what was evaluated and every kind-1 hit
    // still reach it; a failure here is posted instead.
    try {
        TAlarmSummary summary = SummariseAlarms(silos_, Settings().Series);
        // SummariseAlarms leaves kind 1 empty; its hits come only from RaiseCommutatorAlarm.
        summary.Hits[notify::kNoCommutator - 1] = commutatorHits_;
        summary.NothingToPoll = nothingToPoll_;
        summary.AlarmLevel = alarmLevel_;
        summary.IndicatorState = indicatorState_;
        summary_ = std::move(summary);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    // Set before PollEnded, so a sink that checks the flag from that call already sees the poll as
    // ended.
    ended_.store(true, std::memory_order_release);
    ToSink([&] { sink_.PollEnded(); });
}

template <class F>
void TBaseSendTH::ToSink(F&& call) {
    // Only std::exception is caught; its message goes to the red line and the poll goes on.
    try {
        call();
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

bool TBaseSendTH::Pause(int ms) {
    // No wait for zero or negative time; the answer still tells whether a stop was asked.
    if (ms <= 0) return !StopRequested();
    return PauseUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

bool TBaseSendTH::PauseUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    // The predicate never holds, so the wait ends only at the deadline or on a stop request; the
    // return value tells which.
    pauseCv_.wait_until(lock, stopSource_.get_token(), until, [] { return false; });
    return !StopRequested();
}

void TBaseSendTH::BeginPoll() {
    SetIndicator(indicator::kNone);
    SetStatus("Опрос:");
    SetProgress(0, progressMax_);
    ToSink([&] { sink_.TaskbarProgressBusy(); });
    // Sorted stably by unit address, then suspension number, so the silos of one unit are polled
    // together in order.
    std::stable_sort(silos_.begin(), silos_.end(), [](const TSilos* a, const TSilos* b) {
        const int ua = a->UnitAddr(), ub = b->UnitAddr();
        return ua != ub ? ua < ub : a->No < b->No;
    });
}

bool TBaseSendTH::OpenLine() {
    std::string why;
    if (line_.Open(why)) return true;
    PostMsgLine(why, msgcolour::kRed);
    // Unit -1 marks the failure as the whole poll's, not one unit's.
    RaiseCommutatorAlarm(TPollFailure::PortNotOpened, -1, why);
    return false;
}

void TBaseSendTH::SetStatus(const std::string& text) {
    statusText_ = text;
    ToSink([&] { sink_.SetStatus(text); });
}

void TBaseSendTH::SetProgress(int position, int maximum) {
    progressPos_ = position;
    progressMax_ = maximum;
    ToSink([&] { sink_.SetProgress(position, maximum); });
}

void TBaseSendTH::ShowProgress(int position, int maximum) {
    SetProgress(position, maximum);
    ToSink([&] { sink_.TaskbarProgressValue(position, maximum); });
}

void TBaseSendTH::StepProgress() { ShowProgress(progressPos_ + 1, progressMax_); }

void TBaseSendTH::TaskbarProgressOff() {
    ToSink([&] { sink_.TaskbarProgressOff(); });
}

void TBaseSendTH::SetIndicator(int state) {
    indicatorState_ = state;
    ToSink([&] { sink_.SetIndicator(state); });
}

void TBaseSendTH::RaiseCommutatorAlarm(TPollFailure cause, int unitAddr, const std::string& text) {
    // The log line is written only when kind 1 raises the level, but every call records a hit for
    // the summary.
    if (RaiseAlarmLevel(notify::kNoCommutator, Settings().Notify, alarmLevel_)) {
        try {
            WriteAlarmLog(PollFailureLine(cause, text));
        } catch (const std::exception& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
        }
    }
    TAlarmHit hit;
    hit.Unit = unitAddr;
    hit.Text = text;
    hit.Cause = cause;
    commutatorHits_.push_back(std::move(hit));
}

void TBaseSendTH::ReportNothingToPoll() {
    nothingToPoll_ = true;
    PostMsgLine(NothingToPollLine(!silos_.empty()), msgcolour::kRed);
}

TDateTime TBaseSendTH::StartTime() const {
    // An injected clock, when set, replaces the system time; either is cut to whole seconds.
    return WholeSeconds(context_.Clock ? context_.Clock() : Now());
}

void TBaseSendTH::EvaluateAlarms() {
    EvaluateAlarmLevel(silos_, Settings().Series, Settings().Notify, alarmLevel_);
    SetIndicator(alarmLevel_);
}

void TBaseSendTH::SwitchRelay(bool) {}

void TBaseSendTH::PulseRelay() {
    const std::optional<RelayChoice> choice = ChooseRelay(silos_, Settings().Series, Settings().Notify);
    if (!choice) return;
    const std::string& text = choice->Text;
    // With the line gone the relay cannot be reached, so the pulse is skipped with a red line.
    if (line_.Gone()) {
        PostMsgLine("Реле не включено, нет связи - " + text, msgcolour::kRed);
        return;
    }
    const std::string prefix = RelayTextPrefix(text);
    // Steps of 100 ms each: e.g. RelayDuration 3 gives 30 steps, a 3-second pulse.
    const int steps = Settings().Notify.RelayDuration * 10;

    PostMsgLine("Включаем реле - " + text, msgcolour::kBlue);
    SetStatus("Реле включено - " + prefix);
    SetProgress(0, steps);
    const auto start = std::chrono::steady_clock::now();
    try {
        SwitchRelay(true);
        // Ticks on a fixed schedule from the start, so that slow updates do
        // not stretch the pulse.
        for (int step = 1; step <= steps; ++step) {
            // A stop request cuts the pulse short, but the code still goes on to switch the relay
            // off.
            if (!PauseUntil(start + std::chrono::milliseconds(100 * step))) break;
            SetProgress(step, steps);
        }
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    PostMsgLine("Отключаем реле - " + text, msgcolour::kBlue);
    // Switching off is tried even when switching on or the wait threw.
    try {
        SwitchRelay(false);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    SetStatus("Реле отключено - " + prefix);
    // The pulse is kept as the settings ask for it; the operator learns that
    // it will come again at every poll.
    if (RelayNeverQuiet(choice->Kind, Settings().Series))
        PostMsgLine(NeverQuietRelayWarning(choice->Kind, Settings().Series), msgcolour::kRed);
}

}  // namespace silotherm
