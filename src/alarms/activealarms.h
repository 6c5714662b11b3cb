// Active alarms: what a poll found stays in front of people until somebody
// has seen it.
//
// Every sensor that meets a watched alarm kind (level 1 or 2) after a poll
// becomes an active alarm. It stays until a user acknowledges it (with an
// optional comment); it is raised again (unacknowledged) when it gets worse -
// a higher level, or a value further into the alarm than a step past the one
// it had when acknowledged; it clears by itself once its sensor has read a
// normal value in N polls in a row, and the clearing is kept (with its time)
// among the cleared alarms.
//
// Events. Whoever needs to act on alarms (the e-mail escalation, a service)
// subscribes with AddListener and is called for every change:
//   Raised        a new alarm (Alarm.Level 2: a level-2 alarm was raised)
//   Reraised      an alarm got worse and is unacknowledged again (or an
//                 unacknowledged one rose to a higher level)
//   Acknowledged  somebody acknowledged it (Alarm.AckUser, Alarm.AckComment)
//   Cleared       its sensor was normal for N polls; it left the active list
//   Overdue       it has stayed unacknowledged past the time given to
//                 CheckOverdue, once per raise
// The event carries a copy of the alarm as it is after the change. Listeners
// are called synchronously, on the thread that made the change, after the
// change is complete and in the order of the changes; a listener must not
// block (a mailer queues the event and sends from a thread of its own) and
// must not call back into the model.
//
// Threads: one owner thread (the window's main thread, silotherm-cli's only
// thread, a service's thread) calls everything here; the model takes no lock.
// Others get copies (Alarms()) on the owner thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/datetime.h"
#include "common/errors.h"

namespace silotherm {

// The sensor and the kind an alarm is about: numbers 0-based as in memory.
struct TAlarmKey {
    int Unit = 0;    // the local unit's address
    int Silos = 0;   // the suspension's No
    int Sensor = 0;  // the sensor's No
    int Kind = 0;    // the alarm kind, 2..9 (settings/notifications.h)

    auto Tie() const { return std::tie(Unit, Silos, Sensor, Kind); }
    bool operator<(const TAlarmKey& o) const { return Tie() < o.Tie(); }
    bool operator==(const TAlarmKey& o) const { return Tie() == o.Tie(); }
};

struct TActiveAlarm {
    int64_t Id = 0;  // unique within the program folder, never reused
    TAlarmKey Key;
    std::string SilosName;  // the silo's display name when last seen
    int Level = 1;          // 1 warning, 2 error
    TDateTime FirstSeen = 0;
    TDateTime LastSeen = 0;
    TDateTime RaisedAt = 0;  // the first sighting or the last re-raise
    double LastValue = 0;
    double WorstValue = 0;  // the furthest into the alarm so far
    int Raises = 1;         // 1 + re-raises

    bool Acknowledged = false;
    std::string AckUser;
    std::string AckComment;
    TDateTime AckTime = 0;

    // What a re-raise is measured against: the level and value when last
    // raised or acknowledged.
    int RefLevel = 1;
    double RefValue = 0;
    // Polls in a row in which the sensor read a normal value.
    int NormalPolls = 0;
    bool OverdueSent = false;

    bool Cleared = false;
    TDateTime ClearedAt = 0;
};

enum class TAlarmEventKind { Raised, Reraised, Acknowledged, Cleared, Overdue };
// "поднята", "поднята снова", "подтверждена", "снята", "не подтверждена вовремя".
const char* AlarmEventName(TAlarmEventKind kind);

struct TAlarmEvent {
    TAlarmEventKind Kind = TAlarmEventKind::Raised;
    TActiveAlarm Alarm;
};
using TAlarmListener = std::function<void(const TAlarmEvent&)>;

// A sensor meeting a watched kind in the poll just ended.
struct TAlarmObservation {
    TAlarmKey Key;
    std::string SilosName;
    int Level = 1;  // 1 or 2
    double Value = 0;
};
// A sensor of the poll that read a normal value: it met no watched kind and
// answered (a sensor without answer or not in use tells nothing).
struct TSensorRef {
    int Unit = 0;
    int Silos = 0;
    int Sensor = 0;
    auto Tie() const { return std::tie(Unit, Silos, Sensor); }
    bool operator<(const TSensorRef& o) const { return Tie() < o.Tie(); }
};

// Whether the kind's alarm gets worse as its value falls (a short circuit:
// the further below -36, the worse); every other kind gets worse as it rises.
bool AlarmWorsensDownwards(int kind);

class EAlarmNotFound : public Exception {
public:
    using Exception::Exception;
};

class TActiveAlarms {
public:
    struct Options {
        // A value this much further into the alarm than at its
        // acknowledgement raises it again, in °C.
        double ReraiseStep = 2.0;
        // Polls with a normal value in a row that clear an alarm.
        int ClearAfterPolls = 2;
        // Cleared alarms kept (the newest), for the record and for `--all`.
        size_t KeepCleared = 1000;
    };

    TActiveAlarms() = default;
    explicit TActiveAlarms(Options options) : options_(options) {}

    const Options& GetOptions() const { return options_; }
    void SetOptions(const Options& options) { options_ = options; }

    // Subscribes; the id unsubscribes.
    int AddListener(TAlarmListener listener);
    void RemoveListener(int id);

    // After a poll: every observation raises, updates or re-raises its alarm;
    // every alarm whose sensor is among `normal` counts a normal poll and
    // clears after ClearAfterPolls of them. Alarms of sensors in neither list
    // (not polled, or without answer) are left as they are; so is an alarm
    // of a sensor that still meets another kind. Returns the events (also
    // sent to the listeners).
    std::vector<TAlarmEvent> Update(const std::vector<TAlarmObservation>& seen, const std::vector<TSensorRef>& normal,
                                    TDateTime now);

    // Acknowledges the active alarm `id` by `user`. Throws EAlarmNotFound for
    // an id that is no active alarm (unknown, or cleared: the message says).
    TAlarmEvent Acknowledge(int64_t id, const std::string& user, const std::string& comment, TDateTime now);

    // Every active alarm unacknowledged for at least `seconds` since it was
    // raised is overdue: one Overdue event per raise.
    std::vector<TAlarmEvent> CheckOverdue(TDateTime now, int64_t seconds);

    // Active alarms in id order; with `cleared` also the cleared ones kept.
    std::vector<TActiveAlarm> Alarms(bool cleared = false) const;
    const TActiveAlarm* Find(int64_t id) const;
    size_t ActiveCount() const { return active_.size(); }

    // The tray stays red until every active level-2 alarm is acknowledged.
    bool UnacknowledgedLevel2() const;
    // Any unacknowledged active alarm on the suspension (the board's mark).
    bool SilosUnacknowledged(int unit, int silos) const;
    // The suspensions (unit, No) with an unacknowledged active alarm.
    std::vector<std::pair<int, int>> UnacknowledgedSilos() const;

    // ---- the stored form (alarmsfile.h) ----
    int64_t NextId() const { return nextId_; }
    // Replaces everything; listeners stay. Ids at or above nextId move it.
    void Restore(std::vector<TActiveAlarm> alarms, int64_t nextId);

private:
    void Emit(std::vector<TAlarmEvent>& out, TAlarmEventKind kind, const TActiveAlarm& alarm);
    void TrimCleared();

    Options options_;
    // Active alarms by id (id order is the order they were raised) and the
    // key index over them, so that a poll of thousands of sensors costs
    // n log n, not n squared.
    std::map<int64_t, TActiveAlarm> active_;
    std::map<TAlarmKey, int64_t> byKey_;
    std::vector<TActiveAlarm> cleared_;  // oldest first
    int64_t nextId_ = 1;
    std::map<int, TAlarmListener> listeners_;
    int nextListener_ = 1;
};

// The state the window's and the tray's indicator show: red while any active
// level-2 alarm is unacknowledged, whatever the last poll left (0..3);
// otherwise the poll's state.
int IndicatorWithAlarms(int pollState, const TActiveAlarms& alarms);

}  // namespace silotherm
