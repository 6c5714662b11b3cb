// A temperature sensor (ТД) of a thermal suspension: its corrections, the
// state flags of the last poll and its measurement series.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/titpoint.h"

namespace silotherm {

class TSilos;

class TTIT {
public:
    TTIT(TSilos* owner, int no) : Owner(owner), No(no) {}
    TTIT(const TTIT&) = delete;
    TTIT& operator=(const TTIT&) = delete;

    TSilos* const Owner;  // not owned
    const int No;         // 0-based; equals the index in the suspension

    // Temperature = (R - Off) * Mult + Tk.
    double Tk = 0.0;    // additive correction, degrees
    double Mult = 1.0;  // degrees per ohm
    double Off = 0.0;   // resistance at 0 degrees; 0 = the sensor is not set up
    bool InUse = true;  // false when the operator excluded the sensor

    // Written by the polling thread while views read them: atomic so that a
    // view never sees a torn or stale-cached value.
    std::atomic<bool> SpeedAlarm{false};
    std::atomic<bool> Stale{false};
    std::atomic<TDateTime> LastTime{0.0};

    // Sensor address on the line once its local unit is switched on:
    // suspension No * sensors per suspension + sensor No, in 16 bits.
    uint16_t ChannelNo() const;
    // "unit.suspension.sensor" as reading log lines name the sensor: unit and
    // suspension 1-based, sensor 0-based.
    std::string SensorTriple() const;

    const std::vector<double>& Readings() const { return readings_; }

    // The series, ascending by time.
    const std::vector<TTITPoint>& Points() const { return points_; }
    int PointCount() const { return static_cast<int>(points_.size()); }
    const TTITPoint* PointAt(int64_t index) const;
    TTITPoint* PointAt(int64_t index);

    const std::vector<TTITPoint>& Averaged() const { return averaged_; }
    int AveragedCount() const { return static_cast<int>(averaged_.size()); }
    const TTITPoint* AveragedAt(int64_t index) const;

    // Loaders know how many points follow; reserving keeps the series at one
    // allocation.
    void ReservePoints(size_t count) { points_.reserve(count); }
    // Appends at the end; the caller keeps the series in time order.
    TTITPoint& AppendPoint(TDateTime time, double value);

private:
    std::vector<double> readings_;
    std::vector<TTITPoint> points_;
    std::vector<TTITPoint> averaged_;
};

}  // namespace silotherm
