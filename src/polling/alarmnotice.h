// The desktop notice of a finished poll that made things worse: when the
// indicator's level rose above the one the previous finished poll left, the
// operator, who may be looking at another window, is told which alarm kind
// is the worst and where it is first met.
//
// Threads: any; it reads a summary that the poll no longer writes.
#pragma once

#include <optional>
#include <string>

#include "polling/alarms.h"
#include "settings/notifications.h"

namespace silotherm {

struct TAlarmNotice {
    int Kind = 0;       // the worst kind: the first in kind order of the highest level
    int Level = 0;      // 1 warning, 2 error
    std::string Title;  // "Предупреждение" or "Ошибка"
    std::string Body;   // the kind's caption, then where it was met first
};

// The level the poll raised: the highest level among the kinds that are
// watched and occurred (0 when none). Not the last indicator state, which a
// poll that evaluated nothing leaves at 3.
int RaisedAlarmLevel(const TAlarmSummary& summary, const NotificationSettings& notify);

// The notice when the poll's level is above `previousLevel` (the level of the
// previous finished poll, 0..2); none otherwise.
std::optional<TAlarmNotice> RaisedAlarmNotice(const TAlarmSummary& summary, const NotificationSettings& notify,
                                              int previousLevel);

}  // namespace silotherm
