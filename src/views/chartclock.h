// The graph's x values: the chart's date-time axis counts milliseconds since
// the epoch and labels them in the workstation's local time, while the
// series hold local wall-clock times. The offsets between the two over a span
// of time are looked up once (from the time zone's transitions), so that
// converting the thousands of points of a redraw is arithmetic.
#pragma once

#include <vector>

#include "common/datetime.h"

namespace silotherm {

class TChartClock {
public:
    TChartClock();
    // Takes the offsets in effect from `from` to `to` (with two days to
    // spare); times outside use the nearest known offset.
    void Prepare(TDateTime from, TDateTime to);

    // Milliseconds since the epoch of the local wall-clock time t. A time the
    // clock skipped (spring forward) uses the offset before the change; a time
    // that happened twice (fall back), the first of the two.
    double ToMs(TDateTime t) const;
    // The local wall-clock time of a chart x value.
    TDateTime FromMs(double ms) const;

private:
    struct Segment {
        double fromMs;      // UTC milliseconds the offset starts at
        double localFromMs; // the same moment on the local clock
        double offsetMs;    // local - UTC
    };
    std::vector<Segment> segments_;  // ascending; the first starts at -infinity
};

}  // namespace silotherm
