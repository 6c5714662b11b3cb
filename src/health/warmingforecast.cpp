/*
 * Turns a silo's stored points into a warming forecast. DailyMaxima collects each day's highest
 * normal value. ForecastFromDaily fits a Theil-Sen slope and a median intercept to those maxima
 * and reads the fitted level and the days to the maximum on the newest day. ForecastText and
 * ForecastWarningLine put the result into words, and ForecastSilo chains the first two steps.
 */
#include "health/warmingforecast.h"

#include <algorithm>
#include <cmath>

#include "common/notation.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm {

namespace {

std::string Num(double v, int decimals) { return FormatFixed(v, decimals, 0, ProgramNotation()); }
// Only positive values get a leading "+", so zero is shown without a sign.
std::string Signed(double v, int decimals) { return (v > 0 ? "+" : "") + Num(v, decimals); }

// Reorders v, which must not be empty. nth_element puts the upper middle value at mid with nothing
// larger before it, so for an even count the lower middle is the largest of the first half:
// {4,1,3,2} gives 3 and 2, so the median is 2.5.
double Median(std::vector<double>& v) {
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(mid));
    return (lower + upper) / 2;
}

}  // namespace

std::optional<double> TheilSenSlope(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> slopes;
    slopes.reserve(points.size() * (points.size() > 0 ? points.size() - 1 : 0) / 2);
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j) {
            const double dx = points[j].first - points[i].first;
            // Points on the same day give no slope, so if all x are equal the result is none.
            // Example: (0,1), (1,3), (2,4) give slopes 2, 1.5 and 1, whose median is 1.5.
            if (dx == 0) continue;
            slopes.push_back((points[j].second - points[i].second) / dx);
        }
    if (slopes.empty()) return std::nullopt;
    return Median(slopes);
}

std::vector<std::pair<double, double>> DailyMaxima(const TSilos& silo, TDateTime until, int days) {
    std::vector<std::pair<double, double>> out;
    if (days <= 0) return out;
    // With until = 100.7 and days = 3, lastDay is 100 and firstDay is 98, so maxima[0..2] hold
    // days 98, 99 and 100.
    const double lastDay = std::floor(until);
    const double firstDay = lastDay - (days - 1);
    // -HUGE_VAL marks a day on which no sensor had a normal value; such days are left out of the
    // result.
    std::vector<double> maxima(static_cast<size_t>(days), -HUGE_VAL);
    for (const auto& s : silo.Sensors()) {
        if (!s->InUse) continue;
        TPointSeries::View view = s->Points().Read();
        for (int64_t i = view.LowerBound(firstDay); i < view.Count(); ++i) {
            const TStoredPoint& p = view[i];
            const double day = std::floor(p.Time());
            // Points come in time order from the lower bound on, so the first point past the last
            // day ends this sensor.
            if (day > lastDay) break;
            const double v = p.Value();
            if (v == kNoValue || v < kShortLimit || v > kBreakLimit) continue;
            double& m = maxima[static_cast<size_t>(day - firstDay)];
            m = std::max(m, v);
        }
    }
    for (int d = 0; d < days; ++d)
        if (maxima[static_cast<size_t>(d)] > -HUGE_VAL) out.emplace_back(firstDay + d, maxima[static_cast<size_t>(d)]);
    return out;
}

TWarmingForecast ForecastFromDaily(const std::vector<std::pair<double, double>>& daily, double maxT) {
    TWarmingForecast f;
    f.Days = static_cast<int>(daily.size());
    // Days stays set when there are too few days, so the "мало данных" text can show the count.
    if (f.Days < kMinForecastDays) return f;
    const std::optional<double> slope = TheilSenSlope(daily);
    if (!slope) return f;
    f.Valid = true;
    f.Slope = *slope;
    // The line through the median of the residuals, read on the newest day.
    std::vector<double> intercepts;
    intercepts.reserve(daily.size());
    for (const auto& [x, y] : daily) intercepts.push_back(y - f.Slope * x);
    // Example: level 26, slope 0.8 and maxT 30 give (30 - 26) / 0.8 = 5 days. A level at or above
    // maxT gives 0, and a flat or falling slope below it leaves DaysToMax none.
    f.Level = Median(intercepts) + f.Slope * daily.back().first;
    if (f.Level >= maxT)
        f.DaysToMax = 0.0;
    else if (f.Slope > 0)
        f.DaysToMax = (maxT - f.Level) / f.Slope;
    return f;
}

TWarmingForecast ForecastSilo(const TSilos& silo, TDateTime until, const ForecastSettings& settings,
                              double maxT) {
    return ForecastFromDaily(DailyMaxima(silo, until, settings.Days), maxT);
}

// Looks at every sensor, in use or not, and takes the last point of each series as its newest.
TDateTime NewestPollTime(const TSilos& silo) {
    TDateTime newest = 0;
    for (const auto& s : silo.Sensors()) {
        TPointSeries::View view = s->Points().Read();
        if (!view.Empty()) newest = std::max(newest, view.Back().Time());
    }
    return newest;
}

std::string ForecastText(const TWarmingForecast& f, double maxT) {
    if (!f.Valid) return "Прогноз: мало данных (" + std::to_string(f.Days) + " дн.)";
    std::string text = "Прогноз: " + Signed(f.Slope, 2) + " °C/сут, ";
    const std::string limit = "Тмах " + Num(maxT, 0);
    // No DaysToMax means the fitted level is below maxT and not rising.
    if (!f.DaysToMax) return text + "не растёт";
    if (*f.DaysToMax <= 0) return text + limit + " достигнута";
    return text + limit + " через " + Num(*f.DaysToMax, 1) + " сут";
}

std::string ForecastWarningLine(const std::string& siloName, const TWarmingForecast& f, double maxT) {
    return "Прогноз: силос " + siloName + " достигнет Тмах " + Num(maxT, 0) + " °C через " +
           Num(f.DaysToMax.value_or(0), 1) + " сут (рост " + Num(f.Slope, 2) + " °C/сут)";
}

}  // namespace silotherm
