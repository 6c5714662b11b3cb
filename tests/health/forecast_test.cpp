// The warming forecast: the robust slope, synthetic rises that must warn,
// noise and single hot readings that must not, and the daily maxima taken
// from a silo's points.
#include <gtest/gtest.h>

#include <cmath>

#include "health/warmingforecast.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"

using namespace silotherm;

namespace {

using Daily = std::vector<std::pair<double, double>>;

constexpr double kDay0 = 46000;  // any whole day number

// y(day) = start + slope * day + noise[day], for `days` days.
Daily Series(int days, double start, double slope, std::vector<double> noise = {}) {
    Daily out;
    for (int d = 0; d < days; ++d)
        out.emplace_back(kDay0 + d, start + slope * d + (d < static_cast<int>(noise.size()) ? noise[d] : 0.0));
    return out;
}

// A fixed, sign-changing noise of up to +-1.5 °C (two readings of the same
// silo a day apart differ that much when the top sensor feels the air).
const std::vector<double> kNoise = {0.9, -1.2, 1.5, -0.4, -1.5, 0.6, 1.1, -0.9, 0.2, -1.3, 1.4, -0.2, 0.7, -1.0};

}  // namespace

TEST(TheilSen, SlopeIsTheMedianOfPairwiseSlopes) {
    EXPECT_DOUBLE_EQ(*TheilSenSlope(Series(6, 20, 0.5)), 0.5);
    // One wild day among seven leaves the slope of the others.
    Daily outlier = Series(7, 20, 0.5);
    outlier[3].second += 25;
    EXPECT_DOUBLE_EQ(*TheilSenSlope(outlier), 0.5);
    // Six slopes 1, 1.5, 2, 7/3, 2.5, 4: the mean of the middle two.
    EXPECT_NEAR(*TheilSenSlope({{0, 0}, {1, 2}, {2, 3}, {3, 7}}), (2 + 7.0 / 3) / 2, 1e-12);
    EXPECT_FALSE(TheilSenSlope({{5, 1}, {5, 2}}));
    EXPECT_FALSE(TheilSenSlope({}));
}

TEST(WarmingForecast, RisesWarnAndNoiseDoesNot) {
    const double maxT = 30;
    const double horizon = 7;
    struct Case {
        const char* name;
        Daily daily;
        bool valid;
        std::optional<double> daysToMax;
        bool warns;
    };
    Daily spike = Series(14, 20, 0, kNoise);
    spike[12].second = 45;  // one day a sensor read 45
    const Case cases[] = {
        {"a steady rise of 1 °C a day, 6 days left", Series(5, 20, 1.0), true, 6.0, true},
        {"a rise of 0.5 °C a day, 12 days left", Series(10, 19.5, 0.5), true, 12.0, false},
        {"a noisy rise of 1 °C a day", Series(14, 12, 1.0, kNoise), true, std::nullopt, true},
        {"noise on a flat level", Series(14, 20, 0.0, kNoise), true, std::nullopt, false},
        {"noise and one hot day", spike, true, std::nullopt, false},
        {"cooling", Series(10, 25, -0.3), true, std::nullopt, false},
        {"already above the maximum", Series(5, 29, 1.0), true, 0.0, false},
        {"two days are too few", Series(2, 20, 3.0), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWarmingForecast f = ForecastFromDaily(c.daily, maxT);
        EXPECT_EQ(f.Valid, c.valid);
        EXPECT_EQ(f.Days, static_cast<int>(c.daily.size()));
        if (c.daysToMax) {
            ASSERT_TRUE(f.DaysToMax);
            EXPECT_NEAR(*f.DaysToMax, *c.daysToMax, 1e-9);
        }
        EXPECT_EQ(f.Warns(horizon), c.warns) << ForecastText(f, maxT);
    }
    // The noisy flat level's slope stays near zero: far beyond any horizon.
    const TWarmingForecast flat = ForecastFromDaily(Series(14, 20, 0.0, kNoise), maxT);
    EXPECT_LT(std::fabs(flat.Slope), 0.15);
    if (flat.DaysToMax) {
        EXPECT_GT(*flat.DaysToMax, 60);
    }
}

TEST(WarmingForecast, Texts) {
    const TWarmingForecast rising = ForecastFromDaily(Series(5, 20, 1.0), 30);
    EXPECT_EQ(ForecastText(rising, 30), "Прогноз: +1,00 °C/сут, Тмах 30 через 6,0 сут");
    EXPECT_EQ(ForecastWarningLine("103", rising, 30),
              "Прогноз: силос 103 достигнет Тмах 30 °C через 6,0 сут (рост 1,00 °C/сут)");
    EXPECT_EQ(ForecastText(ForecastFromDaily(Series(5, 20, -0.1), 30), 30), "Прогноз: -0,10 °C/сут, не растёт");
    EXPECT_EQ(ForecastText(ForecastFromDaily(Series(5, 31, 0.2), 30), 30), "Прогноз: +0,20 °C/сут, Тмах 30 достигнута");
    EXPECT_EQ(ForecastText(ForecastFromDaily(Series(2, 20, 1), 30), 30), "Прогноз: мало данных (2 дн.)");
}

namespace {

class SiloForecast : public ::testing::Test {
protected:
    TSilos& Silo() { return *plant_.UnitAt(0)->SilosAt(0); }
    THardConfig plant_{1, 1, 3};
    SeriesSettings series_;
};

}  // namespace

// The daily maximum is the hottest normal value of any sensor in use that
// day: no-answers, breaks, short circuits and sensors out of use do not
// count, nor do days before the window.
TEST_F(SiloForecast, DailyMaximaOfTheWindow) {
    const double first = 46000;
    TSilos& silo = Silo();
    std::vector<TTITPoint> hot, cool, broken;
    for (int d = -20; d < 10; ++d)
        for (int h = 0; h < 24; h += 4) {
            const TDateTime t = first + d + h / 24.0;
            // The hot spot warms 0.8 °C a day with a daily swing; 20 days
            // before the window it was hotter still (an older load).
            hot.emplace_back(t, d < -5 ? 40.0 : 20.0 + 0.8 * d + 0.1 * h);
            cool.emplace_back(t, h == 8 ? kNoValue : 12.0);
            broken.emplace_back(t, h == 12 ? 85.0 : -50.0);
        }
    silo.SensorAt(0)->LoadPoints(hot, series_);
    silo.SensorAt(1)->LoadPoints(cool, series_);
    silo.SensorAt(2)->LoadPoints(broken, series_);

    const TDateTime until = first + 9 + 0.5;
    const auto daily = DailyMaxima(silo, until, 10);
    ASSERT_EQ(daily.size(), 10u);
    for (int d = 0; d < 10; ++d) {
        EXPECT_DOUBLE_EQ(daily[d].first, first + d);
        EXPECT_NEAR(daily[d].second, 20.0 + 0.8 * d + 2.0, 1e-9);
    }

    ForecastSettings settings;
    settings.Days = 10;
    const TWarmingForecast f = ForecastSilo(silo, until, settings, 30);
    ASSERT_TRUE(f.Valid);
    EXPECT_NEAR(f.Slope, 0.8, 1e-9);
    EXPECT_NEAR(*f.DaysToMax, (30 - (22.0 + 7.2)) / 0.8, 1e-9);
    EXPECT_TRUE(f.Warns(settings.Horizon));

    // Out of use, the hot spot no longer counts: the cool sensor is flat.
    silo.SensorAt(0)->InUse = false;
    const TWarmingForecast quiet = ForecastSilo(silo, until, settings, 30);
    EXPECT_DOUBLE_EQ(quiet.Slope, 0.0);
    EXPECT_FALSE(quiet.DaysToMax);
    EXPECT_NEAR(NewestPollTime(silo), first + 9 + 20 / 24.0, 1e-9);
}
