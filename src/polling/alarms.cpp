/*
 * Tests the alarm kinds on sensors' current values with one shared condition, Holds, used three
 * ways: EvaluateAlarmLevel raises the indicator level and logs, ChooseRelay picks the first sensor
 * for the relay pulse, and SummariseAlarms lists every hit for the text AlarmSummaryLines builds.
 * The alarm walk and the summary test a set-point kind only when its set-point is above 0, while
 * the relay choice does not; RelayNeverQuiet and its warning report that gap. Kind 1 is never
 * tested here: its hits come from the poll and only get their text here.
 */
#include "polling/alarms.h"

#include <exception>

#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm {

namespace {

// The kinds after 8 in the order the walk and the relay test them.
constexpr int kWalkOrder[] = {notify::kMaxT,    notify::kSpeed,   notify::kCheckT1, notify::kCheckT2,
                              notify::kCheckT3, notify::kShort,   notify::kNoLocalUnit};

// Gives 0 for any kind that is not a set-point kind.
int SetPoint(int kind, const SeriesSettings& s) {
    switch (kind) {
        case notify::kCheckT1: return s.CheckT1;
        case notify::kCheckT2: return s.CheckT2;
        case notify::kCheckT3: return s.CheckT3;
        default: return 0;
    }
}

// The condition of kind 2..9 on v; the set-point kinds with or without the
// test that the set-point is in use (above 0).
bool Holds(int kind, double v, bool speedAlarm, const SeriesSettings& s, bool setPointInUseTest) {
    switch (kind) {
        case notify::kNoLocalUnit: return v == kNoValue;
        // Values not below the break limit never count as over the maximum temperature; kind 8
        // takes those above it.
        case notify::kMaxT: return s.MaxT < v && v < kBreakLimit;
        case notify::kSpeed: return speedAlarm;
        case notify::kCheckT1:
        case notify::kCheckT2:
        case notify::kCheckT3: {
            const int t = SetPoint(kind, s);
            // Example: CheckT1 0 and v 5 give false with the in-use test, since 0 is not above 0,
            // but true without it, since 5 > 0.
            return (!setPointInUseTest || t > 0) && v > t;
        }
        case notify::kBreak: return v > kBreakLimit;
        // The no-value marker is left out so that a missing reading never counts as a short
        // circuit.
        case notify::kShort: return v != kNoValue && v < kShortLimit;
        default: return false;
    }
}

// "<name> ТИТ №<No> val=<v>"
std::string Subject(const TTIT& sensor, double v) {
    return sensor.Owner->DisplayName() + " ТИТ №" + std::to_string(sensor.No) +
           " val=" + FormatFixed(v, 3, 0, ProgramNotation());
}

}  // namespace

bool AlarmKindHolds(int kind, const TTIT& sensor, const SeriesSettings& series) {
    return Holds(kind, sensor.CurrentValue(), sensor.SpeedAlarm.load(), series, true);
}

std::string AlarmLogLine(int kind, const TTIT& sensor, const SeriesSettings& s) {
    const double v = sensor.CurrentValue();
    switch (kind) {
        case notify::kNoLocalUnit: return "Нет ответа от местного блока Л4-17Н";
        case notify::kMaxT: return "Превышение макс. Т - " + Subject(sensor, v) + " > " + std::to_string(s.MaxT);
        case notify::kSpeed: return "Скорость изменения - " + Subject(sensor, v) + " смотри speed.log";
        case notify::kCheckT1:
        case notify::kCheckT2:
        case notify::kCheckT3:
            // kind - kCheckT1 + 1 turns kinds 5, 6, 7 into set-point numbers 1, 2, 3.
            return "Уставка " + std::to_string(kind - notify::kCheckT1 + 1) + " - " + Subject(sensor, v) +
                   " > " + std::to_string(SetPoint(kind, s));
        case notify::kBreak:
            // The limits are printed as whole numbers.
            return "Обрыв линии - " + Subject(sensor, v) + " > " + std::to_string(static_cast<int>(kBreakLimit));
        case notify::kShort:
            return "КЗ. Т - " + Subject(sensor, v) + " < " + std::to_string(static_cast<int>(kShortLimit));
        default: return {};
    }
}

std::string AlarmRelayText(int kind, const TTIT& sensor, const SeriesSettings& series) {
    // Kind 2's log line names no sensor, so the relay text adds the silo name and sensor number.
    if (kind == notify::kNoLocalUnit)
        return "Нет ответа от местного блока Л4-17Н - " + sensor.Owner->DisplayName() + " ТИТ №" +
               std::to_string(sensor.No);
    return AlarmLogLine(kind, sensor, series);
}

std::string RelayTextPrefix(const std::string& relayText) {
    const size_t dash = relayText.find(" -");
    // Example: "Обрыв линии - 1-2 ТИТ №3 ..." gives "Обрыв линии ", keeping the blank before the
    // dash.
    return dash == std::string::npos ? relayText : relayText.substr(0, dash + 1);
}

bool RaiseAlarmLevel(int kind, const NotificationSettings& notify, int& level) {
    // Only a strictly higher level counts, so a kind at the level already reached changes nothing
    // and, in the callers, writes no further log line.
    if (!notify.Watched(kind) || notify.Level(kind) <= level) return false;
    level = notify.Level(kind);
    return true;
}

void EvaluateAlarmLevel(const std::vector<TSilos*>& silos, const SeriesSettings& series,
                        const NotificationSettings& notify, int& level) {
    bool logWritable = true;
    // Logging only on a successful raise means the walk writes at most one line per level step,
    // not one per hit.
    auto raise = [&](int kind, const TTIT& sensor) {
        if (!RaiseAlarmLevel(kind, notify, level)) return false;
        if (logWritable) {
            try {
                WriteAlarmLog(AlarmLogLine(kind, sensor, series));
            } catch (const std::exception& e) {
                PostMsgLine(e.what(), msgcolour::kRed);
                logWritable = false;
            }
        }
        return true;
    };
    for (TSilos* silo : silos) {
        // Once the error level is reached nothing can raise it further, so the walk stops early.
        if (level >= indicator::kError) break;
        if (!silo) continue;
        for (const auto& sensor : silo->Sensors()) {
            if (level >= indicator::kError) break;
            if (!sensor->InUse) continue;
            const double v = sensor->CurrentValue();
            const bool speed = sensor->SpeedAlarm.load();
            // Kind 8 is tested first and whether it raised the level is kept, to skip kind 3 for
            // the same sensor.
            const bool brokeLine = Holds(notify::kBreak, v, speed, series, true) && raise(notify::kBreak, *sensor);
            for (int kind : kWalkOrder) {
                if (kind == notify::kMaxT && brokeLine) continue;
                if (Holds(kind, v, speed, series, true)) raise(kind, *sensor);
            }
        }
    }
}

std::optional<RelayChoice> ChooseRelay(const std::vector<TSilos*>& silos, const SeriesSettings& series,
                                       const NotificationSettings& notify) {
    // With no relay flag on, no sensor is looked at.
    if (!notify.AnyRelay()) return std::nullopt;
    for (TSilos* silo : silos) {
        if (!silo) continue;
        for (const auto& sensor : silo->Sensors()) {
            if (!sensor->InUse) continue;
            const double v = sensor->CurrentValue();
            const bool speed = sensor->SpeedAlarm.load();
            // The last argument false drops the in-use test of the set-point kinds, so the relay
            // compares v with the set-point as it stands.
            if (notify.Relay(notify::kBreak) && Holds(notify::kBreak, v, speed, series, false))
                return RelayChoice{notify::kBreak, AlarmRelayText(notify::kBreak, *sensor, series)};
            for (int kind : kWalkOrder)
                if (notify.Relay(kind) && Holds(kind, v, speed, series, false))
                    return RelayChoice{kind, AlarmRelayText(kind, *sensor, series)};
        }
    }
    return std::nullopt;
}

// Only the set-point kinds can match their relay without their alarm; a set-point at or below 0
// makes v > set-point match almost every reading.
bool RelayNeverQuiet(int kind, const SeriesSettings& series) {
    return (kind == notify::kCheckT1 || kind == notify::kCheckT2 || kind == notify::kCheckT3) &&
           SetPoint(kind, series) <= 0;
}

std::vector<int> NeverQuietRelayKinds(const NotificationSettings& notify, const SeriesSettings& series) {
    std::vector<int> kinds;
    for (int kind = 1; kind <= kNotificationKindCount; ++kind)
        if (notify.Relay(kind) && RelayNeverQuiet(kind, series)) kinds.push_back(kind);
    return kinds;
}

std::string NeverQuietRelayWarning(int kind, const SeriesSettings& series) {
    // Expects a set-point kind; the number in parentheses is the set-point value itself.
    return "Уставка " + std::to_string(kind - notify::kCheckT1 + 1) + " не задана (" +
           std::to_string(SetPoint(kind, series)) +
           "), а реле по ней включено: реле будет включаться при каждом опросе";
}

const char* PollFailureName(TPollFailure cause) {
    switch (cause) {
        case TPollFailure::UnitNotSwitched: return "Коммутатор не ответил";
        case TPollFailure::LineLost: return "Потеряна связь";
        case TPollFailure::PortNotOpened: return "Порт не открыт";
        case TPollFailure::ProcedureRefused: return "Процедура расчета температуры не принята";
        // PollError, and any value outside the enumerators, falls to the general text below.
        case TPollFailure::PollError: break;
    }
    return "Опрос прерван ошибкой";
}

std::string PollFailureLine(TPollFailure cause, const std::string& what) {
    return std::string(PollFailureName(cause)) + " - " + what;
}

std::string NothingToPollLine(bool silosGiven) {
    return silosGiven ? "Нет силосов для опроса: в опрашиваемых силосах нет ни одного настроенного датчика"
                      : "Нет силосов для опроса";
}

const std::vector<TAlarmHit>& TAlarmSummary::Of(int kind) const {
    // Kinds out of range get a shared empty list, so Occurred is false for them instead of
    // indexing outside Hits.
    static const std::vector<TAlarmHit> kNone;
    if (kind < 1 || kind > kNotificationKindCount) return kNone;
    return Hits[static_cast<size_t>(kind - 1)];
}

TAlarmSummary SummariseAlarms(const std::vector<TSilos*>& silos, const SeriesSettings& series) {
    TAlarmSummary summary;
    for (TSilos* silo : silos) {
        if (!silo) continue;
        std::string name;  // made once per silo that has a hit
        for (const auto& sensor : silo->Sensors()) {
            if (!sensor->InUse) continue;
            const double v = sensor->CurrentValue();
            const bool speed = sensor->SpeedAlarm.load();
            // Starts at kind 2, since kind-1 hits come from the poll; a sensor is listed under
            // every kind it meets, e.g. a value over both the maximum and set-point 1 appears
            // under kinds 3 and 5.
            for (int kind = notify::kNoLocalUnit; kind <= kNotificationKindCount; ++kind) {
                if (!Holds(kind, v, speed, series, true)) continue;
                // The display name is built at the silo's first hit and reused for its later hits.
                if (name.empty()) name = silo->DisplayName();
                summary.Hits[static_cast<size_t>(kind - 1)].push_back(
                    TAlarmHit{silo->UnitAddr(), silo->No, sensor->No, name, v, {}});
            }
        }
    }
    return summary;
}

std::vector<std::string> AlarmSummaryLines(const TAlarmSummary& summary, const NotificationSettings& notify,
                                           const Notation& notation) {
    std::vector<std::string> lines;
    // The summary keeps no record of whether silos were given, so the short form of the line is
    // used.
    if (summary.NothingToPoll) lines.push_back(NothingToPollLine(false));
    for (int kind = 1; kind <= kNotificationKindCount; ++kind) {
        const auto& hits = summary.Of(kind);
        if (hits.empty()) continue;
        // Example header: "3. <caption>: 2 (уровень 1)" for two hits of a watched kind at level 1.
        lines.push_back(std::to_string(kind) + ". " + NotificationCaption(kind) + ": " +
                        std::to_string(hits.size()) +
                        (notify.Watched(kind) ? " (уровень " + std::to_string(notify.Level(kind)) + ")"
                                              : std::string(" (не контролируется)")));
        for (const TAlarmHit& h : hits) {
            if (h.Sensor < 0) {
                lines.push_back("    " + PollFailureLine(h.Cause, h.Text));
                continue;
            }
            lines.push_back("    " + h.SilosName + " (" + std::to_string(h.Unit + 1) + ":" +
                            std::to_string(h.Silos + 1) + ") ТИТ №" + std::to_string(h.Sensor) +
                            " val=" + FormatFixed(h.Value, 3, 0, notation));
        }
    }
    // Only when NothingToPoll is false and no kind has a hit.
    if (lines.empty()) lines.push_back("Нарушений нет");
    return lines;
}

}  // namespace silotherm
