/*
 * Converts between the series' local TDateTime values and UTC milliseconds for the chart through a
 * sorted table of offset segments. Prepare rebuilds the table from the system time zone's
 * transitions around a span, and ToMs and FromMs binary-search it. The constructor prepares for
 * the present moment, so conversions work before the first Prepare call.
 */
#include "views/chartclock.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace silotherm {

namespace {

constexpr double kMsPerDay = 86400000.0;

// TDateTime counts days; moving day zero to the epoch gives the wall-clock time counted as if it
// were UTC.
double LocalMs(TDateTime t) { return (t - kUnixDateDelta) * kMsPerDay; }

QDateTime UtcAt(double ms) {
    constexpr double kLimit = 8.0e15;  // far beyond any calendar date the series allow
    // The clamp keeps the cast to qint64 in range for any double.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::clamp(ms, -kLimit, kLimit)), QTimeZone::utc());
}

}  // namespace

TChartClock::TChartClock() { Prepare(Now(), Now()); }

void TChartClock::Prepare(TDateTime from, TDateTime to) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const double lo = LocalMs(std::min(from, to)) - 2 * kMsPerDay;
    const double hi = LocalMs(std::max(from, to)) + 2 * kMsPerDay;
    const QDateTime start = UtcAt(lo);
    segments_.clear();
    const double first = 1000.0 * zone.offsetFromUtc(start);
    // The first segment reaches back to -infinity with the offset in force at the window's start,
    // so every lookup finds a segment.
    segments_.push_back({-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), first});
    if (zone.hasTransitions())
        for (const QTimeZone::OffsetData& t : zone.transitions(start, UtcAt(hi))) {
            const double at = static_cast<double>(t.atUtc.toMSecsSinceEpoch());
            const double offset = 1000.0 * t.offsetFromUtc;
            // A transition that leaves the total offset unchanged adds no segment.
            if (offset == segments_.back().offsetMs) continue;
            segments_.push_back({at, at + offset, offset});
        }
}

double TChartClock::ToMs(TDateTime t) const {
    const double local = LocalMs(t);
    // The last offset that had started by this local time; in a repeated hour
    // the earlier one still holds while its UTC time lies before the change.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), local,
                               [](double l, const Segment& s) { return l < s.localFromMs; });
    size_t k = static_cast<size_t>(it - segments_.begin()) - 1;
    // Example: the offset drops from +3h to +2h at 01:00 UTC, so the new segment starts at local
    // 03:00. For local 03:30, subtracting the earlier +3h gives 00:30 UTC, which is before the
    // change, so the earlier segment wins and the first 03:30 is used.
    if (k > 0 && local - segments_[k - 1].offsetMs < segments_[k].fromMs) --k;
    return std::round(local - segments_[k].offsetMs);
}

TDateTime TChartClock::FromMs(double ms) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), ms,
                               [](double u, const Segment& s) { return u < s.fromMs; });
    // No value compares below -infinity, so upper_bound never returns begin and it - 1 is always a
    // segment.
    const Segment& s = *(it - 1);
    return (ms + s.offsetMs) / kMsPerDay + kUnixDateDelta;
}

}  // namespace silotherm
