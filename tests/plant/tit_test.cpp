/*
 * Checks the sensor and point types of the plant model. It covers a fresh sensor's calibration
 * defaults and empty series, and how a sensor's place in a THardConfig gives its channel number
 * and dotted triple. It checks that a point keeps its day-count time and its whole Unix seconds in
 * step. It also checks that stored points are reached only through index access, which yields
 * nothing outside the series.
 */
#include "plant/hardconfig.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/datetime.h"

using namespace silotherm;

TEST(Sensor, NewSensorHasDefaults) {
    // The constructor takes units, silos per unit and sensors per silo, so this plant holds
    // exactly one sensor at unit 0, silo 0, sensor 0.
    THardConfig hc(1, 1, 1);
    const TTIT& t = *hc.UnitAt(0)->SilosAt(0)->SensorAt(0);
    EXPECT_EQ(t.Off, 0.0);
    EXPECT_EQ(t.Mult, 1.0);
    EXPECT_EQ(t.Tk, 0.0);
    EXPECT_TRUE(t.InUse);
    EXPECT_FALSE(t.SpeedAlarm);
    EXPECT_FALSE(t.Stale);
    EXPECT_EQ(t.LastTime.load(), 0.0);
    EXPECT_TRUE(t.Readings().empty());
    EXPECT_EQ(t.PointCount(), 0);
    EXPECT_EQ(t.AveragedCount(), 0);
    // With no points stored, index 0 is already out of range, so PointAt and AveragedAt give an
    // empty result rather than failing.
    EXPECT_FALSE(t.PointAt(0));
    EXPECT_FALSE(t.AveragedAt(0));
}

TEST(Sensor, ChannelNumberAndTriple) {
    struct Case {
        int units, silosPerUnit, sensorsPerSilos;
        int unit, silos, sensor;
        uint16_t channel;
        const char* triple;
    };
    // The expected channels follow silos * sensorsPerSilos + sensor; for example 4 * 6 + 2 = 26
    // and 11 * 6 + 5 = 71. The triple is unit and silo counted from 1, then the sensor counted
    // from 0, so unit 0, silo 4, sensor 2 reads "1.5.2".
    const Case cases[] = {
        {1, 5, 6, 0, 4, 2, 26, "1.5.2"},
        {3, 5, 6, 2, 0, 0, 0, "3.1.0"},
        {12, 12, 6, 11, 11, 5, 71, "12.12.5"},
        {2, 6, 12, 1, 5, 11, 71, "2.6.11"},
        // The channel does not depend on the unit: every unit is switched on
        // alone.
        {4, 3, 4, 3, 2, 3, 11, "4.3.3"},
    };
    for (const auto& c : cases) {
        THardConfig hc(c.units, c.silosPerUnit, c.sensorsPerSilos);
        const TTIT& t = *hc.UnitAt(c.unit)->SilosAt(c.silos)->SensorAt(c.sensor);
        // The triple goes into the failure message so that a wrong channel names its case.
        EXPECT_EQ(t.ChannelNo(), c.channel) << c.triple;
        EXPECT_EQ(t.SensorTriple(), c.triple);
    }
}

TEST(Point, TimeSetsBothFormsTogether) {
    // 01.03.2024 10:20:30 local is 1709288430 local seconds; no time-zone
    // shift is applied whatever the machine's zone.
    const TDateTime t = EncodeDateTime(2024, 3, 1, 10, 20, 30, 0);
    TTITPoint p(t, 21.5);
    EXPECT_EQ(p.Time(), t);
    EXPECT_EQ(p.UnixTime(), 1709288430);
    EXPECT_EQ(p.Value, 21.5);

    // kUnixDateDelta is the TDateTime of Unix second 0, as the check below shows.
    p.SetTime(kUnixDateDelta);
    EXPECT_EQ(p.UnixTime(), 0);
    // Half seconds round to even (1/256 and 3/256 of a day are exactly
    // 337.5 and 1012.5 seconds).
    p.SetTime(kUnixDateDelta + 1.0 / 256);
    // Truncation would give 337 here and round-half-up would give 1013 below, so these two checks
    // tell round-to-even apart from both.
    EXPECT_EQ(p.UnixTime(), 338);
    p.SetTime(kUnixDateDelta + 3.0 / 256);
    EXPECT_EQ(p.UnixTime(), 1012);

    // Going from seconds back to a day fraction cannot be exact in binary, hence the tolerance of
    // 1e-9. Neither time setter touches Value.
    p.SetUnixTime(1709288430);
    EXPECT_NEAR(p.Time(), t, 1e-9);
    EXPECT_EQ(p.UnixTime(), 1709288430);
    EXPECT_EQ(p.Value, 21.5);
}

TEST(Point, DefaultPointIsConsistentAndHasNoValue) {
    TTITPoint p;
    EXPECT_EQ(p.Time(), 0.0);
    // Even without a SetTime call, both forms agree: day 0 is 25569 days before the Unix epoch.
    EXPECT_EQ(p.UnixTime(), DateTimeToUnix(0.0));
    EXPECT_EQ(p.UnixTime(), -int64_t{25569} * 86400);
    EXPECT_EQ(p.Value, kNoValue);
}

TEST(Sensor, StoredPointsAreReachableByIndexOnly) {
    THardConfig hc(1, 1, 1);
    TTIT& t = *hc.UnitAt(0)->SilosAt(0)->SensorAt(0);
    const SeriesSettings settings;
    const TDateTime day = EncodeDate(2025, 1, 5);
    // Each pass clears the readings before adding one, so each stored point holds that hour's
    // reading alone, giving 10, 11 and 12 an hour apart.
    for (int h = 0; h < 3; ++h) {
        t.ClearReadings();
        t.AddArchiveReading(10.0 + h, day + h / 24.0, true, settings);
        t.StorePoint(day + h / 24.0, settings);
    }
    ASSERT_EQ(t.PointCount(), 3);
    for (int h = 0; h < 3; ++h) {
        const auto p = t.PointAt(h);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Value, 10.0 + h);
        EXPECT_EQ(p->UnixTime(), DateTimeToUnix(day + h / 24.0));
    }
    // Index -1, one past the end (3) and a far index all give an empty result rather than
    // undefined access.
    for (int64_t i : {int64_t{-1}, int64_t{3}, int64_t{65536}}) {
        EXPECT_FALSE(t.PointAt(i)) << i;
    }
    // With no averaging period the averaged series is the series itself.
    EXPECT_EQ(&t.Averaged(), &t.Points());
    EXPECT_EQ(t.AveragedCount(), 3);
}
