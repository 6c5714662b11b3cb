/*
 * Keeps the alarms of a plant in step with its polls. Each alarm has a key of unit, silo, sensor
 * and kind. Update takes one poll's observations and its normal sensors. It raises alarms for new
 * keys and re-raises known ones on a higher level, or, once acknowledged, on a value a step
 * further. It also clears alarms whose sensor has stayed normal long enough, moving them to a
 * bounded list of cleared ones. active_ (id to alarm) and byKey_ (key to id) describe the same set
 * and are changed together. Update, Acknowledge and CheckOverdue return their events and also pass
 * each one to every registered listener.
 */
#include "alarms/activealarms.h"

#include <algorithm>
#include <set>

#include "common/datetime.h"
#include "settings/notifications.h"

namespace silotherm {

// The names are display text for the events. The empty string after the switch is returned only
// for a value outside the enum.
const char* AlarmEventName(TAlarmEventKind kind) {
    switch (kind) {
        case TAlarmEventKind::Raised: return "поднята";
        case TAlarmEventKind::Reraised: return "поднята снова";
        case TAlarmEventKind::Acknowledged: return "подтверждена";
        case TAlarmEventKind::Cleared: return "снята";
        case TAlarmEventKind::Overdue: return "не подтверждена вовремя";
    }
    return "";
}

// Only notify::kShort gets worse as its value falls; every other kind gets worse as it rises.
bool AlarmWorsensDownwards(int kind) { return kind == notify::kShort; }

namespace {

// How far `value` is beyond `ref` in the direction the kind gets worse.
double Beyond(int kind, double value, double ref) { return AlarmWorsensDownwards(kind) ? ref - value : value - ref; }

}  // namespace

// Ids come from a counter and are never reused, so a removed listener's id cannot later remove a
// newer one.
int TActiveAlarms::AddListener(TAlarmListener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void TActiveAlarms::RemoveListener(int id) { listeners_.erase(id); }

// Emit only collects events. Listeners are called once the whole update is done, so they see the
// final state.
void TActiveAlarms::Emit(std::vector<TAlarmEvent>& out, TAlarmEventKind kind, const TActiveAlarm& alarm) {
    out.push_back(TAlarmEvent{kind, alarm});
}

std::vector<TAlarmEvent> TActiveAlarms::Update(const std::vector<TAlarmObservation>& seen,
                                               const std::vector<TSensorRef>& normal, TDateTime now) {
    std::vector<TAlarmEvent> events;
    // A sensor still meeting some kind is not normal for its other alarms.
    std::set<TSensorRef> inAlarm;
    // inAlarm collects every observed sensor before the clearing pass below, whatever the kind.
    for (const TAlarmObservation& o : seen) {
        inAlarm.insert(TSensorRef{o.Key.Unit, o.Key.Silos, o.Key.Sensor});
        // Levels are kept to 1 or 2: an observed 0 becomes 1, and a 3 becomes 2.
        const int level = std::clamp(o.Level, 1, 2);
        const auto found = byKey_.find(o.Key);
        // A new key gets the next id. Its first, last and raise times are all now, and its worst
        // and reference values are this first reading.
        if (found == byKey_.end()) {
            TActiveAlarm a;
            a.Id = nextId_++;
            a.Key = o.Key;
            a.SilosName = o.SilosName;
            a.Level = level;
            a.FirstSeen = a.LastSeen = a.RaisedAt = now;
            a.LastValue = a.WorstValue = a.RefValue = o.Value;
            a.RefLevel = level;
            byKey_.emplace(a.Key, a.Id);
            // The event is built from the stored alarm, because `a` has been moved into the map.
            const auto placed = active_.emplace(a.Id, std::move(a)).first;
            Emit(events, TAlarmEventKind::Raised, placed->second);
            continue;
        }
        TActiveAlarm& a = active_.at(found->second);
        a.SilosName = o.SilosName;
        a.LastSeen = now;
        a.LastValue = o.Value;
        // Each sighting restarts the count of normal polls needed to clear the alarm.
        a.NormalPolls = 0;
        // For a rising kind with worst 40, a value of 42 gives Beyond 2 and becomes the new worst.
        // For kShort with worst 5, a value of 3 gives 5 - 3 = 2 and likewise replaces it.
        if (Beyond(a.Key.Kind, o.Value, a.WorstValue) > 0) a.WorstValue = o.Value;
        // Level follows the latest reading and may drop, while RefLevel keeps the level last
        // raised or acknowledged at.
        a.Level = level;
        // An unacknowledged alarm is in front of people already: only a
        // higher level is news. An acknowledged one comes back on either.
        const bool higher = level > a.RefLevel;
        // For a rising kind with ReraiseStep 2 and RefValue 40, a value of 42.5 is 2.5 beyond, so
        // it counts as further. kNoLocalUnit is never judged by value.
        const bool further = a.Key.Kind != notify::kNoLocalUnit &&
                             Beyond(a.Key.Kind, o.Value, a.RefValue) > options_.ReraiseStep;
        // A re-raise drops the acknowledgement and moves the reference to this reading. RaisedAt
        // is reset so the overdue timer starts again, and OverdueSent is cleared so a new Overdue
        // event can follow.
        if (higher || (a.Acknowledged && further)) {
            a.Acknowledged = false;
            a.AckUser.clear();
            a.AckComment.clear();
            a.AckTime = 0;
            a.RefLevel = level;
            a.RefValue = o.Value;
            a.RaisedAt = now;
            a.OverdueSent = false;
            ++a.Raises;
            Emit(events, TAlarmEventKind::Reraised, a);
        }
    }

    // With no normal list, neither NormalPolls nor trimming is touched for this poll.
    if (!normal.empty()) {
        const std::set<TSensorRef> normalSet(normal.begin(), normal.end());
        std::vector<int64_t> clearing;
        for (auto& [id, a] : active_) {
            const TSensorRef sensor{a.Key.Unit, a.Key.Silos, a.Key.Sensor};
            // A sensor still in alarm under any kind, or not listed as normal, neither advances
            // nor resets the count.
            if (inAlarm.count(sensor) || !normalSet.count(sensor)) continue;
            // ClearAfterPolls of 0 or less acts as 1. With 3, the alarm clears on the third normal
            // poll since it was last seen.
            if (++a.NormalPolls >= std::max(1, options_.ClearAfterPolls)) clearing.push_back(id);
        }
        // Ids are gathered first and extracted afterwards, because extracting inside the loop over
        // active_ would invalidate its iterator.
        for (const int64_t id : clearing) {
            auto node = active_.extract(id);
            TActiveAlarm& a = node.mapped();
            byKey_.erase(a.Key);
            a.Cleared = true;
            a.ClearedAt = now;
            cleared_.push_back(std::move(a));
            // The Cleared event refers to the copy now held at the end of cleared_.
            Emit(events, TAlarmEventKind::Cleared, cleared_.back());
        }
        TrimCleared();
    }

    for (const TAlarmEvent& e : events)
        for (const auto& [id, listener] : listeners_) listener(e);
    return events;
}

// An unknown id throws EAlarmNotFound. The message names the clearing time if the alarm is still
// in the cleared list; otherwise it reports no active alarm.
TAlarmEvent TActiveAlarms::Acknowledge(int64_t id, const std::string& user, const std::string& comment,
                                       TDateTime now) {
    const auto it = active_.find(id);
    if (it == active_.end()) {
        const auto gone = std::find_if(cleared_.begin(), cleared_.end(),
                                       [id](const TActiveAlarm& a) { return a.Id == id; });
        if (gone != cleared_.end())
            throw EAlarmNotFound("Тревога " + std::to_string(id) + " уже снята " +
                                 FormatDateTime("dd.mm.yyyy hh:nn:ss", gone->ClearedAt));
        throw EAlarmNotFound("Нет активной тревоги с номером " + std::to_string(id));
    }
    TActiveAlarm& a = it->second;
    a.Acknowledged = true;
    a.AckUser = user;
    a.AckComment = comment;
    a.AckTime = now;
    // Any later re-raise is measured from the level and value at the time of acknowledgement.
    a.RefLevel = a.Level;
    a.RefValue = a.LastValue;
    const TAlarmEvent event{TAlarmEventKind::Acknowledged, a};
    for (const auto& [lid, listener] : listeners_) listener(event);
    return event;
}

// Ages are compared in whole Unix seconds. Each raise yields at most one Overdue event, since only
// a re-raise resets OverdueSent.
std::vector<TAlarmEvent> TActiveAlarms::CheckOverdue(TDateTime now, int64_t seconds) {
    std::vector<TAlarmEvent> events;
    for (auto& [id, a] : active_) {
        if (a.Acknowledged || a.OverdueSent) continue;
        if (DateTimeToUnix(now) - DateTimeToUnix(a.RaisedAt) < seconds) continue;
        a.OverdueSent = true;
        Emit(events, TAlarmEventKind::Overdue, a);
    }
    for (const TAlarmEvent& e : events)
        for (const auto& [lid, listener] : listeners_) listener(e);
    return events;
}

// With cleared set, cleared and active alarms are merged and sorted by id. Without it, only active
// alarms come back, in active_'s own order.
std::vector<TActiveAlarm> TActiveAlarms::Alarms(bool cleared) const {
    std::vector<TActiveAlarm> out;
    out.reserve(active_.size() + (cleared ? cleared_.size() : 0));
    if (cleared) out.insert(out.end(), cleared_.begin(), cleared_.end());
    for (const auto& [id, a] : active_) out.push_back(a);
    if (cleared)
        std::sort(out.begin(), out.end(), [](const TActiveAlarm& x, const TActiveAlarm& y) { return x.Id < y.Id; });
    return out;
}

// Only active alarms are found. The pointer is into active_ and stays valid only until that alarm
// is cleared or the set is restored.
const TActiveAlarm* TActiveAlarms::Find(int64_t id) const {
    const auto it = active_.find(id);
    return it == active_.end() ? nullptr : &it->second;
}

bool TActiveAlarms::UnacknowledgedLevel2() const {
    return std::any_of(active_.begin(), active_.end(),
                       [](const auto& e) { return !e.second.Acknowledged && e.second.Level >= 2; });
}

bool TActiveAlarms::SilosUnacknowledged(int unit, int silos) const {
    // The key index is ordered by unit and suspension first.
    for (auto it = byKey_.lower_bound(TAlarmKey{unit, silos, 0, 0});
         it != byKey_.end() && it->first.Unit == unit && it->first.Silos == silos; ++it)
        if (!active_.at(it->second).Acknowledged) return true;
    return false;
}

// Keys of one silo sit next to each other in byKey_, so comparing with back() removes repeats.
// Keys (1,2,sensor 0) and (1,2,sensor 3) give a single pair (1,2).
std::vector<std::pair<int, int>> TActiveAlarms::UnacknowledgedSilos() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& [key, id] : byKey_) {
        if (active_.at(id).Acknowledged) continue;
        const std::pair<int, int> s{key.Unit, key.Silos};
        if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
}

// Everything is rebuilt from the saved list. nextId_ ends at least 1 and above every restored id.
// Sorting by id first makes the later of two active duplicates win.
void TActiveAlarms::Restore(std::vector<TActiveAlarm> alarms, int64_t nextId) {
    active_.clear();
    byKey_.clear();
    cleared_.clear();
    nextId_ = std::max<int64_t>(1, nextId);
    std::sort(alarms.begin(), alarms.end(), [](const TActiveAlarm& x, const TActiveAlarm& y) { return x.Id < y.Id; });
    for (TActiveAlarm& a : alarms) {
        nextId_ = std::max(nextId_, a.Id + 1);
        // Two active alarms of one sensor and kind cannot be: the later wins.
        if (a.Cleared || byKey_.count(a.Key)) {
            if (!a.Cleared) {
                const int64_t older = byKey_.at(a.Key);
                TActiveAlarm gone = std::move(active_.at(older));
                active_.erase(older);
                gone.Cleared = true;
                // The superseded alarm counts as cleared from the moment its successor was first
                // seen.
                gone.ClearedAt = a.FirstSeen;
                cleared_.push_back(std::move(gone));
                byKey_.erase(a.Key);
            } else {
                cleared_.push_back(std::move(a));
                continue;
            }
        }
        byKey_.emplace(a.Key, a.Id);
        active_.emplace(a.Id, std::move(a));
    }
    // Sorting by ClearedAt puts the oldest first, so TrimCleared drops the oldest.
    std::sort(cleared_.begin(), cleared_.end(),
              [](const TActiveAlarm& x, const TActiveAlarm& y) { return x.ClearedAt < y.ClearedAt; });
    TrimCleared();
}

// An unacknowledged level-2 alarm forces the error indicator, whatever the poll's own state.
int IndicatorWithAlarms(int pollState, const TActiveAlarms& alarms) {
    return alarms.UnacknowledgedLevel2() ? indicator::kError : pollState;
}

// Keeps the newest KeepCleared entries at the end. With KeepCleared 100 and 130 entries, the first
// 30 are erased; with 0, the list is emptied.
void TActiveAlarms::TrimCleared() {
    if (cleared_.size() > options_.KeepCleared)
        cleared_.erase(cleared_.begin(), cleared_.end() - static_cast<std::ptrdiff_t>(options_.KeepCleared));
}

}  // namespace silotherm
