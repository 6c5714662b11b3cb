// What the web view and the API show: the board as the window shows it after
// a poll, copied on the thread that owns the plant, published whole.
//
// Threads. The owner of the plant (the service's main thread, or the
// window's) builds a snapshot when a poll has ended, at the start and after
// the settings are read again, and publishes it in a SnapshotStore. Request
// threads take the current snapshot and read it: names, layout, values and
// the alarm summary are copies and never change. For series they read the
// sensors' measurement series through their lock-free views; `plant` keeps
// the sensors alive for as long as a request holds the snapshot, even when
// the owner has since built a new plant.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/seriessettings.h"

namespace silotherm {
class THardConfig;
class TSiloBoard;
class TSilos;
class THistoryIndex;
struct TAlarmSummary;
struct NotificationSettings;
}  // namespace silotherm

namespace silotherm::web {

struct SnapshotSensor {
    double value = -999;      // the last poll's value, -999 for none
    uint32_t colour = 0;      // the board's colour, 0x00BBGGRR
    std::string text;         // the board's text ("" without value, "КЗ", "X", "21,5")
    bool inUse = true;
    bool setUp = true;        // a calibration (Off) is entered
    bool rateAlarm = false;
    double tk = 0, mult = 1, off = 0;
};

struct SnapshotSilo {
    int building = 0;         // index into buildings
    int row = 0, col = 0;
    std::string name;         // as the board names it
    int unit = 0, suspension = 0;  // 1-based, as the operator reads them
    const TSilos* silo = nullptr;  // for the series; alive with `plant`
    std::vector<SnapshotSensor> sensors;
};

struct SnapshotBuilding {
    std::string caption;
    int rows = 0, cols = 0;
    std::vector<int> cells;   // rows * cols indices into silos, -1 for an empty cell
};

struct SnapshotPoll {
    int64_t key = 0;          // the poll's points' unix time
    TDateTime time = 0;
};

struct SiteSnapshot {
    std::shared_ptr<const THardConfig> plant;
    SeriesSettings series;
    std::string site;         // "Элеватор" of the site details, may be empty
    std::vector<SnapshotBuilding> buildings;
    std::vector<SnapshotSilo> silos;  // board order

    bool hasPoll = false;     // the board shows a poll's values
    TDateTime pollTime = 0;
    int alarmLevel = 3;       // 0..2, 3 when nothing was evaluated
    std::vector<std::string> alarmLines;
    std::vector<SnapshotPoll> polls;  // newest first
    int64_t generation = 0;   // grows with every published snapshot
};

// Builds a snapshot of the board as it stands (the owner's thread, no poll
// running). `summary` is the last poll's, or null before the first one;
// `history` the poll history of the board's silos. `plant` must own the
// board's plant.
std::shared_ptr<SiteSnapshot> BuildSnapshot(std::shared_ptr<const THardConfig> plant, const TSiloBoard& board,
                                            const SeriesSettings& series, const NotificationSettings& notify,
                                            const TAlarmSummary* summary, const THistoryIndex& history);

// What the window does after reading the data file and after each poll: the
// history of the board's silos rebuilt and its newest poll shown on every
// sensor. Owner's thread, no poll running.
void ShowNewestPoll(THardConfig& plant, const TSiloBoard& board, const SeriesSettings& series,
                    THistoryIndex& history);

// The colour the board gives a value of a sensor in use and set up, without
// the flags of a live poll (the poll history's boards).
uint32_t ValueColour(double value, const SeriesSettings& settings);

// A value's text as a cell shows it: without the blanks that pad it to width.
std::string CellText(std::string text);

// The current snapshot for any thread. Publish from the owner's thread.
class SnapshotStore {
public:
    void Publish(std::shared_ptr<SiteSnapshot> snapshot);
    std::shared_ptr<const SiteSnapshot> Current() const;
    int64_t Generation() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SiteSnapshot> current_;
    int64_t generation_ = 0;
};

}  // namespace silotherm::web
