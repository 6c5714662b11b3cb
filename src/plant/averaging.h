// The averaging windows of a series: with a period of P minutes the first
// window starts at midnight of the first point's day, and windows follow each
// other at whole lengths, both ends belonging to the window. A point exactly
// on a boundary therefore belongs to the window that ends there (the first
// point at midnight to the first window). Times are compared in whole
// milliseconds, so that a point on a boundary is found there however the
// window end was reached.
#pragma once

#include <cstdint>

#include "common/datetime.h"

namespace silotherm {

// Periods from 1440 minutes on cannot be expressed as a time of day.
inline constexpr int kMaxAveragingPeriod = 1439;

// Throws EConvertError for a period outside 0..1439 minutes.
void CheckAveragingPeriod(int minutes);

class AveragingWindows {
public:
    AveragingWindows() = default;
    // Windows of `minutes` (1..1439) for a series whose first point is at
    // firstTime.
    AveragingWindows(int minutes, TDateTime firstTime);

    // 0 for the window that starts at the origin.
    int64_t IndexOf(TDateTime t) const;
    // The time of the averaged point of window w: the window's end.
    TDateTime EndOf(int64_t w) const;
    int64_t OriginMs() const { return originMs_; }

private:
    int64_t originMs_ = 0;
    int64_t lengthMs_ = 1;
};

// Whole milliseconds of a date-time, rounded to the nearest.
int64_t DateTimeToMs(TDateTime t);

}  // namespace silotherm
