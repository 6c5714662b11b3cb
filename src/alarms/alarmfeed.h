// From a finished poll to the active alarms: the one way both the window and
// silotherm-cli poll feed the model, so that both keep the same alarms.
//
// Threads: the alarms' owner thread, after the poll's thread has ended (the
// sensors' values are read then).
#pragma once

#include <vector>

#include "alarms/activealarms.h"
#include "polling/alarms.h"
#include "settings/notifications.h"

namespace silotherm {

class TSilos;

// Every sensor of the summary under a kind 2..9 that is watched with level 1
// or 2 (a level-0 kind raises nothing, and kind 1 is about the poll, not a
// sensor).
std::vector<TAlarmObservation> ObservationsOf(const TAlarmSummary& summary, const NotificationSettings& notify);

// The sensors of the polled silos that read a value (in use, not -999) and
// meet none of the observations.
std::vector<TSensorRef> NormalSensorsOf(const std::vector<TSilos*>& polled,
                                        const std::vector<TAlarmObservation>& seen);

// Both, into the model.
std::vector<TAlarmEvent> UpdateAlarmsAfterPoll(TActiveAlarms& alarms, const TAlarmSummary& summary,
                                               const std::vector<TSilos*>& polled,
                                               const NotificationSettings& notify, TDateTime now);

}  // namespace silotherm
