// What the temperature graph draws, without the window: a sensor's points cut
// down to what a plot's pixel columns can show, the step form of a line, the
// temperature axis' range and step, and the cursor read-out.
//
// A year of hourly polls is 8,760 points a sensor, several per pixel column
// of any screen. For each column the lowest and the highest point are kept,
// in time order: every peak and trough survives, and what the line does
// between them inside one column is narrower than a pixel. Where points lie
// closer than a pixel, a step's corner is left out for the same reason. The
// printer gets every point and every corner instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "plant/pointseries.h"

namespace silotherm {

struct TChartPoint {
    TDateTime X = 0;  // the point's time
    double Y = 0;     // its value, -999 included
};

// The points of `v` from `from` to `to` (both included), appended to `out`:
// with columns > 0 at most two per column of a plot `columns` pixels wide
// (the lowest and the highest, in time order; one when they are the same
// point); with columns <= 0 all of them. The last point before `from` and the first after
// `to` are added too, so that a line runs on to the plot's edges. One pass
// over the points in range, after a binary search for its start.
void DecimateForScreen(const TPointSeries::View& v, TDateTime from, TDateTime to, int columns,
                       std::vector<TChartPoint>& out);

// The step form of a line whose value holds until the next measurement:
// before every point but the first, a corner at its time with the previous
// value, unless the point lies no more than `minGap` after the previous one
// (a pixel's width on the screen: the corner would not show). Appended to
// `out`.
void AppendStepLine(std::span<const TChartPoint> points, std::vector<TChartPoint>& out, double minGap = 0);

// The range an automatic temperature axis shows for values from lo to hi:
// whole degrees around them, at least one degree wide.
std::pair<double, double> AutoTemperatureRange(double lo, double hi);

// The step between the temperature axis' labels: 1 degree, or the smallest of
// 2, 5, 10, 20, 50, ... at which labels `labelPixels` tall fit along
// `axisPixels` for a range `range` degrees wide.
double TemperatureTickStep(double range, double axisPixels, double labelPixels);

// The read-out under the graph for the time and temperature under the mouse:
// "время: <short date> <long time>; значение: <value>°C ", the value five
// characters wide with the display precision modulo 4 decimals (one in the
// half-degree mode).
std::string CursorReadout(TDateTime t, double value, int tempDigits);

}  // namespace silotherm
