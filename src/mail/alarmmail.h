// The active alarms' events that mail: a level-2 alarm raised (or raised
// again), and an alarm left unacknowledged past its time (the model's Overdue
// event, which its owner asks for with CheckOverdue and the "Без
// подтверждения, мин" of the mail settings).
//
// Threads: the listener runs on the alarm model's owner thread and only
// queues the event (TMailer::Post never waits for a mail).
#pragma once

#include <optional>

#include "alarms/activealarms.h"
#include "mail/mailevent.h"

namespace silotherm {

class TMailer;

// The mail event of an alarm event; none for the events that do not mail
// (acknowledged, cleared, a raise at level 1).
std::optional<TMailEvent> MailEventOf(const TAlarmEvent& event);

// Subscribes the mailer to the model; the id unsubscribes
// (TActiveAlarms::RemoveListener) before the mailer goes.
int ConnectAlarmMail(TActiveAlarms& alarms, TMailer& mailer);

}  // namespace silotherm
