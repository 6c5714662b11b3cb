/*
 * Turns a finished poll into the two lists that TActiveAlarms::Update takes, and hands them over.
 * ObservationsOf picks the sensors of the summary under watched kinds. NormalSensorsOf takes the
 * answering, in-use sensors of the polled silos that are absent from those observations, so no
 * sensor is both in alarm and normal in one update. UpdateAlarmsAfterPoll builds the observations
 * first because the normal list depends on them.
 */
#include "alarms/alarmfeed.h"

#include <set>

#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "plant/titpoint.h"

namespace silotherm {

std::vector<TAlarmObservation> ObservationsOf(const TAlarmSummary& summary, const NotificationSettings& notify) {
    std::vector<TAlarmObservation> out;
    for (int kind = notify::kNoLocalUnit; kind <= kNotificationKindCount; ++kind) {
        // A kind that is not watched, or is watched at a level below indicator::kWarning,
        // contributes no observation.
        if (!notify.Watched(kind) || notify.Level(kind) < indicator::kWarning) continue;
        for (const TAlarmHit& hit : summary.Of(kind)) {
            // A hit with a negative sensor number names no single sensor, so it cannot make a
            // TAlarmKey and is skipped.
            if (hit.Sensor < 0) continue;
            out.push_back(TAlarmObservation{TAlarmKey{hit.Unit, hit.Silos, hit.Sensor, kind}, hit.SilosName,
                                            notify.Level(kind), hit.Value});
        }
    }
    return out;
}

std::vector<TSensorRef> NormalSensorsOf(const std::vector<TSilos*>& polled,
                                        const std::vector<TAlarmObservation>& seen) {
    // The kind is dropped, so a sensor meeting several kinds is entered once. Each later lookup
    // costs log n.
    std::set<TSensorRef> inAlarm;
    for (const TAlarmObservation& o : seen) inAlarm.insert(TSensorRef{o.Key.Unit, o.Key.Silos, o.Key.Sensor});
    std::vector<TSensorRef> out;
    for (const TSilos* silo : polled) {
        if (!silo) continue;
        for (const auto& sensor : silo->Sensors()) {
            // A sensor that is not in use, or reads kNoValue, counts neither as normal nor as in
            // alarm. Its alarms keep their NormalPolls count unchanged.
            if (!sensor->InUse || sensor->CurrentValue() == kNoValue) continue;
            const TSensorRef ref{silo->UnitAddr(), silo->No, sensor->No};
            if (!inAlarm.count(ref)) out.push_back(ref);
        }
    }
    return out;
}

std::vector<TAlarmEvent> UpdateAlarmsAfterPoll(TActiveAlarms& alarms, const TAlarmSummary& summary,
                                               const std::vector<TSilos*>& polled,
                                               const NotificationSettings& notify, TDateTime now) {
    // Kept in a local because the same observations feed both NormalSensorsOf and Update.
    const std::vector<TAlarmObservation> seen = ObservationsOf(summary, notify);
    return alarms.Update(seen, NormalSensorsOf(polled, seen), now);
}

}  // namespace silotherm
