/*
 * Copies the board into an immutable SiteSnapshot and hands it to request threads through
 * SnapshotStore. BuildSnapshot walks each building's grid row by row and lists each distinct silo
 * once. Grid cells point at that entry, and the sensor readings, the alarm summary and the
 * flattened poll list are copied beside them. ShowNewestPoll rebuilds the history and shows its
 * newest poll on the plant before a build. Publish stamps a rising generation under the store's
 * mutex, and Current hands out a shared pointer, so a reader keeps its snapshot after the next
 * publish.
 */
#include "server/sitesnapshot.h"

#include <unordered_map>

#include "plant/hardconfig.h"
#include "plant/history.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "polling/alarms.h"

namespace silotherm::web {

// Only the space character is trimmed, at both ends, so "  21,5 " becomes "21,5"; an empty or
// all-blank text gives "".
std::string CellText(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The checks run in order, and a later one overrides an earlier one. A threshold of 0 or less is
// skipped. With CheckT1 = 25, CheckT2 = 30 and v = 28, the result is ColorCheckT1. MaxT overrides
// all three thresholds.
uint32_t ValueColour(double v, const SeriesSettings& s) {
    if (v == -999.0) return statecolour::kNoValue;
    if (v < kShortLimit) return s.ColorKz;
    if (v > kBreakLimit) return s.ColorX;
    uint32_t c = statecolour::kNormal;
    if (s.CheckT1 > 0 && v > s.CheckT1) c = s.ColorCheckT1;
    if (s.CheckT2 > 0 && v > s.CheckT2) c = s.ColorCheckT2;
    if (s.CheckT3 > 0 && v > s.CheckT3) c = s.ColorCheckT3;
    if (s.MaxT < v && v < kBreakLimit) c = s.ColorMaxT;
    return c;
}

std::shared_ptr<SiteSnapshot> BuildSnapshot(std::shared_ptr<const THardConfig> plant, const TSiloBoard& board,
                                            const SeriesSettings& series, const NotificationSettings& notify,
                                            const TAlarmSummary* summary, const THistoryIndex& history) {
    auto snap = std::make_shared<SiteSnapshot>();
    snap->plant = std::move(plant);
    snap->series = series;

    // Board order is buildings, rows, columns; a silo placed twice is shown
    // at both places but listed once, at its first.
    std::vector<const TSilos*> listed;
    // Maps a silo to its index in snap->silos; `listed` and `silos` grow together, so the index is
    // the same in both.
    std::unordered_map<const TSilos*, int> listedAt;
    for (const auto& bin : board.Bins()) {
        SnapshotBuilding b;
        b.caption = bin->Caption;
        b.rows = bin->RowCount();
        b.cols = bin->ColCount();
        // Row-major with -1 for an empty cell: with 4 columns, cell (1, 2) is at index 1 * 4 + 2 =
        // 6.
        b.cells.assign(static_cast<size_t>(b.rows) * b.cols, -1);
        const int buildingIndex = static_cast<int>(snap->buildings.size());
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.cols; ++c) {
                const TSilos* silo = bin->SiloAt(r, c);
                if (!silo) continue;
                // A silo already listed from an earlier cell, even in an earlier building, only
                // gets its index written into this cell.
                const auto found = listedAt.find(silo);
                if (found != listedAt.end()) {
                    b.cells[static_cast<size_t>(r) * b.cols + c] = found->second;
                    continue;
                }
                SnapshotSilo s;
                s.building = buildingIndex;
                s.row = r;
                s.col = c;
                s.name = silo->DisplayName();
                // UnitAddr and No are 0-based; the + 1 gives the numbers the operator reads.
                s.unit = silo->UnitAddr() + 1;
                s.suspension = silo->No + 1;
                s.silo = silo;
                for (const auto& t : silo->Sensors()) {
                    SnapshotSensor sensor;
                    // A sensor out of use gets -999 whatever it last read, so pages treat it as
                    // having no value.
                    sensor.value = t->InUse ? t->CurrentValue() : -999.0;
                    sensor.colour = t->StateColor(series);
                    sensor.text = CellText(t->ValueText(series));
                    sensor.inUse = t->InUse;
                    sensor.setUp = t->Off != 0;
                    sensor.rateAlarm = t->SpeedAlarm.load();
                    sensor.tk = t->Tk;
                    sensor.mult = t->Mult;
                    sensor.off = t->Off;
                    s.sensors.push_back(std::move(sensor));
                }
                b.cells[static_cast<size_t>(r) * b.cols + c] = static_cast<int>(snap->silos.size());
                snap->silos.push_back(std::move(s));
                listedAt.emplace(silo, static_cast<int>(listed.size()));
                listed.push_back(silo);
            }
        snap->buildings.push_back(std::move(b));
    }

    // The shown poll's time: the newest reading of the board's sensors.
    for (const TSilos* silo : listed)
        for (const auto& t : silo->Sensors())
            if (t->LastTime > snap->pollTime) snap->pollTime = t->LastTime;
    // pollTime stays 0 when no sensor of the board has a reading, and then hasPoll is false.
    snap->hasPoll = snap->pollTime != 0;

    // With no summary, alarmLevel keeps its default of 3 and alarmLines stays empty.
    if (summary) {
        snap->alarmLevel = summary->IndicatorState;
        snap->alarmLines = AlarmSummaryLines(*summary, notify);
    }

    snap->polls.reserve(history.TotalPolls());
    // The polls are copied in the order the history gives them, date by date; reserve makes room
    // for all of them at once.
    for (size_t d = 0; d < history.DateCount(); ++d)
        for (size_t r = 0; r < history.PollCount(d); ++r) {
            const THistoryEntry& e = history.Poll(d, r);
            snap->polls.push_back({e.Key, e.Time});
        }
    return snap;
}

void ShowNewestPoll(THardConfig& plant, const TSiloBoard& board, const SeriesSettings& series,
                    THistoryIndex& history) {
    const std::vector<TSilos*> silos = board.BoardSilos();
    history.Rebuild(silos, 0);
    // Nothing is shown when the history has no poll.
    if (const auto newest = history.NewestPoll())
        ShowHistoryPoll(plant, history.Poll(newest->first, newest->second).Key, series);
}

void SnapshotStore::Publish(std::shared_ptr<SiteSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    // The generation is set under the same lock that swaps the pointer, so Current and Generation
    // never disagree; the first snapshot published gets 1.
    snapshot->generation = ++generation_;
    current_ = std::move(snapshot);
}

std::shared_ptr<const SiteSnapshot> SnapshotStore::Current() const {
    std::lock_guard lock(mutex_);
    // The caller's copy of the pointer keeps this snapshot alive after a later Publish replaces
    // it.
    return current_;
}

int64_t SnapshotStore::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

}  // namespace silotherm::web
