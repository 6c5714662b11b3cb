// The warming forecast of a silo: how fast its hottest spot warms, and in how
// many days it reaches the maximum temperature ("Тмах") at that rate.
//
// The rate is the Theil-Sen slope (the median of the slopes between every
// two days) over the silo's daily maxima of the last ForecastSettings::Days
// days: a day's maximum is the highest normal value (-36..70) any of its
// sensors in use stored that day. A single hot reading or a noisy day moves a
// median little, where a least-squares line would follow it. At least three
// days with values are needed.
//
// Cost: per silo, the points of the window's days (found by binary search)
// and n(n-1)/2 slopes for n <= 60 days; never a walk over the whole history.
//
// Threads: any thread that may read the series (the window computes it on the
// main thread for the silo it shows and after a poll).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "settings/healthsettings.h"

namespace silotherm {

class TSilos;

inline constexpr int kMinForecastDays = 3;
// Message lines of a forecast warning: orange (0x00BBGGRR).
inline constexpr uint32_t kForecastLineColour = 0x0080FF;

// The Theil-Sen slope of the points (x ascending or not): the median of
// (y_j - y_i) / (x_j - x_i) over the pairs with different x. None with fewer
// than two different x.
std::optional<double> TheilSenSlope(const std::vector<std::pair<double, double>>& points);

// (whole day number, that day's maximum) of the silo for the `days` days up to
// and including the day of `until`, oldest first; days without a normal value
// are left out.
std::vector<std::pair<double, double>> DailyMaxima(const TSilos& silo, TDateTime until, int days);

struct TWarmingForecast {
    bool Valid = false;   // enough days for a slope
    int Days = 0;         // days with values used
    double Slope = 0;     // °C per day
    double Level = 0;     // the fitted maximum on the newest day
    // Days until "Тмах" at this rate: none when not warming; 0 when the
    // fitted level has reached it.
    std::optional<double> DaysToMax;

    // Warming towards "Тмах" sooner than the horizon (and not there yet: an
    // alarm of its own says that).
    bool Warns(double horizon) const { return DaysToMax && *DaysToMax > 0 && *DaysToMax < horizon; }
};

// From daily maxima as DailyMaxima gives them.
TWarmingForecast ForecastFromDaily(const std::vector<std::pair<double, double>>& daily, double maxT);

// The forecast of the silo at the day of `until` (the newest poll).
TWarmingForecast ForecastSilo(const TSilos& silo, TDateTime until, const ForecastSettings& settings,
                              double maxT);

// The silo's newest stored poll time (0 when it has none).
TDateTime NewestPollTime(const TSilos& silo);

// For the detail view: "Прогноз: +0,80 °C/сут, Тмах 30 через 5,2 сут",
// "Прогноз: -0,10 °C/сут, не растёт", "Прогноз: мало данных (2 дн.)".
std::string ForecastText(const TWarmingForecast& f, double maxT);
// The warning line: "Прогноз: силос 103 достигнет Тмах 30 °C через 5,2 сут
// (рост 0,8 °C/сут)".
std::string ForecastWarningLine(const std::string& siloName, const TWarmingForecast& f, double maxT);

}  // namespace silotherm
