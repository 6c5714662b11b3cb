/*
 * Tests of the fixed plant hierarchy. A THardConfig built from three counts (units, suspensions
 * per unit, sensors per suspension) owns TMB units; each unit owns TSilos, and each silos owns
 * TTIT sensors. Every object carries an owner back-pointer and a zero-based number. Lookups by
 * index give null or -1 outside the range, for any 64-bit index, and the air sensor resolves only
 * when all three of its indices do. The Silos tests cover the fall-back name, the one name that
 * stops polling, and the technical address with its numeric sort key.
 */
#include "plant/hardconfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

using namespace silotherm;

TEST(HardConfig, BuildsRegularHierarchyWithOwnersAndNumbers) {
    // Two units of three suspensions of six sensors; each object is checked for a number equal to
    // its index and for the owner that holds it.
    THardConfig hc(2, 3, 6);
    ASSERT_EQ(hc.UnitCount(), 2);
    EXPECT_EQ(hc.SilosPerUnit(), 3);
    EXPECT_EQ(hc.SensorsPerSilos(), 6);
    for (int u = 0; u < 2; ++u) {
        TMB* unit = hc.UnitAt(u);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->Addr, u);
        EXPECT_EQ(unit->Owner, &hc);
        ASSERT_EQ(unit->SilosCount(), 3);
        for (int s = 0; s < 3; ++s) {
            TSilos* silos = unit->SilosAt(s);
            ASSERT_NE(silos, nullptr);
            EXPECT_EQ(silos->No, s);
            EXPECT_EQ(silos->Owner, unit);
            // UnitAddr of a silos matches the Addr of its owning unit, which is the unit's index u
            // here.
            EXPECT_EQ(silos->UnitAddr(), u);
            ASSERT_EQ(silos->SensorCount(), 6);
            for (int k = 0; k < 6; ++k) {
                TTIT* tit = silos->SensorAt(k);
                ASSERT_NE(tit, nullptr);
                EXPECT_EQ(tit->No, k);
                EXPECT_EQ(tit->Owner, silos);
            }
        }
    }
}

TEST(HardConfig, DefaultsOfConfigurationAndSilos) {
    THardConfig hc(1, 1, 1);
    // A value of -1 in each air index means no air sensor is set; the air test shows AirSensorObj
    // then gives null.
    EXPECT_EQ(hc.AirUnit, -1);
    EXPECT_EQ(hc.AirSilos, -1);
    EXPECT_EQ(hc.AirSensor, -1);
    EXPECT_EQ(hc.Period, 2400);

    const TSilos& s = *hc.UnitAt(0)->SilosAt(0);
    EXPECT_TRUE(s.SilosName.empty());
    EXPECT_EQ(s.SilosLabel, 255);
    EXPECT_TRUE(s.TypeCorn.empty());
    EXPECT_TRUE(s.ClassCorn.empty());
    EXPECT_TRUE(s.OperName.empty());
    EXPECT_EQ(s.LoadData, 0.0);
    EXPECT_EQ(s.Moisture, 0.0);
    EXPECT_EQ(s.Mass, 0.0);
    EXPECT_FALSE(s.Selected);
    // An empty name still counts as polled; the name test shows which single name does not.
    EXPECT_TRUE(s.IsPolled());
}

TEST(HardConfig, EmptyPlantHasNoCountsAndNoObjects) {
    // Zero and negative unit counts both give an empty plant, and the other two counts then read
    // as 0, whatever was passed.
    for (auto [n, m, k] : {std::tuple{0, 3, 6}, std::tuple{-2, 3, 6}}) {
        THardConfig hc(n, m, k);
        EXPECT_EQ(hc.UnitCount(), 0);
        EXPECT_EQ(hc.SilosPerUnit(), 0);
        EXPECT_EQ(hc.SensorsPerSilos(), 0);
        EXPECT_EQ(hc.UnitAt(0), nullptr);
        EXPECT_EQ(hc.FindUnit(0), -1);
    }
    // Units without suspensions: the sensor count comes from a suspension
    // that does not exist.
    THardConfig noSilos(2, 0, 6);
    EXPECT_EQ(noSilos.SilosPerUnit(), 0);
    EXPECT_EQ(noSilos.SensorsPerSilos(), 0);
}

// Out-of-range indices must give none, never wrap onto an existing object:
// 65536 would alias unit 0 if the index were cut to 16 bits.
TEST(HardConfig, LookupsOutsideTheRangeGiveNone) {
    THardConfig hc(2, 3, 6);
    TMB& unit = *hc.UnitAt(1);
    TSilos& silos = *unit.SilosAt(2);
    // 65535 and 65536 lie on either side of the 16-bit limit. 65536, 1<<32 and the int64 minimum
    // all have low 16 bits of zero, and the last two also have low 32 bits of zero. Each must
    // therefore fail its own range check rather than alias index 0.
    const int64_t bad[] = {-1, 65535, 65536, 65536 + 1, int64_t{1} << 32,
                           std::numeric_limits<int64_t>::min()};
    for (int64_t i : bad) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hc.UnitAt(i), nullptr);
        EXPECT_EQ(hc.FindUnit(i), -1);
        EXPECT_EQ(unit.SilosAt(i), nullptr);
        EXPECT_EQ(unit.FindSilos(i), -1);
        EXPECT_EQ(silos.SensorAt(i), nullptr);
    }
    // One past the end.
    EXPECT_EQ(hc.UnitAt(2), nullptr);
    EXPECT_EQ(hc.FindUnit(2), -1);
    EXPECT_EQ(unit.SilosAt(3), nullptr);
    EXPECT_EQ(unit.FindSilos(3), -1);
    EXPECT_EQ(silos.SensorAt(6), nullptr);
    // The last ones exist.
    EXPECT_EQ(hc.FindUnit(1), 1);
    EXPECT_EQ(unit.FindSilos(2), 2);
    // SensorAt(5) returns the very object held by the last owning pointer in Sensors().
    EXPECT_EQ(silos.SensorAt(5), silos.Sensors().back().get());
}

TEST(HardConfig, AirSensorNeedsAllThreeIndicesInRange) {
    THardConfig hc(2, 3, 6);
    struct Case {
        int unit, silos, sensor;
        bool found;
    };
    // Every missing case has one index that is negative, one past its count, or 65536. The two
    // hits are the first and the last object of every level.
    const Case cases[] = {
        {-1, -1, -1, false}, {2, 0, 0, false},  {0, 3, 0, false}, {0, 0, 6, false},
        {1, -1, 2, false},   {65536, 0, 0, false}, {1, 2, 5, true}, {0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << "," << c.silos << "," << c.sensor);
        hc.AirUnit = c.unit;
        hc.AirSilos = c.silos;
        hc.AirSensor = c.sensor;
        TTIT* air = hc.AirSensorObj();
        if (!c.found) {
            EXPECT_EQ(air, nullptr);
            continue;
        }
        ASSERT_NE(air, nullptr);
        // A hit is exactly the object reached through the three lookups in turn.
        EXPECT_EQ(air, hc.UnitAt(c.unit)->SilosAt(c.silos)->SensorAt(c.sensor));
    }
}

TEST(Silos, DisplayNameFallsBackToUnitAndSuspensionNumbers) {
    THardConfig hc(3, 5, 6);
    TSilos& s = *hc.UnitAt(2)->SilosAt(4);
    // DefaultName is one-based: unit index 2 and suspension index 4 read as "3-5".
    EXPECT_EQ(s.DefaultName(), "3-5");
    EXPECT_EQ(s.DisplayName(), "3-5");
    s.SilosName = "Силос 12";
    EXPECT_EQ(s.DisplayName(), "Силос 12");
    // A set name changes only DisplayName; DefaultName stays built from the numbers.
    EXPECT_EQ(s.DefaultName(), "3-5");
}

TEST(Silos, OnlyTheNameZeroIsNeverPolled) {
    THardConfig hc(1, 1, 1);
    TSilos& s = *hc.UnitAt(0)->SilosAt(0);
    // Only the exact string "0" stops polling. A leading or trailing blank, a second zero, or
    // another digit keeps the silo polled.
    const std::pair<const char*, bool> cases[] = {
        {"", true}, {"0", false}, {"00", true}, {" 0", true}, {"0 ", true}, {"10", true},
    };
    for (auto [name, polled] : cases) {
        s.SilosName = name;
        EXPECT_EQ(s.IsPolled(), polled) << '"' << name << '"';
    }
}

TEST(Silos, TechnicalAddressAndItsSortKey) {
    THardConfig hc(12, 12, 6);
    const TSilos& s = *hc.UnitAt(2)->SilosAt(4);
    EXPECT_EQ(s.TechAddr(7), "7-3-5");
    // The key packs building, unit index and suspension index in decimal, zero-based unlike the
    // text: 7*1000000 + 2*1000 + 4 = 7002004.
    EXPECT_EQ(s.IntHardAddr(7), 7002004);
    // The technical address is built from the numbers, never from the name.
    hc.UnitAt(2)->SilosAt(4)->SilosName = "Северный";
    EXPECT_EQ(s.TechAddr(0), "0-3-5");
    EXPECT_EQ(s.IntHardAddr(0), 2004);

    const TSilos& last = *hc.UnitAt(11)->SilosAt(11);
    EXPECT_EQ(last.TechAddr(255), "255-12-12");
    // "255-12-12" packs as 255*1000000 + 11*1000 + 11 = 255011011.
    EXPECT_EQ(last.IntHardAddr(255), 255011011);
    // The key orders by building, then unit, then suspension.
    EXPECT_LT(last.IntHardAddr(1), s.IntHardAddr(2));
    // 1002004 sorts before 1003000, the key of unit index 3's first suspension.
    EXPECT_LT(s.IntHardAddr(1), hc.UnitAt(3)->SilosAt(0)->IntHardAddr(1));
}
