// The alarm kinds ("уставки") of a finished poll: the walk that raises the
// indicator level and writes the alarm log, the choice of the relay text, and
// the complete summary of every sensor that meets each kind.
//
// Kinds 1..9 as in settings/notifications.h. For a sensor in use with current
// value v:
//   2 v = -999                        6 "CheckT2" > 0 and v > "CheckT2"
//   3 "Тмах" < v < 70                 7 "CheckT3" > 0 and v > "CheckT3"
//   4 the rate-of-change flag         8 v > 70 (line break)
//   5 "CheckT1" > 0 and v > "CheckT1" 9 v != -999 and v < -36 (short circuit)
// Kind 1 (a local unit not switched, the line lost, the port not opened, the
// procedure refused, or the poll ended by an error) is raised by the poll
// itself, with its cause.
//
// Threads: the polling thread, while the main thread keeps the plant and the
// settings unchanged.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/notation.h"
#include "plant/seriessettings.h"
#include "settings/notifications.h"

namespace silotherm {

class TSilos;
class TTIT;

// Whether kind 2..9 holds for the sensor's current value and rate flag (the
// set-point kinds with their "above 0" test). False for kind 1 and any other
// number.
bool AlarmKindHolds(int kind, const TTIT& sensor, const SeriesSettings& series);

// The alarm-log line of kind 2..9 for the sensor, e.g.
// "Превышение макс. Т - 1-2 ТИТ №3 val=35,250 > 30"; empty for other kinds.
std::string AlarmLogLine(int kind, const TTIT& sensor, const SeriesSettings& series);
// The relay text: the alarm-log line, except for kind 2
// ("Нет ответа от местного блока Л4-17Н - <name> ТИТ №<No>").
std::string AlarmRelayText(int kind, const TTIT& sensor, const SeriesSettings& series);
// The relay text up to and including the blank before its first " -" (the
// whole text when it has none): "Обрыв линии " for a line break.
std::string RelayTextPrefix(const std::string& relayText);

// The kind raises `level` when it is watched and its level is above `level`;
// then `level` takes it. True when it did.
bool RaiseAlarmLevel(int kind, const NotificationSettings& notify, int& level);

// The alarm walk: silos in order, sensors in order (those in use), while the
// level is below 2: kind 8 (when it raised the level kind 3 is not tested),
// 3, 4, 5, 6, 7, 9, 2. Every raise by kinds 2..9 writes the kind's line to
// the alarm log. A line that cannot be written is posted as a red line and
// the rest of this walk writes no more lines, but it still raises the level,
// so that a locked log never hides an alarm from the indicator.
void EvaluateAlarmLevel(const std::vector<TSilos*>& silos, const SeriesSettings& series,
                        const NotificationSettings& notify, int& level);

// The relay pulse's choice: the first sensor (silos in order, sensors in
// order, in use) that meets a kind whose relay flag is on - kind 8, else the
// first of 3, 4, 5, 6, 7, 9, 2; the set-point kinds test only v > "CheckTn"
// here (a set-point of 0 matches every value above 0). None when no relay
// flag is on or no sensor matches.
struct RelayChoice {
    int Kind = 0;
    std::string Text;  // the relay text
};
std::optional<RelayChoice> ChooseRelay(const std::vector<TSilos*>& silos, const SeriesSettings& series,
                                       const NotificationSettings& notify);

// The relay test of a set-point kind (5..7) is v > set-point, without the
// alarm's test that the set-point is in use (above 0): a set-point of 0 (or
// below) never raises its alarm, yet with its relay flag on the relay matches
// every sensor above 0 °C and so switches on at nearly every poll. True for
// such a kind; false for every other kind and set-point.
bool RelayNeverQuiet(int kind, const SeriesSettings& series);
// The kinds whose relay flag is on and that can never be quiet, in kind order
// (the notification dialog warns with them; a poll that pulsed for one says so).
std::vector<int> NeverQuietRelayKinds(const NotificationSettings& notify, const SeriesSettings& series);
// The warning for such a kind, e.g. "Уставка 1 не задана (0), а реле по ней
// включено: реле будет включаться при каждом опросе".
std::string NeverQuietRelayWarning(int kind, const SeriesSettings& series);

// Why kind 1 ("Нет ответа от коммутатора КР5") was raised. The kind is one
// setting for the operator, but its causes need different hands: a unit's
// wiring, the cable to the line, the port, or the procedure's text.
enum class TPollFailure {
    UnitNotSwitched,   // the commutator did not switch a local unit on or off
    LineLost,          // the line went away during the poll
    PortNotOpened,     // the port did not open
    ProcedureRefused,  // the calculation procedure was refused: nothing was asked
    PollError,         // another error ended the poll
};
// The cause as the alarm log and the summary name it, e.g. "Потеряна связь".
const char* PollFailureName(TPollFailure cause);
// The alarm-log line of kind 1: "<cause> - <what failed>".
std::string PollFailureLine(TPollFailure cause, const std::string& what);

// One entry of the summary: a sensor meeting a kind, or (kind 1) a unit that
// was not switched or the error that ended the poll.
struct TAlarmHit {
    int Unit = -1;          // the unit's Addr, 0-based; -1 for the whole poll
    int Silos = -1;         // the suspension's No, 0-based; -1 for kind 1
    int Sensor = -1;        // the sensor's No, 0-based; -1 for kind 1
    std::string SilosName;  // display name; empty for kind 1
    double Value = 0;       // the sensor's current value
    std::string Text;       // kind 1: what failed
    TPollFailure Cause = TPollFailure::PollError;  // kind 1 only
};

// Everything a poll found, kept as plain values so that it outlives the plant.
struct TAlarmSummary {
    // Index kind - 1; sensors in poll order.
    std::array<std::vector<TAlarmHit>, kNotificationKindCount> Hits;
    int AlarmLevel = 0;                     // highest level raised: 0..2
    int IndicatorState = indicator::kNone;  // last state shown; 3 when nothing was evaluated
    // The poll had no silo with anything to ask: no alarm found means nothing.
    bool NothingToPoll = false;

    const std::vector<TAlarmHit>& Of(int kind) const;
    bool Occurred(int kind) const { return !Of(kind).empty(); }
    // Any kind-1 event, or nothing to poll: the poll did not do its work, and
    // a headless caller reports failure.
    bool PollFailed() const { return NothingToPoll || Occurred(notify::kNoCommutator); }
};

// The red line of a poll with no silo to poll: "Нет силосов для опроса", with
// the reason when silos were given but none has a sensor set up.
std::string NothingToPollLine(bool silosGiven);

// Every sensor in use of the silos (in order) under every kind 2..9 it meets,
// watched or not; kind 1 and the levels are left to the caller.
TAlarmSummary SummariseAlarms(const std::vector<TSilos*>& silos, const SeriesSettings& series);

// The summary as lines for people: first the line of a poll with nothing to
// poll, then per kind that occurred, a header "<kind>. <caption>: <count>"
// with " (уровень N)" or " (не контролируется)", then one line per entry,
// indented: "<name> (<unit>:<suspension>) ТИТ №<No> val=<v>" (unit and
// suspension 1-based) or the kind-1 line with its cause. One line
// "Нарушений нет" when there was something to poll and no kind occurred.
std::vector<std::string> AlarmSummaryLines(const TAlarmSummary& summary, const NotificationSettings& notify,
                                           const Notation& notation = ProgramNotation());

}  // namespace silotherm
