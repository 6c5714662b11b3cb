// The measurement series of a sensor: readings, the robust value, storing
// points, the averaged series, the rate of change and the value classes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/formattemp.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/seriesactions.h"
#include "procedure/psexpress.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// Captures message lines and sends the logs to a temporary folder.
class SeriesTest : public testing::Test {
protected:
    void SetUp() override {
        SetLogDir(dir_.path());
        SetMsgLineReceiver([this](const MsgLine& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    void TearDown() override {
        SetMsgLineReceiver({});
        SetLogDir("");
    }
    std::vector<MsgLine> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string SpeedLog() { return testutil::ReadFile(dir_.file("speed.log")); }

    TTIT& Sensor(int unit = 0, int silos = 0, int sensor = 0) {
        return *plant_.UnitAt(unit)->SilosAt(silos)->SensorAt(sensor);
    }
    // One reading of an archive value and a stored point, as the poll does.
    void Store(TTIT& t, TDateTime time, double value) {
        t.ClearReadings();
        t.AddArchiveReading(value, time, true, settings_);
        t.StorePoint(time, settings_);
    }
    std::vector<TTITPoint> Points(const TPointSeries& s) {
        std::vector<TTITPoint> out;
        const TPointSeries::View v = s.Read();
        v.CopyOut(0, v.Count(), out);
        return out;
    }

    testutil::TempDir dir_;
    std::mutex mutex_;
    std::vector<MsgLine> lines_;
    THardConfig plant_{2, 5, 6};
    SeriesSettings settings_;
};

TDateTime At(int day, int hour, int minute = 0) {
    return EncodeDateTime(2025, 3, day, hour, minute, 0, 0);
}

std::vector<uint8_t> Reply(int16_t u1, int16_t u2, int16_t u3, int16_t u4) {
    std::vector<uint8_t> d;
    for (int16_t u : {u1, u2, u3, u4}) {
        d.push_back(static_cast<uint8_t>(u & 0xFF));
        d.push_back(static_cast<uint8_t>((static_cast<uint16_t>(u) >> 8) & 0xFF));
    }
    return d;
}

}  // namespace

TEST(RobustMean, OutliersAreReplacedPassByPass) {
    struct Case {
        std::vector<double> readings;
        double value;
    };
    const Case cases[] = {
        {{}, -999},
        {{21.3}, 21.3},
        // Two readings: their mean, without any outlier step.
        {{20.0, 21.0}, 20.5},
        // m = 23.75, 20.9375, 20.234375, 20.05859375, 20.054296875.
        {{20.0, 20.1, 19.9, 35.0}, 20.054296875},
        // Close readings stop after the first pass.
        {{20.0, 20.02, 20.04}, 20.02},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RobustMean(c.readings), c.value);
}

TEST_F(SeriesTest, ReadingFromAReply) {
    TTIT& t = *plant_.UnitAt(1)->SilosAt(3)->SensorAt(2);
    t.Off = 50;
    t.Mult = 2;
    t.Tk = 0.5;
    const TProcedure procedure("U1 / 10 + U4");
    const TDateTime when = At(5, 12);
    t.AddReading(Reply(600, -1, 7, -3), when, procedure, settings_);
    // R = 60 - 3 = 57: (57 - 50) * 2 + 0.5.
    ASSERT_EQ(t.Readings().size(), 1u);
    EXPECT_DOUBLE_EQ(t.CurrentValue(), 14.5);
    EXPECT_EQ(t.LastTime.load(), when);
    EXPECT_FALSE(t.Stale);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, msgcolour::kReading);
    EXPECT_EQ(lines[0].text, "2.4.2 : U1=600 U2=-1 U3=7 U4=-3 T=57,000");

    // Time 0 stands for "now".
    const TDateTime before = Now();
    t.AddReading(Reply(600, 0, 0, 0), 0, procedure, settings_);
    EXPECT_GE(t.LastTime.load(), before);
    EXPECT_EQ(t.Readings().size(), 2u);

    // A short reply or a failing procedure changes nothing.
    t.Stale = true;
    EXPECT_THROW(
        {
            try {
                t.AddReading(std::vector<uint8_t>(7, 0), when, procedure, settings_);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "нет данных");
                throw;
            }
        },
        Exception);
    EXPECT_THROW(t.AddReading(Reply(1, 0, 0, 0), when, TProcedure("U1 div U2"), settings_),
                 EPSRunError);
    EXPECT_EQ(t.Readings().size(), 2u);
    EXPECT_TRUE(t.Stale);
}

TEST_F(SeriesTest, ArchiveReadingAndSensorsNotInUse) {
    TTIT& t = Sensor();
    t.AddArchiveReading(12.5, At(2, 8), true, settings_);
    EXPECT_EQ(t.CurrentValue(), 12.5);
    EXPECT_FALSE(t.Stale);
    EXPECT_EQ(t.LastTime.load(), At(2, 8));
    t.AddArchiveReading(13.5, At(2, 9), false, settings_);
    EXPECT_TRUE(t.Stale);  // not fresh

    t.ClearReadings();
    t.InUse = false;
    t.AddArchiveReading(12.5, At(2, 8), true, settings_);
    EXPECT_EQ(t.Readings(), std::vector<double>{-999});
    EXPECT_EQ(t.CurrentValue(), -999);
    EXPECT_TRUE(t.Stale);
    EXPECT_EQ(t.ValueText(settings_), "");
    // Whatever its readings, a sensor out of use has no value.
    t.InUse = true;
    t.AddArchiveReading(30, At(2, 9), true, settings_);
    t.InUse = false;
    EXPECT_EQ(t.CurrentValue(), -999);
}

TEST_F(SeriesTest, ValueClassesColourAndText) {
    SeriesSettings s;
    s.CheckT1 = 20;
    s.CheckT2 = 28;
    s.MaxT = 24;
    s.ColorCheckT1 = 0x11;
    s.ColorCheckT2 = 0x22;
    s.ColorMaxT = 0x33;
    s.ColorSpeed = 0x44;
    s.ColorKz = 0x55;
    s.ColorX = 0x66;
    struct Case {
        double value;
        bool inUse, setUp, stale, speed;
        uint32_t colour;
        const char* text;  // none: the value with the display precision
    };
    const Case cases[] = {
        {25.0, false, true, false, false, 0x808080, ""},
        {25.0, true, false, false, false, 0xC0C0C0, nullptr},
        {12.0, true, true, true, false, 0, nullptr},    // stale: black
        {-999, true, true, true, false, 0x008000, ""},  // no value, also when stale
        {-40, true, true, false, false, 0x55, "КЗ"},
        {75, true, true, false, false, 0x66, "X"},
        {80, true, true, true, false, 0x66, "X"},       // a break is never "stale"
        {-36, true, true, false, false, 0x00FF00, nullptr},
        {70, true, true, false, false, 0x22, nullptr},  // a value; not above Тмах (< 70)
        {15, true, true, false, false, 0x00FF00, nullptr},
        {21, true, true, false, false, 0x11, nullptr},
        {25.0, true, true, false, false, 0x33, nullptr},  // maximum wins over set-point 1
        {25.0, true, true, false, true, 0x44, nullptr},   // the rate wins over all
        {29, true, true, false, false, 0x33, nullptr},    // above set-point 2, still maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TTIT& t = Sensor();
        t.ClearReadings();
        t.InUse = c.inUse;
        t.Off = c.setUp ? 50 : 0;
        t.AddArchiveReading(c.value, At(1, 1), true, s);
        t.Stale = c.stale;
        t.SpeedAlarm = c.speed;
        EXPECT_EQ(t.StateColor(s), c.colour);
        EXPECT_EQ(t.ValueText(s), c.text ? std::string(c.text) : FormatTemp(s.TempDigits, c.value));
    }
    // The texts and the precision come from the settings.
    TTIT& t = Sensor();
    t.InUse = true;
    t.Off = 50;
    t.ClearReadings();
    t.AddArchiveReading(-50, At(1, 1), true, s);
    s.KzText = "кз!";
    EXPECT_EQ(t.ValueText(s), "кз!");
    t.ClearReadings();
    t.AddArchiveReading(25.456, At(1, 1), true, s);
    s.TempDigits = 2;
    EXPECT_EQ(t.ValueText(s), "25,46");
    EXPECT_TRUE(t.IsOverMaxT(s));
    EXPECT_FALSE(t.IsStaleNormal());
}

TEST_F(SeriesTest, StorePointKeepsOrderAndOnePointPerTime) {
    TTIT& t = Sensor();
    Store(t, At(1, 10), 10);
    Store(t, At(1, 12), 12);
    Store(t, At(1, 11), 11);                  // earlier than the last: in order
    Store(t, At(1, 12), 12.5);                // the same time: one point, later value
    Store(t, At(1, 10) + 0.0000005, 10.5);    // within 0.000001 day: the same point
    Store(t, 0, 1);                           // an undecoded archive time goes first
    const auto points = Points(t.Points());
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].Time(), 0);
    EXPECT_EQ(points[0].Value, 1);
    EXPECT_EQ(points[1].Time(), At(1, 10) + 0.0000005);  // the reused point takes the new time
    EXPECT_EQ(points[1].UnixTime(), DateTimeToUnix(At(1, 10) + 0.0000005));
    EXPECT_EQ(points[1].Value, 10.5);
    EXPECT_EQ(points[2].Value, 11);
    EXPECT_EQ(points[3].Value, 12.5);

    // Without readings the point has no value.
    t.ClearReadings();
    t.StorePoint(At(1, 13), settings_);
    EXPECT_EQ(t.PointAt(4)->Value, -999);
}

TEST_F(SeriesTest, AveragedWindowsOfSixtyMinutes) {
    settings_.AveragingPeriod = 60;
    TTIT& t = Sensor();
    t.RecalcAveraged(settings_);
    Store(t, At(1, 0, 10), 10);
    Store(t, At(1, 0, 50), 20);
    Store(t, At(1, 1, 0), 30);  // on the boundary: still the first window
    Store(t, At(1, 2, 30), 40); // 01:00-02:00 has no point
    auto averaged = Points(t.Averaged());
    ASSERT_EQ(averaged.size(), 2u);
    EXPECT_EQ(averaged[0].UnixTime(), DateTimeToUnix(At(1, 1)));
    EXPECT_DOUBLE_EQ(averaged[0].Value, 20);
    EXPECT_EQ(averaged[1].UnixTime(), DateTimeToUnix(At(1, 3)));
    EXPECT_DOUBLE_EQ(averaged[1].Value, 40);
    EXPECT_NE(&t.Averaged(), &t.Points());

    // A point without a value does not drag the mean; a window of such
    // points has no value either.
    Store(t, At(1, 2, 40), -999);
    Store(t, At(1, 5, 0), -999);
    averaged = Points(t.Averaged());
    ASSERT_EQ(averaged.size(), 3u);
    EXPECT_DOUBLE_EQ(averaged[1].Value, 40);
    EXPECT_EQ(averaged[2].Value, -999);

    // Back to no averaging: the series itself, no copy.
    settings_.AveragingPeriod = 0;
    t.RecalcAveraged(settings_);
    EXPECT_EQ(&t.Averaged(), &t.Points());
    EXPECT_EQ(t.AveragedCount(), t.PointCount());
}

TEST_F(SeriesTest, PeriodOfADayOrMoreIsRefusedAndChangesNothing) {
    settings_.AveragingPeriod = 30;
    TTIT& t = Sensor();
    t.RecalcAveraged(settings_);
    Store(t, At(1, 0, 10), 10);
    Store(t, At(1, 0, 40), 20);
    const auto before = Points(t.Averaged());
    for (int bad : {1440, 5000, -1}) {
        SeriesSettings s = settings_;
        s.AveragingPeriod = bad;
        EXPECT_THROW(t.RecalcAveraged(s), EConvertError) << bad;
    }
    const auto after = Points(t.Averaged());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].Value, before[i].Value);
    EXPECT_EQ(t.AveragingPeriod(), 30);
    settings_.AveragingPeriod = 1439;
    EXPECT_NO_THROW(t.RecalcAveraged(settings_));
}

// The averaged series kept up point by point (appends, earlier points,
// equal-time stores, deletions) must equal the one built from scratch.
TEST_F(SeriesTest, IncrementalAveragedEqualsRebuilt) {
    for (int period : {1, 7, 60, 95, 1439}) {
        SCOPED_TRACE(period);
        settings_.AveragingPeriod = period;
        TTIT& a = Sensor(0, 0, 0);
        TTIT& b = Sensor(0, 0, 1);
        a.ClearSeries();
        std::mt19937 rng(static_cast<unsigned>(period));
        std::uniform_int_distribution<int> minute(0, 3 * 24 * 60);
        std::uniform_int_distribution<int> value(-5, 30);
        std::vector<TDateTime> stored;
        TDateTime latest = At(10, 0);
        for (int i = 0; i < 400; ++i) {
            const int kind = i % 10;
            TDateTime t;
            if (kind < 6) {
                latest += minute(rng) / 1440.0 / 50;  // mostly appends
                t = latest;
            } else if (kind < 8) {
                t = At(10, 0) + minute(rng) / 1440.0;  // anywhere, also before the first day
                if (i % 20 == 6) t -= 2;
            } else {
                t = stored[static_cast<size_t>(rng()) % stored.size()];  // the same time again
            }
            stored.push_back(t);
            Store(a, t, value(rng) == 0 ? -999 : value(rng));
            if (i % 50 == 49) a.DeletePoint(static_cast<int64_t>(rng() % 100), settings_);
        }
        auto points = Points(a.Points());
        b.LoadPoints(points, settings_);
        const auto incremental = Points(a.Averaged());
        const auto rebuilt = Points(b.Averaged());
        ASSERT_EQ(incremental.size(), rebuilt.size());
        for (size_t i = 0; i < rebuilt.size(); ++i) {
            EXPECT_EQ(incremental[i].UnixTime(), rebuilt[i].UnixTime()) << i;
            EXPECT_EQ(incremental[i].Value, rebuilt[i].Value) << i;
        }
    }
}

TEST_F(SeriesTest, ChangeSpeedOverFiveDays) {
    TTIT& t = *plant_.UnitAt(1)->SilosAt(2)->SensorAt(3);
    struct Case {
        const char* name;
        std::vector<std::pair<TDateTime, double>> points;
        double change;
    };
    const Case cases[] = {
        {"rise", {{At(1, 12), 10}, {At(2, 12), 11}, {At(3, 12), 12}, {At(4, 12), 13}, {At(5, 12), 14}}, 1.0},
        {"a day missing", {{At(1, 12), 10}, {At(2, 12), 11}, {At(4, 12), 13}, {At(5, 12), 14}}, 0},
        {"a break on one day", {{At(1, 12), 10}, {At(2, 12), 11}, {At(3, 12), 70}, {At(4, 12), 13}, {At(5, 12), 14}}, 0},
        {"a short circuit, then a value that day",
         {{At(1, 12), 10}, {At(2, 12), 11}, {At(3, 10), -36}, {At(3, 12), 16}, {At(4, 12), 13}, {At(5, 12), 18}}, 2.0},
        {"the first point of a day counts",
         {{At(1, 12), 10}, {At(1, 13), 50}, {At(2, 12), 11}, {At(3, 12), 12}, {At(4, 12), 13}, {At(5, 12), 14}}, 1.0},
        {"a day before the five does not count",
         {{At(1, 12) - 3, 40}, {At(2, 12), 10}, {At(3, 12), 11}, {At(4, 12), 12}, {At(5, 12), 13}}, 0},
        {"no points", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.ClearSeries();
        for (auto [time, value] : c.points) Store(t, time, value);
        EXPECT_DOUBLE_EQ(t.ChangeSpeed(At(5, 20)), c.change);
    }
    // The five points go to the "speed" log.
    t.ClearSeries();
    for (int d = 1; d <= 5; ++d) Store(t, At(d, 12), 9.5 + d);
    std::filesystem::remove(dir_.file("speed.log"));
    t.ChangeSpeed(At(5, 20));
    const std::string log = SpeedLog();
    EXPECT_NE(log.find(" : Термоподвеска 2:3 датчик 3 за период времени с 01.03.2025 по 05.03.2025\r\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find(" : 01.03.25 12:00:00.000 0 - 10,500\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : 05.03.25 12:00:00.000 4 - 14,500 dlt = 1,000\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : Полученная дельта = 1,000\r\n"), std::string::npos) << log;
}

// A live poll evaluates the rate flag when it stores its point, so that the
// day's own value takes part; later polls of the same day clear it.
TEST_F(SeriesTest, LiveRateFlagRisesOnTheFifthPolledDay) {
    settings_.UseCheckSpeed = true;
    settings_.CheckSpeed = 0.5;
    TTIT& t = *plant_.UnitAt(1)->SilosAt(2)->SensorAt(3);
    t.Mult = 0.1;
    const TProcedure procedure("U1");
    auto poll = [&](TDateTime when, int16_t tenths) {
        t.ClearReadings();
        t.AddReading(Reply(tenths, 0, 0, 0), when, procedure, settings_);
        t.StorePoint(when, settings_);
    };
    for (int day = 1; day <= 4; ++day) {
        poll(At(day, 12), static_cast<int16_t>(90 + 10 * day));
        EXPECT_FALSE(t.SpeedAlarm) << day;
    }
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    poll(At(5, 12), 140);
    EXPECT_TRUE(t.SpeedAlarm);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().colour, msgcolour::kSpeed);
    EXPECT_EQ(lines.back().text,
              "Термоподвеска 2:3 датчик 3 за период времени с 01.03.2025 по 05.03.2025 "
              "температура изменилась на 1,000");

    // A second poll the same day: exempt, the flag is cleared.
    poll(At(5, 18), 141);
    EXPECT_FALSE(t.SpeedAlarm);
    // The next day looks back again (days 2..6: 11 to 14.5).
    poll(At(6, 12), 145);
    EXPECT_TRUE(t.SpeedAlarm);
    // With the check off a reading clears the flag at once.
    settings_.UseCheckSpeed = false;
    t.ClearReadings();
    t.AddReading(Reply(145, 0, 0, 0), At(7, 12), procedure, settings_);
    EXPECT_FALSE(t.SpeedAlarm);
}

TEST_F(SeriesTest, ArchiveRateFlagHasNoExemption) {
    settings_.UseCheckSpeed = true;
    TTIT& t = Sensor();
    for (int d = 1; d <= 5; ++d) Store(t, At(d, 12), 9.0 + d);
    // The archive reading looks at the points stored so far, on the same day too.
    t.AddArchiveReading(20, At(5, 13), true, settings_);
    EXPECT_TRUE(t.SpeedAlarm);
    settings_.CheckSpeed = 1.0;
    t.AddArchiveReading(20, At(5, 14), true, settings_);
    EXPECT_FALSE(t.SpeedAlarm);  // exactly 1.0 is not more than 1.0
}

TEST_F(SeriesTest, DeletingPoints) {
    settings_.AveragingPeriod = 60;
    TTIT& t = Sensor();
    t.RecalcAveraged(settings_);
    for (int h = 0; h < 6; ++h) Store(t, At(3, h, 30), h);
    t.DeletePoint(2, settings_);
    t.DeletePoint(-1, settings_);
    t.DeletePoint(99, settings_);
    EXPECT_EQ(t.PointCount(), 5);
    EXPECT_EQ(t.AveragedCount(), 5);
    // Unix range, both ends included.
    const int64_t from = DateTimeToUnix(At(3, 3, 30)), to = DateTimeToUnix(At(3, 4, 30));
    EXPECT_EQ(t.DeleteUnixRange(from, to, settings_), 2);
    EXPECT_EQ(t.DeleteUnixRange(from, to, settings_), 0);
    std::vector<double> values;
    for (const auto& p : Points(t.Points())) values.push_back(p.Value);
    EXPECT_EQ(values, (std::vector<double>{0, 1, 5}));
    EXPECT_EQ(t.AveragedCount(), 3);
    EXPECT_EQ(t.AveragedAt(2)->UnixTime(), DateTimeToUnix(At(3, 6)));
    t.ClearSeries();
    EXPECT_EQ(t.PointCount(), 0);
    EXPECT_EQ(t.AveragedCount(), 0);
    EXPECT_EQ(t.CurrentValue(), -999);
}

// While a poll runs it is the series' writer: the operations that remove or
// reorder points refuse and change nothing; storing goes on.
TEST_F(SeriesTest, ReorganisingWhileAPollRunsIsRefused) {
    TTIT& t = Sensor();
    Store(t, At(1, 1), 1);
    {
        TPollActivity poll(plant_);
        EXPECT_TRUE(plant_.PollActive());
        EXPECT_THROW(t.ClearSeries(), EPollRunning);
        EXPECT_THROW(t.DeletePoint(0, settings_), EPollRunning);
        EXPECT_THROW(t.DeleteUnixRange(0, INT64_MAX, settings_), EPollRunning);
        EXPECT_THROW(t.RecalcAveraged(settings_), EPollRunning);
        std::vector<TTITPoint> none;
        EXPECT_THROW(t.LoadPoints(none, settings_), EPollRunning);
        try {
            t.ClearSeries();
        } catch (const EPollRunning& e) {
            EXPECT_STREQ(e.what(), "Сначала нужно остановить опрос");
        }
        Store(t, At(1, 2), 2);
        Store(t, At(1, 0), 0);
    }
    EXPECT_FALSE(plant_.PollActive());
    EXPECT_EQ(t.PointCount(), 3);
    t.ClearSeries();
    EXPECT_EQ(t.PointCount(), 0);
}

// A poll thread stores (appends, equal-time re-stores, earlier points, the
// open averaging window) while the main thread draws: every view is ordered
// and every value belongs to its time. Under ThreadSanitizer (README) this
// proves the sensor's shared state free of data races.
TEST_F(SeriesTest, PollStoresWhileViewsRead) {
    settings_.AveragingPeriod = 60;
    std::vector<TTIT*> sensors;
    for (int k = 0; k < 3; ++k) sensors.push_back(&Sensor(0, 1, k));
    for (TTIT* t : sensors) {
        t->Off = 50;
        t->RecalcAveraged(settings_);
    }
    std::atomic<bool> done{false};
    std::atomic<bool> readerEnded{false};
    std::atomic<int64_t> passes{0};
    std::thread view([&] {
        struct End {
            std::atomic<bool>& flag;
            ~End() { flag.store(true); }
        } end{readerEnded};
        while (!done.load()) {
            for (TTIT* t : sensors) {
                (void)t->StateColor(settings_);
                (void)t->ValueText(settings_);
                for (const TPointSeries* s : {&t->Points(), &t->Averaged()}) {
                    const TPointSeries::View v = s->Read();
                    TDateTime last = -1;
                    for (int64_t k = 0; k < v.ChunkCount(); ++k)
                        for (const TStoredPoint& p : v.Chunk(k)) {
                            ASSERT_GT(p.Time(), last);
                            last = p.Time();
                            if (s == &t->Points()) {
                                // Values are the minute of the day, or that plus 0.5.
                                const double minute = std::round((p.Time() - At(1, 0)) * 1440);
                                ASSERT_TRUE(p.Value() == minute || p.Value() == minute + 0.5);
                            }
                        }
                }
            }
            passes.fetch_add(1);
        }
    });
    {
        TPollActivity poll(plant_);
        for (int minute = 0; minute < 6000; minute += 2) {
            const TDateTime t = At(1, 0) + minute / 1440.0;
            for (TTIT* s : sensors) {
                s->ClearReadings();
                s->AddArchiveReading(minute, t, true, settings_);
                s->StorePoint(t, settings_);
                if (minute % 10 == 0) {
                    s->ClearReadings();
                    s->AddArchiveReading(minute + 0.5, t, true, settings_);
                    s->StorePoint(t, settings_);  // equal time: in place
                }
                if (minute % 500 == 0 && minute > 0) {
                    const TDateTime earlier = t - 301 / 1440.0;  // an odd minute
                    s->ClearReadings();
                    s->AddArchiveReading(minute - 301, earlier, true, settings_);
                    s->StorePoint(earlier, settings_);
                }
            }
        }
        while (passes.load() < 20 && !readerEnded.load()) std::this_thread::yield();
        done.store(true);
        view.join();
    }
    ReclaimRetiredSeries(plant_);
    EXPECT_EQ(sensors[0]->PointCount(), 3000 + 11);
}
