// A year of hourly polls of the default plant (12 units x 12 suspensions x 6
// sensors x 8,760 points = 7.57 M points), built in memory for the
// benchmarks of the views: values as polls give them, with now and then a
// missing value, a short circuit or a break.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "common/datetime.h"
#include "plant/hardconfig.h"

namespace yearplant {

inline constexpr int kUnits = 12, kSilosPerUnit = 12, kSensorsPerSilos = 6;
inline constexpr int kHours = 8760;
inline constexpr int64_t kPoints = int64_t{kUnits} * kSilosPerUnit * kSensorsPerSilos * kHours;

inline silotherm::TDateTime Start() { return silotherm::EncodeDate(2025, 1, 1); }

inline double Value(int unit, int silo, int sensor, int h) {
    const int k = (h * 7 + sensor * 13 + silo * 5 + unit) % 1000;
    if (k == 0) return -999;
    if (k == 1) return -40.5;
    if (k == 2) return 75.2;
    return 12 + 0.01 * ((h * 37 + sensor * 101 + silo * 11 + unit * 3) % 1500);
}

// `ownSeconds`: each silo polls `silo index` seconds after the hour, so that
// no two silos share a poll (the archive read-out of a data-collection
// controller can give that); otherwise every sensor is in every poll.
inline std::unique_ptr<silotherm::THardConfig> Build(bool ownSeconds = false) {
    using namespace silotherm;
    auto plant = std::make_unique<THardConfig>(kUnits, kSilosPerUnit, kSensorsPerSilos);
    const SeriesSettings settings;
    std::vector<TTITPoint> points;
    for (int u = 0; u < kUnits; ++u)
        for (int s = 0; s < kSilosPerUnit; ++s) {
            const double offset = ownSeconds ? (u * kSilosPerUnit + s) / 86400.0 : 0;
            for (int k = 0; k < kSensorsPerSilos; ++k) {
                TTIT& tit = *plant->UnitAt(u)->SilosAt(s)->SensorAt(k);
                tit.Off = 100;
                points.clear();
                for (int h = 0; h < kHours; ++h) points.emplace_back(Start() + h / 24.0 + offset, Value(u, s, k, h));
                tit.LoadPoints(points, settings);
            }
        }
    return plant;
}

inline std::vector<silotherm::TSilos*> AllSilos(const silotherm::THardConfig& plant) {
    std::vector<silotherm::TSilos*> out;
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos()) out.push_back(s.get());
    return out;
}

}  // namespace yearplant
