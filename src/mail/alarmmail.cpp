/*
 * Translates alarm-model events into mail events and subscribes a mailer to them, so that raised
 * and overdue alarms reach TMailer::Post.
 */
#include "mail/alarmmail.h"

#include "mail/mailer.h"
#include "settings/notifications.h"

namespace silotherm {

std::optional<TMailEvent> MailEventOf(const TAlarmEvent& event) {
    const TActiveAlarm& a = event.Alarm;
    TMailEventKind kind;
    switch (event.Kind) {
    case TAlarmEventKind::Raised:
    case TAlarmEventKind::Reraised:
        // A raise or re-raise below level 2 does not mail, while an overdue alarm mails at any
        // level.
        if (a.Level < 2) return std::nullopt;
        kind = TMailEventKind::AlarmRaised;
        break;
    case TAlarmEventKind::Overdue:
        kind = TMailEventKind::AlarmUnacknowledged;
        break;
    default:
        return std::nullopt;
    }
    // The sensor goes out one higher than the alarm key's Sensor.
    return TMailEvent{kind, a.SilosName, a.Key.Sensor + 1, a.LastValue, a.FirstSeen,
                      NotificationCaption(a.Key.Kind)};
}

int ConnectAlarmMail(TActiveAlarms& alarms, TMailer& mailer) {
    return alarms.AddListener([&mailer](const TAlarmEvent& event) {
        if (std::optional<TMailEvent> mail = MailEventOf(event)) mailer.Post(std::move(*mail));
    });
}

}  // namespace silotherm
