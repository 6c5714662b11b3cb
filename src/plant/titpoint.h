// One measurement of a sensor, as a flat 24-byte value. Series keep their
// points in chunks (pointseries.h); this is the form readers copy out and
// writers hand in.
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
    // Both forms of the time as they were stored together.
    static TTITPoint FromStored(TDateTime time, int64_t unixTime, double value) {
        TTITPoint p;
        p.time_ = time;
        p.unixTime_ = unixTime;
        p.Value = value;
        return p;
    }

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
