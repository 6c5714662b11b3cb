// One stored measurement of a sensor. Kept as a flat 24-byte value so that a
// sensor's series is one contiguous vector: a year of hourly polls for a full
// plant stays in memory without an allocation per point.
#pragma once

#include <cstdint>

#include "common/datetime.h"

namespace silotherm {

// The value of a sensor with no reading (or not in use).
inline constexpr double kNoValue = -999.0;

class TTITPoint {
public:
    TTITPoint() = default;
    TTITPoint(TDateTime time, double value) : Value(value) { SetTime(time); }

    // Local wall-clock moment, days since 30.12.1899.
    TDateTime Time() const { return time_; }
    // The same moment in whole local seconds since 1970-01-01 00:00.
    int64_t UnixTime() const { return unixTime_; }

    // The two forms of the time are only ever changed together, so readers may
    // use whichever suits them and always see the same instant.
    void SetTime(TDateTime time) {
        time_ = time;
        unixTime_ = DateTimeToUnix(time);
    }
    // For readers that only have the seconds (a stored date-time text that
    // did not parse).
    void SetUnixTime(int64_t seconds) {
        unixTime_ = seconds;
        time_ = UnixToDateTime(seconds);
    }

    double Value = kNoValue;  // degrees Celsius

private:
    int64_t unixTime_ = DateTimeToUnix(0.0);
    TDateTime time_ = 0.0;
};

static_assert(sizeof(TTITPoint) == 24, "a point must stay a flat 24-byte value");

}  // namespace silotherm
