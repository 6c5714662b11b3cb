// The measuring hardware of the elevator: local units, their suspensions and
// sensors. One per process; rebuilt as a whole when the plant counts change.
//
// Objects never move once built, so a poll or a view may hold pointers to them
// for as long as this configuration lives. Nothing here is locked: the
// polling thread writes readings, points and flags while the main thread keeps
// the structure unchanged and reads the series through their views
// (pointseries.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "plant/mb.h"

namespace silotherm {

// The largest plant there is: what one commutator switches, what one unit
// addresses and what one suspension carries. Files that name more than this
// (beyond a plant configured larger still) are refused, not read.
inline constexpr int kMaxPlantUnits = 256;
inline constexpr int kMaxPlantSilosPerUnit = 72;
inline constexpr int kMaxPlantSensorsPerSilos = 12;

struct TKeptDataElements;

class THardConfig {
public:
    // unitCount units, each with silosPerUnit suspensions of sensorsPerSilos
    // sensors; a negative count is taken as 0.
    THardConfig(int unitCount, int silosPerUnit, int sensorsPerSilos);
    THardConfig(const THardConfig&) = delete;
    THardConfig& operator=(const THardConfig&) = delete;

    // The outside-air sensor; -1 = none.
    int AirUnit = -1;
    int AirSilos = -1;
    int AirSensor = -1;
    // Kept only to be written back to the settings ("Период").
    int Period = 2400;
    // What the data file held beyond this plant (datafile.h), written back
    // by every save of the data file. Set by the main thread when a data
    // file is loaded and never changed in place, so a save on another thread
    // may read it through its own copy of the pointer.
    std::shared_ptr<const TKeptDataElements> KeptData;

    const std::vector<std::unique_ptr<TMB>>& Units() const { return units_; }
    int UnitCount() const { return static_cast<int>(units_.size()); }
    // Suspensions of the first unit; 0 without units.
    int SilosPerUnit() const;
    // Sensors of the first suspension of the first unit; 0 without one.
    int SensorsPerSilos() const;

    // None for any index outside 0..count-1 (-1 and 65536 included).
    TMB* UnitAt(int64_t index) const;
    // Index of the unit with that Addr, or -1.
    int FindUnit(int64_t addr) const;
    // None when any of the three air indices is out of range.
    TTIT* AirSensorObj() const;

    // True while a poll holds a TPollActivity on this configuration. The
    // operations that remove or reorder points (delete, clear, load, a new
    // averaging period) refuse to run then: the poll is the series' writer.
    bool PollActive() const { return activePolls_.load(std::memory_order_acquire) > 0; }
    // Throws EPollRunning when a poll is active.
    void RequireNoPoll() const;

private:
    friend class TPollActivity;
    std::vector<std::unique_ptr<TMB>> units_;
    std::atomic<int> activePolls_{0};
};

// "Сначала нужно остановить опрос": an operation that needs the series to
// itself was asked for while a poll writes them.
class EPollRunning : public Exception {
public:
    EPollRunning();
};

// Held by the poll framework for a poll's whole life: taken on the main
// thread before the polling thread starts and released after it has been
// joined, so that the main thread never reorganises a series the poll writes.
class TPollActivity {
public:
    explicit TPollActivity(THardConfig& config);
    ~TPollActivity();
    TPollActivity(const TPollActivity&) = delete;
    TPollActivity& operator=(const TPollActivity&) = delete;

private:
    THardConfig& config_;
};

}  // namespace silotherm
