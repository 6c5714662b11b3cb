/*
 * Implements a sensor's path from readings to stored series. Replies or archive values go into
 * readings_, and their RobustMean is published through the atomic current_. StorePoint turns that
 * value into a time-ordered point in points_ and keeps averaged_, which holds fixed-minute windows
 * over the points, in step. A point at or after the last is appended and folded into the open
 * window's running sums. An earlier, moved or removed point rebuilds the averaged series from the
 * affected window on. Removal and reload first check through the owning configuration that no poll
 * runs, and ChangeSpeed reads five daily points to drive SpeedAlarm.
 */
#include "plant/tit.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "common/formattemp.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "common/notation.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "procedure/psexpress.h"

namespace silotherm {

namespace {

// A point stored within this many days of an existing one replaces it.
constexpr double kSameTime = 0.000001;

// Three decimals in the program's notation, for the rate message and the speed log lines.
std::string Fixed3(double v) { return FormatFixed(v, 3, 0, ProgramNotation()); }

// A window whose every point is -999 keeps -999 instead of dividing by zero.
double WindowValue(double sum, int64_t valued) {
    return valued > 0 ? sum / static_cast<double>(valued) : kNoValue;
}

}  // namespace

// Works on a copy, so the caller's readings are unchanged. n stays the original count on every
// pass because outliers are set to the mean, not removed. Example: for 10, 10, 10, 40 the first
// pass gives m=17.5 and s=15, so 40 becomes 17.5, and the next pass starts from m=11.875.
double RobustMean(std::span<const double> readings) {
    const size_t n = readings.size();
    if (n == 0) return kNoValue;
    if (n == 1) return readings[0];
    if (n == 2) return (readings[0] + readings[1]) / 2;
    std::vector<double> x(readings.begin(), readings.end());
    double m = 0;
    for (int pass = 0; pass < 5; ++pass) {
        double sum = 0;
        for (double v : x) sum += v;
        m = sum / static_cast<double>(n);
        double sq = 0;
        for (double v : x) sq += (v - m) * (v - m);
        const double s = std::sqrt(sq / static_cast<double>(n - 1));
        // m is this pass's mean, so a break returns it without clipping again.
        if (s < 0.05) break;
        for (double& v : x)
            if (std::fabs(v - m) > s) v = m;
    }
    return m;
}

uint16_t TTIT::ChannelNo() const {
    // Example: suspension No 2 with 8 sensors and sensor 3 give channel 19. Larger sums wrap in
    // the 16-bit cast.
    return static_cast<uint16_t>(Owner->No * Owner->SensorCount() + No);
}

std::string TTIT::SensorTriple() const {
    return std::to_string(Owner->UnitAddr() + 1) + "." + std::to_string(Owner->No + 1) + "." +
           std::to_string(No);
}

const THardConfig* TTIT::Config() const {
    // Walks sensor to silo to unit to configuration, and gives null when the silo or its unit is
    // missing.
    return (Owner && Owner->Owner) ? Owner->Owner->Owner : nullptr;
}

void TTIT::RequireNoPoll() const {
    // Without a configuration nothing is checked, so a detached sensor allows removals at any
    // time.
    if (const THardConfig* config = Config()) config->RequireNoPoll();
}

// ---- readings ----

void TTIT::PublishCurrent() { current_.store(RobustMean(readings_), std::memory_order_relaxed); }

double TTIT::CurrentValue() const {
    // An excluded sensor reports -999 whatever its readings hold.
    return InUse ? current_.load(std::memory_order_relaxed) : kNoValue;
}

void TTIT::ClearReadings() {
    // Publishing right after clearing makes readers see -999 at once instead of the previous
    // poll's value. The pending rate check is dropped too.
    readings_.clear();
    liveSpeedPending_ = false;
    PublishCurrent();
}

void TTIT::AddReading(std::span<const uint8_t> data, TDateTime t, const TProcedure& procedure,
                      const SeriesSettings& settings) {
    // The four 16-bit words need 8 octets. The check comes first, so a short reply changes
    // nothing.
    if (data.size() < 8) throw EShareFT3Exception("нет данных");
    int32_t u[4];
    for (int i = 0; i < 4; ++i)
        u[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    const double r = procedure.Evaluate(u[0], u[1], u[2], u[3]);
    PostMsgLine(SensorTriple() + " : U1=" + std::to_string(u[0]) + " U2=" + std::to_string(u[1]) +
                    " U3=" + std::to_string(u[2]) + " U4=" + std::to_string(u[3]) +
                    " T=" + FormatFixed(r, 3, 5, ProgramNotation()),
                msgcolour::kReading);
    // Example: R=110, Off=100, Mult=2.5 and Tk=0.5 give (110-100)*2.5+0.5 = 25.5.
    readings_.push_back((r - Off) * Mult + Tk);
    PublishCurrent();
    LastTime.store(t == 0 ? Now() : t);
    Stale.store(false);
    // Left pending for StorePoint, which runs EvaluateLiveSpeed only after the point exists.
    liveSpeedPending_ = settings.UseCheckSpeed;
    if (!settings.UseCheckSpeed) SpeedAlarm.store(false);
}

void TTIT::AddArchiveReading(double v, TDateTime t, bool fresh, const SeriesSettings& settings) {
    // -999 is kept for an excluded sensor so each record still adds one reading. CurrentValue
    // hides it anyway.
    readings_.push_back(InUse ? v : kNoValue);
    PublishCurrent();
    LastTime.store(t);
    Stale.store(!(InUse && fresh));
    liveSpeedPending_ = false;
    // ChangeSpeed reads points_ as they stand, so the day of t counts only if a point of that day
    // is already stored.
    SpeedAlarm.store(settings.UseCheckSpeed && std::fabs(ChangeSpeed(t)) > settings.CheckSpeed);
}

// ---- storing ----

void TTIT::StorePoint(TDateTime t, const SeriesSettings& settings) {
    // A period out of range is ignored here instead of thrown as in RecalcAveraged. A valid change
    // rebuilds averaged_ before the new point is folded in.
    if (settings.AveragingPeriod != period_.load(std::memory_order_relaxed) &&
        settings.AveragingPeriod >= 0 && settings.AveragingPeriod <= kMaxAveragingPeriod)
        SetPeriod(settings.AveragingPeriod);

    const TTITPoint point(t, CurrentValue());
    std::optional<TDateTime> previousLast;
    // match is the index of a point within kSameTime of t. Otherwise insertAt is where the new
    // point goes, and n means append.
    int64_t match = -1, insertAt = -1;
    bool exact = false;
    TDateTime matchTime = 0;
    double matchValue = 0;
    std::vector<TTITPoint> tail;
    {
        // Everything needed is read or copied while this view lives. The series is written only
        // after it ends.
        const TPointSeries::View v = points_.Read();
        const int64_t n = v.Count();
        if (n > 0) previousLast = v.Back().Time();
        // First point not earlier than t - kSameTime. It is reused when it is also not later than
        // t + kSameTime. Example: with points at 0.5 and 0.6, t=0.6000005 matches index 1.
        const int64_t i = v.LowerBound(t - kSameTime);
        if (i < n && v[i].Time() <= t + kSameTime) {
            match = i;
            matchTime = v[i].Time();
            matchValue = v[i].Value();
            exact = matchTime == t;
        } else if (n == 0 || t >= v.Back().Time()) {
            insertAt = n;
        } else {
            // Past any equal times, so a new point lands after existing points with the same time.
            insertAt = v.UpperBound(t);
        }
        if (match >= 0 && !exact) {
            // The reused point takes the new time: rebuild from it, keeping
            // the order with neighbours closer than the tolerance.
            v.CopyOut(match, n, tail);
            tail.front() = point;
            // Only the moved point bubbles forward. Example: with points at 0.6 and 0.6000008,
            // t=0.600001 reuses 0.6, and the new point swaps past 0.6000008.
            for (size_t k = 1; k < tail.size() && tail[k].Time() < tail[k - 1].Time(); ++k)
                std::swap(tail[k], tail[k - 1]);
        } else if (insertAt >= 0 && insertAt < n) {
            // The new point first, then every later point, so ReplaceFrom(insertAt) shifts them
            // one place on.
            tail.push_back(point);
            v.CopyOut(insertAt, n, tail);
        }
    }

    if (match >= 0 && exact) {
        // An archive read again brings the same values: nothing to redo.
        if (matchValue != point.Value) {
            // Only the value changes, so averaged windows are redone from the window of t on.
            points_.SetValue(match, point.Value);
            UpdateAveragedFrom(t);
        }
    } else if (match >= 0) {
        points_.ReplaceFrom(match, tail);
        // Redone from the earlier of the old and new times, since the windows of both can change.
        UpdateAveragedFrom(std::min(matchTime, t));
    } else if (insertAt == points_.WriterCount()) {
        points_.Append(point);
        AveragedAppend(point);
    } else {
        points_.ReplaceFrom(insertAt, tail);
        UpdateAveragedFrom(t);
    }

    // Runs after the point is stored so that ChangeSpeed sees today's value. previousLast is the
    // last time before this store.
    if (liveSpeedPending_) {
        liveSpeedPending_ = false;
        EvaluateLiveSpeed(t, previousLast, settings);
    }
}

void TTIT::EvaluateLiveSpeed(TDateTime t, std::optional<TDateTime> previousLast,
                             const SeriesSettings& settings) {
    if (!settings.UseCheckSpeed) return;
    // One check a day: a later poll of the same day clears the flag.
    if (previousLast && std::trunc(*previousLast) == std::trunc(t)) {
        SpeedAlarm.store(false);
        return;
    }
    // Example: CheckSpeed 1.0 and d=-1.2 raise the alarm. Only a raised alarm posts a line.
    const double d = ChangeSpeed(t);
    const bool alarm = std::fabs(d) > settings.CheckSpeed;
    SpeedAlarm.store(alarm);
    if (alarm)
        PostMsgLine("Термоподвеска " + std::to_string(Owner->UnitAddr() + 1) + ":" +
                        std::to_string(Owner->No + 1) + " датчик " + std::to_string(No) +
                        " за период времени с " + FormatDateTime("ddddd", t - 4) + " по " +
                        FormatDateTime("ddddd", t) + " температура изменилась на " + Fixed3(d),
                    msgcolour::kSpeed);
}

// Copies the points after index, and ReplaceFrom(index) then writes them one place earlier,
// dropping the point.
void TTIT::DeletePoint(int64_t index, const SeriesSettings& settings) {
    RequireNoPoll();
    std::vector<TTITPoint> tail;
    TDateTime removed = 0;
    {
        const TPointSeries::View v = points_.Read();
        if (index < 0 || index >= v.Count()) return;
        removed = v[index].Time();
        v.CopyOut(index + 1, v.Count(), tail);
    }
    points_.ReplaceFrom(index, tail);
    // A changed period needs a full rebuild with RecalcAveraged's range check. Otherwise only the
    // windows from the removed point's time on are redone.
    if (settings.AveragingPeriod != period_.load(std::memory_order_relaxed))
        RecalcAveraged(settings);
    else
        UpdateAveragedFrom(removed);
}

// Removes the index range [first, end). Example: from=100 and to=200 over UnixTimes 90, 100, 150,
// 200, 210 give first=1, end=4 and return 3.
int64_t TTIT::DeleteUnixRange(int64_t from, int64_t to, const SeriesSettings& settings) {
    RequireNoPoll();
    if (from > to) return 0;
    std::vector<TTITPoint> tail;
    int64_t first = 0, end = 0;
    TDateTime removed = 0;
    {
        const TPointSeries::View v = points_.Read();
        first = v.LowerBoundUnix(from);
        // to + 1 would overflow at INT64_MAX, so that bound is the series' end.
        end = to == INT64_MAX ? v.Count() : v.LowerBoundUnix(to + 1);
        if (first >= end) return 0;
        removed = v[first].Time();
        v.CopyOut(end, v.Count(), tail);
    }
    points_.ReplaceFrom(first, tail);
    if (settings.AveragingPeriod != period_.load(std::memory_order_relaxed))
        RecalcAveraged(settings);
    else
        UpdateAveragedFrom(removed);
    return end - first;
}

void TTIT::ClearSeries() {
    RequireNoPoll();
    // Set before the averaged series empties, as in RebuildAveraged, so readers follow the points
    // when the period is 0.
    averagedIsPoints_.store(period_.load(std::memory_order_relaxed) == 0,
                            std::memory_order_release);
    averaged_.Clear();
    // No open window, so the next append goes through the full UpdateAveragedFrom path.
    openWindow_ = -1;
    points_.Clear();
    readings_.clear();
    liveSpeedPending_ = false;
    PublishCurrent();
}

void TTIT::RecalcAveraged(const SeriesSettings& settings) {
    RequireNoPoll();
    CheckAveragingPeriod(settings.AveragingPeriod);
    SetPeriod(settings.AveragingPeriod);
}

void TTIT::LoadPoints(std::vector<TTITPoint>& points, const SeriesSettings& settings) {
    RequireNoPoll();
    auto earlier = [](const TTITPoint& a, const TTITPoint& b) { return a.Time() < b.Time(); };
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    // A poll's readings do not belong to the loaded series, so they and the published value are
    // reset.
    readings_.clear();
    liveSpeedPending_ = false;
    PublishCurrent();
    points_.Assign(points);
    const int p = settings.AveragingPeriod;
    // A period out of range keeps the previous period instead of throwing.
    if (p >= 0 && p <= kMaxAveragingPeriod) period_.store(p, std::memory_order_relaxed);
    RebuildAveraged();
}

// ---- averaged series ----

void TTIT::SetPeriod(int minutes) {
    period_.store(minutes, std::memory_order_relaxed);
    RebuildAveraged();
}

void TTIT::RebuildAveraged() {
    // Forgetting the open window makes UpdateAveragedFrom recompute from the first point.
    openWindow_ = -1;
    if (period_.load(std::memory_order_relaxed) == 0) {
        // Readers switch to the points first, then the old averaged series
        // empties (a reader still on it sees it empty, never freed).
        averagedIsPoints_.store(true, std::memory_order_release);
        averaged_.Clear();
        return;
    }
    // Built before it is exposed, so a reader that switches away from the points finds a complete
    // averaged series.
    UpdateAveragedFrom(0);
    averagedIsPoints_.store(false, std::memory_order_release);
}

void TTIT::UpdateAveragedFrom(TDateTime changed) {
    const int period = period_.load(std::memory_order_relaxed);
    // With period 0 readers see the points themselves, so there is nothing to build.
    if (period == 0) return;
    std::vector<TTITPoint> out;
    int64_t from = 0;
    {
        const TPointSeries::View pv = points_.Read();
        const int64_t n = pv.Count();
        if (n == 0) {
            openWindow_ = -1;
            out.clear();
        } else {
            // Windows are anchored on the first point's time. When that origin moves, every
            // boundary moves, and the whole series is rebuilt with first=0 and from=0.
            const AveragingWindows win(period, pv[0].Time());
            int64_t first = 0;  // first point to average again
            if (openWindow_ >= 0 && win.OriginMs() == windows_.OriginMs()) {
                // The last window is always recomputed, so that its sums are
                // known again after the change.
                const int64_t w = std::min(win.IndexOf(changed), win.IndexOf(pv.Back().Time()));
                // Binary search for the first point in window w. from is then the averaged point
                // stamped at w's end, so earlier averaged points stay.
                int64_t lo = 0, hi = n;
                while (lo < hi) {
                    const int64_t mid = lo + (hi - lo) / 2;
                    if (win.IndexOf(pv[mid].Time()) < w)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                first = lo;
                from = averaged_.Read().LowerBound(win.EndOf(w));
            }
            windows_ = win;
            int64_t current = -1;
            double sum = 0;
            int64_t valued = 0;
            // One pass that closes a window's sums whenever the window index changes. Example:
            // values 10, -999 and 12 in one window give (10+12)/2 = 11.
            for (int64_t i = first; i < n; ++i) {
                const TStoredPoint& p = pv[i];
                const int64_t w = win.IndexOf(p.Time());
                if (w != current) {
                    if (current >= 0) out.emplace_back(win.EndOf(current), WindowValue(sum, valued));
                    current = w;
                    sum = 0;
                    valued = 0;
                }
                if (p.Value() != kNoValue) {
                    sum += p.Value();
                    ++valued;
                }
            }
            // The last window's sums are kept open so that AveragedAppend can extend it.
            out.emplace_back(win.EndOf(current), WindowValue(sum, valued));
            openWindow_ = current;
            openSum_ = sum;
            openValued_ = valued;
        }
    }
    // Averaged points from `from` on become out. With no points, out is empty and that part is
    // removed.
    averaged_.ReplaceFrom(from, out);
}

void TTIT::AveragedAppend(const TTITPoint& p) {
    if (period_.load(std::memory_order_relaxed) == 0) return;
    // No open window yet, for example after building over an empty series, so the full path runs.
    if (openWindow_ < 0) {
        UpdateAveragedFrom(p.Time());
        return;
    }
    const int64_t w = windows_.IndexOf(p.Time());
    if (w == openWindow_) {
        if (p.Value != kNoValue) {
            openSum_ += p.Value;
            ++openValued_;
        }
        // The open window's averaged point is the last one and is updated in place.
        averaged_.SetValue(averaged_.WriterCount() - 1, WindowValue(openSum_, openValued_));
        return;
    }
    // A point in a new window opens it. The previous window's value is already final.
    openWindow_ = w;
    openSum_ = p.Value != kNoValue ? p.Value : 0;
    openValued_ = p.Value != kNoValue ? 1 : 0;
    averaged_.Append(TTITPoint(windows_.EndOf(w), WindowValue(openSum_, openValued_)));
}

void TTIT::ReclaimRetired() {
    points_.Reclaim();
    averaged_.Reclaim();
}

// ---- rate of change ----

double TTIT::ChangeSpeed(TDateTime t) const {
    TTITPoint found[5];
    int k = 0;
    {
        const TPointSeries::View v = points_.Read();
        if (v.Empty()) return 0;
        // Days are the whole part of TDateTime, and target walks t-4 up to t. Example: t=45000.7
        // needs one usable point on each day from 44996 to 45000.
        double target = std::trunc(t - 4);
        for (int64_t i = v.LowerBound(target); i < v.Count() && k < 5; ++i) {
            const double day = std::trunc(v[i].Time());
            if (day > target) break;  // a day without a usable point
            const double value = v[i].Value();
            // A point outside the limits is passed over, and a later point of the same day may
            // still count.
            if (day == target && value > kShortLimit && value < kBreakLimit) {
                found[k++] = v[i].Point();
                target += 1;
            }
        }
    }
    // Fewer than five days give 0 and write no log.
    if (k < 5) return 0;
    double sum = 0;
    std::vector<std::string> lines;
    lines.push_back("Термоподвеска " + std::to_string(Owner->UnitAddr() + 1) + ":" +
                    std::to_string(Owner->No + 1) + " датчик " + std::to_string(No) +
                    " за период времени с " + FormatDateTime("ddddd", t - 4) + " по " +
                    FormatDateTime("ddddd", t));
    for (int j = 0; j < 5; ++j) {
        std::string line = FormatDateTime("dd.mm.yy hh:nn:ss.zzz", found[j].Time()) + " " +
                           std::to_string(j) + " - " + Fixed3(found[j].Value);
        if (j > 0) {
            const double dlt = found[j].Value - found[j - 1].Value;
            sum += dlt;
            line += " dlt = " + Fixed3(dlt);
        }
        lines.push_back(std::move(line));
    }
    // The four differences telescope to (last - first) / 4. Example: 20.0 and then 22.0 four days
    // later give 0.5.
    const double d = sum / 4;
    lines.push_back("Полученная дельта = " + Fixed3(d));
    // A std::exception from the log is posted, and the rate is still returned.
    try {
        for (const auto& line : lines) WriteLog("speed", line);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    return d;
}

// ---- display ----

bool TTIT::IsOverMaxT(const SeriesSettings& settings) const {
    const double v = CurrentValue();
    return settings.MaxT < v && v < kBreakLimit;
}

bool TTIT::IsStaleNormal() const {
    const double v = CurrentValue();
    return Stale.load() && v >= kShortLimit && v <= kBreakLimit;
}

// Checked in order: excluded, not set up, stale but in range, no value, short, break. Later
// thresholds overwrite earlier ones, then MaxT, and a speed alarm overrides all. Example:
// CheckT1=30, CheckT2=40 and v=45 give ColorCheckT2.
uint32_t TTIT::StateColor(const SeriesSettings& s) const {
    if (!InUse) return statecolour::kNotInUse;
    if (Off == 0) return statecolour::kNotSetUp;
    const double v = CurrentValue();
    if (Stale.load() && v >= kShortLimit && v <= kBreakLimit) return statecolour::kStale;
    // Tested before the short limit because -999 is also below -36.
    if (v == kNoValue) return statecolour::kNoValue;
    if (v < kShortLimit) return s.ColorKz;
    if (v > kBreakLimit) return s.ColorX;
    uint32_t c = statecolour::kNormal;
    if (s.CheckT1 > 0 && v > s.CheckT1) c = s.ColorCheckT1;
    if (s.CheckT2 > 0 && v > s.CheckT2) c = s.ColorCheckT2;
    if (s.CheckT3 > 0 && v > s.CheckT3) c = s.ColorCheckT3;
    if (s.MaxT < v && v < kBreakLimit) c = s.ColorMaxT;
    if (SpeedAlarm.load()) c = s.ColorSpeed;
    return c;
}

std::string TTIT::ValueText(const SeriesSettings& s) const {
    const double v = CurrentValue();
    // -999 is caught here before the short-circuit test it would also meet.
    if (!InUse || v == kNoValue) return {};
    if (v < kShortLimit) return s.KzText;
    if (v > kBreakLimit) return s.BreakText;
    return FormatTemp(s.TempDigits, v);
}

std::optional<TTITPoint> TTIT::PointAt(int64_t index) const {
    // The bounds check and the read use the same view.
    const TPointSeries::View v = Points().Read();
    if (index < 0 || index >= v.Count()) return std::nullopt;
    return v[index].Point();
}

std::optional<TTITPoint> TTIT::AveragedAt(int64_t index) const {
    const TPointSeries::View v = Averaged().Read();
    if (index < 0 || index >= v.Count()) return std::nullopt;
    return v[index].Point();
}

}  // namespace silotherm
