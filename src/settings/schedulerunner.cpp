/*
 * Owns the list and at most one TTimerTh over it. Stop destroys the thread object, and Load and
 * Start call Stop first, so the list is reloaded with no thread running and never two threads
 * share it.
 */
#include "schedulerunner.h"

namespace silotherm {

ScheduleRunner::ScheduleRunner(TTimerTh::DueHandler onDue, TTimerTh::Options options)
    : onDue_(std::move(onDue)), options_(std::move(options)) {}

ScheduleRunner::~ScheduleRunner() { Stop(); }

void ScheduleRunner::Load(const IniFile& ini) {
    Stop();
    list_.Load(ini);
    Start();
}

void ScheduleRunner::Stop() { thread_.reset(); }

void ScheduleRunner::Start() {
    Stop();
    thread_ = std::make_unique<TTimerTh>(list_, onDue_, options_);
}

}  // namespace silotherm
