// The measuring hardware of the elevator: local units, their suspensions and
// sensors. One per process; rebuilt as a whole when the plant counts change.
//
// Objects never move once built, so a poll or a view may hold pointers to them
// for as long as this configuration lives. Nothing here is locked: the
// polling thread writes readings, points and flags while the main thread keeps
// the structure unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plant/mb.h"

namespace silotherm {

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

private:
    std::vector<std::unique_ptr<TMB>> units_;
};

}  // namespace silotherm
