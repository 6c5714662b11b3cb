// The schedule with its thread, as the schedule dialog owns them: loading
// (re)starts the thread, opening the dialog stops it, storing writes the
// section. The GUI's dialog and the headless poll use it alike.
//
// Main thread only (the list itself is safe to share with the thread).
#pragma once

#include <memory>
#include <string>

#include "settings/schedule.h"
#include "settings/timerth.h"

namespace silotherm {

class IniFile;

class ScheduleRunner {
public:
    // onDue runs on the schedule thread (see TTimerTh).
    explicit ScheduleRunner(TTimerTh::DueHandler onDue, TTimerTh::Options options = {});
    ~ScheduleRunner();  // stops the thread
    ScheduleRunner(const ScheduleRunner&) = delete;
    ScheduleRunner& operator=(const ScheduleRunner&) = delete;

    // Stops the thread, reads section "Расписание" into the list and starts a
    // new thread (start-up and "Отмена").
    void Load(const IniFile& ini);
    // Writes the section from the list ("Сохранить", shutdown).
    void Store(IniFile& ini) const { list_.Store(ini); }
    // Asks the thread to end and waits (opening the dialog, shutdown).
    void Stop();
    // A new thread over the list as it is ("Сохранить"); stops a running one first.
    void Start();
    bool Running() const { return thread_ && thread_->Running(); }

    TSchedule& List() { return list_; }
    const TSchedule& List() const { return list_; }
    // "Очередной автоматический опрос: ..." or "Автоматический опрос отключен".
    std::string StatusText() const { return ScheduleStatusText(list_, thread_.get()); }

private:
    TSchedule list_;
    TTimerTh::DueHandler onDue_;
    TTimerTh::Options options_;
    std::unique_ptr<TTimerTh> thread_;
};

}  // namespace silotherm
