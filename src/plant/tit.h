// A temperature sensor (ТД) of a thermal suspension: its corrections, the
// readings of the poll in progress, the state flags of the last poll and its
// measurement series with the averaged series.
//
// Threads. The sensor has one writer at a time: the polling thread while a
// poll runs (ClearReadings, AddReading, AddArchiveReading, StorePoint), the
// main thread otherwise. The operations that remove or reorder points
// (DeletePoint, DeleteUnixRange, ClearSeries, RecalcAveraged, LoadPoints) run
// only while no poll runs and throw EPollRunning otherwise. Readers on any
// thread use CurrentValue, the flags, the display helpers and the series'
// views; none of them takes a lock or can see a half-made value. The
// corrections (Tk, Mult, Off, InUse) change only on the main thread while no
// poll runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/averaging.h"
#include "plant/pointseries.h"
#include "plant/seriessettings.h"
#include "plant/titpoint.h"

namespace silotherm {

class TSilos;
class TProcedure;
class THardConfig;

// Values below this are a short circuit ("КЗ"), above kBreakLimit a line
// break ("Обрыв").
inline constexpr double kShortLimit = -36.0;
inline constexpr double kBreakLimit = 70.0;

// Colours of the classes that have no setting, 0x00BBGGRR.
namespace statecolour {
inline constexpr uint32_t kNotInUse = 0x808080;  // gray
inline constexpr uint32_t kNotSetUp = 0xC0C0C0;  // silver
inline constexpr uint32_t kStale = 0;            // black
inline constexpr uint32_t kNoValue = 0x008000;   // green
inline constexpr uint32_t kNormal = 0x00FF00;    // lime
}  // namespace statecolour

// The robust value of readings: none gives -999, one itself, two their mean;
// from three on, passes replace every reading farther than one sample
// standard deviation from the mean by the mean, until the deviation is below
// 0.05 or after the fifth pass; the mean of the last pass.
double RobustMean(std::span<const double> readings);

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
    // The configuration this sensor belongs to (none for a detached sensor).
    const THardConfig* Config() const;

    // ---- readings of the poll in progress (the writing thread) ----

    void ClearReadings();
    // One reply's data: fewer than 8 octets fail with "нет данных"; U1..U4
    // (signed 16-bit, low octet first) go through the procedure; the message
    // line of the reading is posted and (R - Off) * Mult + Tk appended.
    // LastTime = t (now when t is 0), Stale cleared. With the rate check on,
    // the rate flag is evaluated when the point is stored (StorePoint), so
    // that today's value takes part; with it off the flag is cleared here.
    // Errors of the procedure pass through; nothing is changed then.
    void AddReading(std::span<const uint8_t> data, TDateTime t, const TProcedure& procedure,
                    const SeriesSettings& settings);
    // A ready-made value (an archive record, or the shown poll): v when in
    // use, else -999; LastTime = t; Stale = not (InUse and fresh); the rate
    // flag from ChangeSpeed(t) when the check is on, without the same-day
    // exemption and without a message line.
    void AddArchiveReading(double v, TDateTime t, bool fresh, const SeriesSettings& settings);
    // The writing thread only.
    const std::vector<double>& Readings() const { return readings_; }

    // The robust value of the readings; -999 without readings or when not in
    // use. Any thread.
    double CurrentValue() const;

    // ---- the series ----

    // Stores CurrentValue() as the point at t: an existing point within
    // 0.000001 day of t is reused (one point with the later value), otherwise
    // a new point is placed in time order. At or after the last point this
    // appends in constant time and updates the averaged series in place;
    // before it, the series is rebuilt from the insertion on.
    void StorePoint(TDateTime t, const SeriesSettings& settings);
    // Removes point `index` (ignored out of range). No poll.
    void DeletePoint(int64_t index, const SeriesSettings& settings);
    // Removes every point with from <= UnixTime <= to; the count removed. No poll.
    int64_t DeleteUnixRange(int64_t from, int64_t to, const SeriesSettings& settings);
    // Empties the averaged series, the points and the readings. No poll.
    void ClearSeries();
    // Rebuilds the averaged series with settings.AveragingPeriod. A period
    // outside 0..1439 minutes throws EConvertError and leaves the averaged
    // series as it was. No poll.
    void RecalcAveraged(const SeriesSettings& settings);
    // The series becomes `points` (sorted here by time when they are not in
    // order; equal times keep their order), averaged rebuilt. No poll.
    void LoadPoints(std::vector<TTITPoint>& points, const SeriesSettings& settings);

    // The average daily change, °C per day, over the five days ending at the
    // day of t: the first point of each day t-4 .. t whose value lies strictly
    // between -36 and 70; 0 without all five. With five points it writes them
    // to the "speed" log (a failure to write is posted as a red line).
    double ChangeSpeed(TDateTime t) const;

    // ---- display (any thread) ----

    // "Тмах" < value < 70.
    bool IsOverMaxT(const SeriesSettings& settings) const;
    // Stale and -36 <= value <= 70.
    bool IsStaleNormal() const;
    uint32_t StateColor(const SeriesSettings& settings) const;
    // Empty without a value or when not in use; the short-circuit or break
    // text; else the value with the display precision.
    std::string ValueText(const SeriesSettings& settings) const;

    // ---- readers (any thread; take a View for more than one point) ----

    const TPointSeries& Points() const { return points_; }
    // With an averaging period of 0 this is Points() itself, not a copy.
    const TPointSeries& Averaged() const {
        return averagedIsPoints_.load(std::memory_order_acquire) ? points_ : averaged_;
    }
    int64_t PointCount() const { return Points().Read().Count(); }
    std::optional<TTITPoint> PointAt(int64_t index) const;
    int64_t AveragedCount() const { return Averaged().Read().Count(); }
    std::optional<TTITPoint> AveragedAt(int64_t index) const;
    // The averaging period the averaged series was built with.
    int AveragingPeriod() const { return period_.load(std::memory_order_relaxed); }

    // Frees storage retired while readers were looking (the main thread,
    // after a poll has ended).
    void ReclaimRetired();

private:
    void RequireNoPoll() const;
    void PublishCurrent();
    // Rebuilds the averaged series from the window of `changed` on (all of
    // it when the first point's day moved).
    void UpdateAveragedFrom(TDateTime changed);
    void RebuildAveraged();
    // The averaged point for an appended point, in place when it falls into
    // the open window.
    void AveragedAppend(const TTITPoint& p);
    void SetPeriod(int minutes);
    void EvaluateLiveSpeed(TDateTime t, std::optional<TDateTime> previousLast,
                           const SeriesSettings& settings);

    // Writing thread.
    std::vector<double> readings_;
    bool liveSpeedPending_ = false;

    // The robust value of readings_, published for readers.
    std::atomic<double> current_{-999.0};

    TPointSeries points_;
    TPointSeries averaged_;  // used while period_ > 0
    std::atomic<bool> averagedIsPoints_{true};

    // The averaged series' period (written by the writing thread, read by
    // any), then its windows and the open (last) window's sums (writing
    // thread).
    std::atomic<int> period_{0};
    AveragingWindows windows_;
    int64_t openWindow_ = -1;  // -1: no averaged point yet
    double openSum_ = 0;       // of the values other than -999
    int64_t openValued_ = 0;
};

}  // namespace silotherm
