/*
 * Tests the plant-wide series actions. DeletePoll removes, in every sensor, the points of one poll
 * time, or of the averaging window up to it. ApplyAveragingPeriod sets one period for all sensors
 * and refuses a bad period or a running poll without touching the settings. SpeedCheckLines
 * reports the sensors of the given silos whose five-day rate exceeds the limit, and ClearArchive
 * empties only the silos it is given. Each test fills a small THardConfig through Store, which
 * mirrors a poll: one archive reading, then one stored point.
 */
#include "plant/seriesactions.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/logfile.h"
#include "plant/hardconfig.h"
#include "testutil.h"

using namespace silotherm;

namespace {

TDateTime At(int day, int hour, int minute = 0) {
    return EncodeDateTime(2025, 6, day, hour, minute, 0, 0);
}

void Store(TTIT& t, TDateTime time, double value, const SeriesSettings& s) {
    // Clearing first makes the point's value this one reading, not a robust mean mixed with
    // readings left from an earlier call.
    t.ClearReadings();
    t.AddArchiveReading(value, time, true, s);
    t.StorePoint(time, s);
}

}  // namespace

// "Удалить из архива": exactly the poll with P = 0, the window up to it with P > 0,
// in every sensor of the plant.
TEST(SeriesActions, DeletePollRange) {
    THardConfig plant(2, 1, 2);
    SeriesSettings s;
    std::vector<TTIT*> sensors;
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 2; ++k) sensors.push_back(plant.UnitAt(u)->SilosAt(0)->SensorAt(k));
    // Each sensor gets points at 10:00, 10:20, 10:40, 11:00 and 11:01, each valued by its minute
    // offset, so survivors can be identified by value.
    for (TTIT* t : sensors)
        for (int m : {0, 20, 40, 60, 61}) Store(*t, At(2, 10) + m / 1440.0, m, s);

    const int64_t u = DateTimeToUnix(At(2, 11));
    // Only the 11:00 point matches exactly, once in each of the four sensors; the repeat finds
    // nothing left.
    EXPECT_EQ(DeletePoll(plant, u, s), 4);  // one point in each sensor
    EXPECT_EQ(DeletePoll(plant, u, s), 0);

    s.AveragingPeriod = 60;
    ApplyAveragingPeriod(plant, s, 60);
    // u - 3600 + 1 .. u: 10:20 and 10:40 go, 10:00 (exactly an hour before) stays.
    EXPECT_EQ(DeletePoll(plant, u, s), 8);
    for (TTIT* t : sensors) {
        ASSERT_EQ(t->PointCount(), 2);
        EXPECT_EQ(t->PointAt(0)->Value, 0);
        EXPECT_EQ(t->PointAt(1)->Value, 61);
        // The two surviving points, 10:00 and 11:01, fall into separate 60-minute windows, so the
        // averaged series keeps one point for each.
        EXPECT_EQ(t->AveragedCount(), 2);
    }
}

TEST(SeriesActions, AveragingPeriodForTheWholePlant) {
    THardConfig plant(1, 2, 1);
    SeriesSettings s;
    TTIT& a = *plant.UnitAt(0)->SilosAt(0)->SensorAt(0);
    TTIT& b = *plant.UnitAt(0)->SilosAt(1)->SensorAt(0);
    for (int m = 0; m < 120; m += 15) {
        // m / 60 is integer division, so this adds a whole hour for m >= 60: the points fall at
        // 00:05, 00:20, 00:35, 00:50, 01:05, 01:20, 01:35 and 01:50.
        Store(a, At(3, 0, 5 + m % 60) + m / 60 / 24.0, m, s);
        Store(b, At(3, 0, 5 + m % 60) + m / 60 / 24.0, m, s);
    }
    ApplyAveragingPeriod(plant, s, 30);
    EXPECT_EQ(s.AveragingPeriod, 30);
    // With 30-minute windows the eight points pair up into 00:00-00:30, 00:30-01:00, 01:00-01:30
    // and 01:30-02:00, giving four averaged points.
    EXPECT_EQ(a.AveragedCount(), 4);
    EXPECT_EQ(b.AveragedCount(), 4);
    EXPECT_THROW(ApplyAveragingPeriod(plant, s, 1440), EConvertError);
    // The refused period leaves both the settings and the averaged series as they were.
    EXPECT_EQ(s.AveragingPeriod, 30);
    EXPECT_EQ(a.AveragedCount(), 4);
    {
        TPollActivity poll(plant);
        EXPECT_THROW(ApplyAveragingPeriod(plant, s, 0), EPollRunning);
    }
    EXPECT_EQ(s.AveragingPeriod, 30);
}

TEST(SeriesActions, ClearArchiveAndSpeedCheckLines) {
    testutil::TempDir dir;
    // ChangeSpeed writes its speed log, so the logs go to the temporary folder here.
    SetLogDir(dir.path());
    THardConfig plant(1, 3, 2);
    SeriesSettings s;
    TSilos& first = *plant.UnitAt(0)->SilosAt(0);
    TSilos& second = *plant.UnitAt(0)->SilosAt(1);
    second.SilosName = "Южный";
    for (int d = 1; d <= 5; ++d) {
        Store(*first.SensorAt(1), At(d, 9), 10 + d * 0.25, s);   // 0.25 a day: below 0.5
        Store(*second.SensorAt(1), At(d, 9), 10 - d * 2.0, s);   // -2 a day
        Store(*second.SensorAt(0), At(d, 9), 10 + d * 0.75, s);  // 0.75 a day
    }
    const auto lines = SpeedCheckLines({&first, &second}, At(5, 18), s);
    // The rate is the change per day, so the first silo's 0.25 stays under the limit. A falling -2
    // is reported like a rise. The text numbers sensors from 1 and names the silo by its quoted
    // name.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Силос \"Южный\" датчик 1 за период времени с 01.06.2025 по 05.06.2025 "
                         "температура изменилась на 0,750",
                         "Силос \"Южный\" датчик 2 за период времени с 01.06.2025 по 05.06.2025 "
                         "температура изменилась на -2,000"}));
    SetLogDir("");

    ClearArchive({&second});
    EXPECT_EQ(second.SensorAt(0)->PointCount(), 0);
    EXPECT_EQ(first.SensorAt(1)->PointCount(), 5);
}
