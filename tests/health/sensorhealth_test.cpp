// Sensor health: a table of series per reason, with the series that must not
// be flagged beside them; then the window taken from a silo's stored points.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "health/sensorhealth.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"

using namespace silotherm;

namespace {

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();
constexpr int kPolls = 12;

// Three sensors of one suspension (No 0, 1, 2) over 12 polls, each warming
// 0.3 °C a poll from its own level: every sensor moves, none is suspicious.
std::vector<std::vector<double>> Moving() {
    std::vector<std::vector<double>> rows(3, std::vector<double>(kPolls));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < kPolls; ++c) rows[r][c] = 15.0 + r + 0.3 * c;
    return rows;
}

struct HealthCase {
    const char* name;
    std::function<void(std::vector<std::vector<double>>&)> edit;
    std::vector<unsigned> expected;  // per row
    const char* text = "";           // a part of row 1's reason text
};

const unsigned kNone = 0;

std::vector<HealthCase> Cases() {
    using R = std::vector<std::vector<double>>;
    const double kNoAns = kNoValue;
    return {
        {"healthy silo", [](R&) {}, {kNone, kNone, kNone}},
        {"three polls without answer", [=](R& v) { v[1][2] = v[1][6] = v[1][9] = kNoAns; },
         {kNone, health::kNoAnswer, kNone}, "нет ответа в 3 из 12 опросов"},
        {"two polls without answer are tolerated", [=](R& v) { v[1][2] = v[1][6] = kNoAns; },
         {kNone, kNone, kNone}},
        {"polls the sensor was not in are not missed answers",
         [](R& v) { v[1][0] = v[1][1] = v[1][2] = v[1][3] = kAbsent; }, {kNone, kNone, kNone}},
        {"a break three polls running", [](R& v) { v[1][4] = v[1][5] = v[1][6] = 75; },
         {kNone, health::kOutOfRange, kNone}, "вне -36..70 (КЗ или обрыв) в 3 из 12 опросов"},
        {"a short circuit all along",
         [](R& v) { for (double& x : v[1]) x = -40; }, {kNone, health::kOutOfRange, kNone}},
        {"-36 and 70 are normal values",
         [](R& v) { for (int c = 0; c < kPolls; ++c) { v[1][c] = c % 2 ? -36 : -35.9; v[2][c] = c % 2 ? 70 : 69.9; } },
         {kNone, kNone, kNone}},
        {"flapping between normal and break",
         [](R& v) { v[1][3] = 75; v[1][5] = 80; }, {kNone, health::kFlapping, kNone},
         "переключается между нормой и КЗ/обрывом: 4 раз"},
        {"a no-answer between two breaks is no flap",
         [=](R& v) { v[1][3] = 75; v[1][4] = kNoAns; v[1][5] = 75; }, {kNone, kNone, kNone}},
        {"stuck while the neighbours warm",
         [](R& v) { for (int c = 2; c < 10; ++c) v[1][c] = 17.35 + (c % 2 ? 0.004 : -0.004); },
         {kNone, health::kStuck, kNone}, "залипание: 17,35 °C 8 опросов подряд"},
        {"stuck for one poll less than the threshold",
         [](R& v) { for (int c = 2; c < 7; ++c) v[1][c] = 17.35; }, {kNone, kNone, kNone}},
        {"a quiet silo is not stuck",
         [](R& v) { for (auto& row : v) for (double& x : row) x = 18.0; }, {kNone, kNone, kNone}},
        {"one hundredth of movement is not stuck",
         [](R& v) { for (int c = 0; c < kPolls; ++c) v[1][c] = c % 2 ? 21.36 : 21.35; }, {kNone, kNone, kNone}},
        {"stuck with one neighbour quiet and one moving",
         [](R& v) { for (int c = 0; c < kPolls; ++c) { v[1][c] = 21.0; v[0][c] = 15.0; } },
         {kNone, health::kStuck, kNone}},
        {"a jump no neighbour followed",
         [](R& v) { for (int c = 6; c < kPolls; ++c) v[1][c] += 6; }, {kNone, health::kJump, kNone},
         "скачок +6,3 °C без соседей (1 раз)"},
        {"a spike is two jumps", [](R& v) { v[1][6] -= 8; }, {kNone, health::kJump, kNone},
         "скачок +8,3 °C без соседей (2 раз)"},
        {"a jump the whole suspension made",
         [](R& v) { for (auto& row : v) for (int c = 6; c < kPolls; ++c) row[c] += 6; }, {kNone, kNone, kNone}},
        {"a neighbour following half the way",
         [](R& v) { for (int c = 6; c < kPolls; ++c) { v[1][c] += 6; v[2][c] += 3; } },
         {kNone, kNone, kNone}},
        {"a neighbour moving the other way does not follow",
         [](R& v) { for (int c = 6; c < kPolls; ++c) { v[1][c] += 6; v[2][c] -= 3; } },
         {kNone, health::kJump, kNone}},
        {"a change of exactly the limit is no jump",
         [](R& v) { for (int c = 0; c < kPolls; ++c) v[1][c] = c < 6 ? 20.0 - 0.25 * (5 - c) : 25.0 + 0.25 * (c - 6); },
         {kNone, kNone, kNone}},
        {"no jump across a missed answer",
         [=](R& v) { v[1][5] = kNoAns; for (int c = 6; c < kPolls; ++c) v[1][c] += 9; }, {kNone, kNone, kNone}},
        {"a break is no jump", [](R& v) { v[1][6] = 75; v[1][7] = 20; }, {kNone, kNone, kNone}},
        {"several reasons at once",
         [=](R& v) { v[1][0] = v[1][1] = v[1][2] = kNoAns; v[1][8] += 7; },
         {kNone, health::kNoAnswer | health::kJump, kNone}},
    };
}

}  // namespace

TEST(SensorHealth, SeriesPerReason) {
    HealthSettings settings;  // 3 no answers, 3 out of range, 6 stuck polls, 5 °C, 3 flaps
    for (const HealthCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        THealthWindow w;
        w.Values = Moving();
        c.edit(w.Values);
        w.SensorNo = {0, 1, 2};
        for (int i = 0; i < kPolls; ++i) w.Times.push_back(46000 + i / 24.0);
        const std::vector<TSensorHealth> result = AnalyseHealthWindow(w, settings);
        ASSERT_EQ(result.size(), 3u);
        for (size_t r = 0; r < 3; ++r) {
            EXPECT_EQ(result[r].Reasons, c.expected[r]) << "row " << r << ": " << HealthReasonText(result[r]);
            EXPECT_EQ(result[r].SensorNo, static_cast<int>(r));
        }
        if (*c.text) {
            EXPECT_NE(HealthReasonText(result[1]).find(c.text), std::string::npos) << HealthReasonText(result[1]);
        }
    }
}

// Neighbours are the sensors above and below on the suspension, found by
// number: a sensor out of use leaves no row, and the row next to it is not
// its neighbour.
TEST(SensorHealth, NeighboursAreAdjacentSensorNumbers) {
    HealthSettings settings;
    THealthWindow w;
    w.Values = Moving();
    for (int c = 0; c < kPolls; ++c) w.Values[1][c] = 21.0;
    for (int i = 0; i < kPolls; ++i) w.Times.push_back(46000 + i / 24.0);
    w.SensorNo = {0, 3, 4};  // the stuck sensor 3 has only sensor 4 beside it
    w.Values[2].assign(kPolls, 17.0);  // and sensor 4 is quiet
    EXPECT_EQ(AnalyseHealthWindow(w, settings)[1].Reasons, kNone);
    w.SensorNo = {0, 3, 2};  // now sensor 2 (quiet) and nothing else
    EXPECT_EQ(AnalyseHealthWindow(w, settings)[1].Reasons, kNone);
    w.SensorNo = {2, 3, 4};  // sensor 2 moves
    EXPECT_EQ(AnalyseHealthWindow(w, settings)[1].Reasons, health::kStuck);
}

namespace {

class SiloHealth : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& s : Silo().Sensors()) s->Off = 100;  // set up
    }
    TSilos& Silo(int no = 0) { return *plant_.UnitAt(0)->SilosAt(no); }
    void Load(TTIT& t, std::vector<TTITPoint> points) { t.LoadPoints(points, series_); }

    THardConfig plant_{1, 2, 4};
    SeriesSettings series_;
};

TDateTime Hour(int h) { return EncodeDateTime(2026, 12, 1, 0, 0, 0, 0) + h / 24.0; }

}  // namespace

// The window is the silo's newest polls, matched by time across sensors: a
// sensor that missed a poll has a gap there, not a shifted series; sensors
// out of use or not set up have no row.
TEST_F(SiloHealth, WindowMatchesPollsByTime) {
    TSilos& silo = Silo();
    for (int s = 0; s < 4; ++s) {
        std::vector<TTITPoint> pts;
        for (int h = 0; h < 40; ++h)
            if (!(s == 1 && h == 38)) pts.emplace_back(Hour(h), 10.0 * s + h);
        Load(*silo.SensorAt(s), pts);
    }
    silo.SensorAt(2)->InUse = false;
    silo.SensorAt(3)->Off = 0;

    const THealthWindow w = TakeHealthWindow(silo, 5);
    ASSERT_EQ(w.Times.size(), 5u);
    EXPECT_NEAR(w.Times.front(), Hour(35), 1e-9);
    EXPECT_NEAR(w.Times.back(), Hour(39), 1e-9);
    ASSERT_EQ(w.SensorNo, (std::vector<int>{0, 1}));
    EXPECT_DOUBLE_EQ(w.Values[0][0], 35.0);
    EXPECT_DOUBLE_EQ(w.Values[1][2], 47.0);
    EXPECT_TRUE(std::isnan(w.Values[1][3]));  // sensor 1 missed hour 38
    EXPECT_DOUBLE_EQ(w.Values[1][4], 49.0);
}

// The board's walk names the silo and the sensor, and leaves healthy silos
// and silos without points out.
TEST_F(SiloHealth, FindsSuspiciousSensorsOfTheBoard) {
    HealthSettings settings;
    settings.Polls = 10;
    TSilos& a = Silo(0);
    for (int s = 0; s < 4; ++s) {
        std::vector<TTITPoint> pts;
        for (int h = 0; h < 30; ++h) pts.emplace_back(Hour(h), s == 2 && h > 25 ? kNoValue : 12.0 + s + 0.2 * h);
        Load(*a.SensorAt(s), pts);
    }
    const std::vector<TSuspiciousSensor> found = FindSuspiciousSensors({&a, &Silo(1)}, settings);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Silo, &a);
    EXPECT_EQ(found[0].Health.SensorNo, 2);
    EXPECT_EQ(found[0].Health.Reasons, health::kNoAnswer);
    EXPECT_EQ(HealthReasonText(found[0].Health), "нет ответа в 4 из 10 опросов");
}
