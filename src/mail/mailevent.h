// What the e-mail escalation mails about: one event of one of four kinds.
//
// The active-alarm model raises the first two kinds, the window's poll
// handling the last two. An event is a plain value: it is copied into the
// mailer's queue and outlives the plant.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "common/datetime.h"

namespace silotherm {

enum class TMailEventKind {
    AlarmRaised = 0,         // a level-2 alarm was raised
    AlarmUnacknowledged = 1, // an alarm stayed unacknowledged past its time
    PollMissed = 2,          // a scheduled poll did not run
    PollLineLost = 3,        // a poll ended on a lost line
};
inline constexpr int kMailEventKindCount = 4;

struct TMailEvent {
    TMailEventKind Kind = TMailEventKind::AlarmRaised;
    std::string Silo;              // the silo's display name; empty for a poll event
    int Sensor = 0;                // 1-based; 0 for none
    std::optional<double> Value;   // °C
    TDateTime Since = 0;           // since when the alarm holds, or when the poll was due or failed
    std::string Text;              // what: the alarm's kind or the failure's cause
};

// "Тревога 2-го уровня", "Тревога не подтверждена", "Плановый опрос не
// выполнен", "Опрос завершился потерей связи".
const std::string& MailEventCaption(TMailEventKind kind);

}  // namespace silotherm
