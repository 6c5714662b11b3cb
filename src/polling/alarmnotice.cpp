/*
 * Turns a finished poll's alarm summary and the notification settings into a desktop notice, only
 * when the highest watched level reached rises above the previous poll's level.
 */
#include "polling/alarmnotice.h"

namespace silotherm {

int RaisedAlarmLevel(const TAlarmSummary& summary, const NotificationSettings& notify) {
    int level = indicator::kNormal;
    for (int kind = 1; kind <= kNotificationKindCount; ++kind)
        if (notify.Watched(kind) && summary.Occurred(kind) && notify.Level(kind) > level) level = notify.Level(kind);
    return level;
}

std::optional<TAlarmNotice> RaisedAlarmNotice(const TAlarmSummary& summary, const NotificationSettings& notify,
                                              int previousLevel) {
    const int level = RaisedAlarmLevel(summary, notify);
    // Example: previous 1 and now 2 gives an error notice; previous 2 and now 2 gives none, so an
    // unchanged level is announced once only.
    if (level <= indicator::kNormal || level <= previousLevel) return std::nullopt;
    for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
        if (!notify.Watched(kind) || !summary.Occurred(kind) || notify.Level(kind) != level) continue;
        // Occurred was checked above, so this kind's list holds at least one hit.
        const TAlarmHit& first = summary.Of(kind).front();
        TAlarmNotice notice;
        notice.Kind = kind;
        notice.Level = level;
        notice.Title = level == indicator::kError ? "Ошибка" : "Предупреждение";
        notice.Body = NotificationCaption(kind) + "\n";
        // A negative sensor number marks a kind-1 hit, which carries a cause and text instead of a
        // place; unit and suspension are shown 1-based.
        if (first.Sensor < 0)
            notice.Body += PollFailureLine(first.Cause, first.Text);
        else
            notice.Body += "Силос " + first.SilosName + " (" + std::to_string(first.Unit + 1) + ":" +
                           std::to_string(first.Silos + 1) + ") ТИТ №" + std::to_string(first.Sensor);
        return notice;
    }
    return std::nullopt;
}

}  // namespace silotherm
