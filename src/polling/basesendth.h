// TBaseSendTH: the polling thread. The common frame of the sensor poll
// (TSendTH) and the archive read-out (TSendTHArc): the silos to poll, the
// poll's start time, the alarm level, status and progress for the window,
// the alarm evaluation and the relay pulse.
//
// Life (main thread unless noted):
//   auto poll = CreatePoll(context, sink);   // prepared; takes the plant's
//                                            // TPollActivity
//   for (TSilos* s : board.BoardSilos()) poll->AddSilos(s);
//   poll->Start();                           // runs on its own thread
//   ...                                      // poll->RequestStop() at any time
//   sink.PollEnded() arrives (polling thread) -> poll->Join();
//   read AlarmLevel(), Summary(), PollTime(); ReclaimRetiredSeries(plant);
//   poll.reset();                            // releases the plant
//
// At most one poll exists in the process at a time: constructing a second
// throws EPollRunning. From construction to destruction the poll holds a
// TPollActivity on the plant, so the reorganising operations of the series
// refuse meanwhile; the plant must outlive the poll object. After the
// destructor nothing of the poll refers to the plant: the summary keeps
// names and numbers, not pointers.
//
// The thread body runs BeginPoll, the poll of the derived class and its
// closing steps; a stop request only shortens the poll: the closing steps
// always run and PollEnded is always the sink's last call. The thread reads
// the plant's structure and the settings without locks (the window keeps
// them unchanged while a poll exists) and is the only writer of the polled
// sensors' readings and points.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "polling/alarms.h"
#include "polling/pollline.h"
#include "polling/pollsink.h"

namespace silotherm {

class TSilos;
class TCommPort;
struct AppSettings;

// What a poll is handed. The references must outlive the poll object.
struct TPollContext {
    THardConfig& Plant;
    // Timing, controller kind and address, procedure, series and
    // notification settings, the "no_com" mode. Read without locks.
    const AppSettings& Settings;
    // The serial port; may be null only in the "no_com" mode.
    TCommPort* Port = nullptr;
    // The program's folder: "nocom.log" of the replay mode is read there.
    std::string ProgramDir;
    // The wall clock the poll's start time is read from; Now when empty.
    std::function<TDateTime()> Clock = {};
};

class TBaseSendTH {
public:
    TBaseSendTH(const TPollContext& context, IPollSink& sink);
    virtual ~TBaseSendTH();
    TBaseSendTH(const TBaseSendTH&) = delete;
    TBaseSendTH& operator=(const TBaseSendTH&) = delete;

    // Prepared only (before Start): appends the silo unless it is null or
    // already in the list.
    void AddSilos(TSilos* silo);
    // Starts the thread (once).
    void Start();
    // Any thread, any time: the poll ends at its next step (a pause or the
    // relay wait ends at once); the closing steps still run.
    void RequestStop();
    // Waits for the thread (after PollEnded; at once when it never started).
    void Join();

    bool Started() const { return started_; }
    // True once PollEnded has been called (any thread).
    bool Ended() const { return ended_.load(std::memory_order_acquire); }

    // The start time every point of a sensor poll carries, in whole seconds,
    // so that the history, the points in memory and the data file (which
    // keeps seconds) show one and the same time (0 until the poll has begun;
    // 0 again for the archive read-out, whose points carry the records'
    // times). Any thread.
    TDateTime PollTime() const { return pollTime_.load(std::memory_order_acquire); }

    // After Join (or before Start).
    const std::vector<TSilos*>& SilosList() const { return silos_; }
    int AlarmLevel() const { return alarmLevel_; }
    // Every kind with every sensor that met it, the level raised and the
    // indicator state shown last.
    const TAlarmSummary& Summary() const { return summary_; }

protected:
    // The poll: BeginPoll, the body, the closing steps (polling thread).
    virtual void Execute() = 0;
    // The relay command; the sensor poll has one, the archive read-out none.
    virtual void SwitchRelay(bool on);

    // Derived destructors call this first, so that the thread never runs on
    // a half-destroyed object.
    void StopAndJoin();

    // ---- polling thread ----
    bool StopRequested() const { return stopSource_.stop_requested(); }
    // Sleeps ms (until `until`); false when a stop request ended the sleep
    // (or came before it).
    bool Pause(int ms);
    bool PauseUntil(std::chrono::steady_clock::time_point until);

    // Indicator 3, "Опрос:", progress 0, task-bar progress busy, the silos
    // sorted by unit address, then suspension number.
    void BeginPoll();
    // Opens the line when it was closed; a failure is a red line and kind 1.
    bool OpenLine();
    void SetStatus(const std::string& text);
    // The progress bar only (the relay's wait: the task-bar progress is off).
    void SetProgress(int position, int maximum);
    // The progress bar and the task-bar progress.
    void ShowProgress(int position, int maximum);
    // Position + 1, shown on the bar and the task bar.
    void StepProgress();
    int ProgressPosition() const { return progressPos_; }
    int ProgressMaximum() const { return progressMax_; }
    void TaskbarProgressOff();
    void SetIndicator(int state);

    // Raises kind 1 with its cause and records what failed (unitAddr -1: the
    // whole poll); when it raised the level, the cause's line goes to the
    // alarm log.
    void RaiseCommutatorAlarm(TPollFailure cause, int unitAddr, const std::string& text);
    // The poll has no silo with anything to ask: a red line, and the summary
    // says so instead of "Нарушений нет".
    void ReportNothingToPoll();
    void EvaluateAlarms();
    // The relay pulse after a sensor poll.
    void PulseRelay();

    // The present moment from the context's clock, in whole seconds.
    TDateTime StartTime() const;
    void SetPollTime(TDateTime t) { pollTime_.store(t, std::memory_order_release); }

    THardConfig& Plant() const { return context_.Plant; }
    const AppSettings& Settings() const { return context_.Settings; }
    TPollLine& Line() { return line_; }
    std::vector<TSilos*>& Silos() { return silos_; }
    const std::string& StatusText() const { return statusText_; }

private:
    // Releases the one-poll-at-a-time claim last of all.
    struct Claim {
        Claim();
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
    };

    void ThreadMain();
    template <class F>
    void ToSink(F&& call);

    Claim claim_;
    TPollContext context_;
    IPollSink& sink_;
    TPollActivity activity_;
    TPollLine line_;

    std::vector<TSilos*> silos_;
    int alarmLevel_ = 0;
    int indicatorState_ = indicator::kNone;
    std::atomic<TDateTime> pollTime_{0};
    std::string statusText_;
    int progressPos_ = 0;
    int progressMax_ = 100;
    std::vector<TAlarmHit> commutatorHits_;
    bool nothingToPoll_ = false;  // polling thread; into the summary at the end
    TAlarmSummary summary_;

    std::stop_source stopSource_;
    std::mutex pauseMutex_;
    std::condition_variable_any pauseCv_;
    bool started_ = false;
    std::atomic<bool> ended_{false};
    std::jthread thread_;  // last: joined before anything it uses goes
};

}  // namespace silotherm
