// What the temperature graph draws: the screen decimation, the step form of
// a line, the temperature axis and the cursor read-out.
#include "plant/graphdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace silotherm;

namespace {

void Fill(TPointSeries& s, const std::vector<TChartPoint>& points) {
    std::vector<TTITPoint> p;
    for (const TChartPoint& c : points) p.emplace_back(c.X, c.Y);
    s.Assign(p);
}

bool SamePoint(const TChartPoint& a, const TChartPoint& b) { return a.X == b.X && a.Y == b.Y; }

}  // namespace

// For random series (spikes, -999 gaps, bursts of points in one column) and
// random windows: the result is a subsequence of the series in time order,
// at most two points per column plus the two neighbours, and every column's
// lowest and highest value is in it.
TEST(GraphData, DecimationKeepsEveryExtreme) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u01(0, 1);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<TChartPoint> series;
        TDateTime t = 45000;
        const int n = 50 + static_cast<int>(u01(rng) * 5000);
        for (int i = 0; i < n; ++i) {
            t += u01(rng) < 0.2 ? 0.00001 : u01(rng) / 24;  // bursts and hours
            double v = 15 + 5 * std::sin(i / 50.0) + u01(rng);
            if (u01(rng) < 0.01) v = kNoValue;
            if (u01(rng) < 0.01) v = 80 + u01(rng) * 20;
            series.push_back({t, v});
        }
        TPointSeries s;
        Fill(s, series);
        const TPointSeries::View v = s.Read();

        const TDateTime from = series.front().X + u01(rng) * (t - series.front().X) * 0.5;
        const TDateTime to = from + u01(rng) * (t - from) * 1.2;
        const int columns = 1 + static_cast<int>(u01(rng) * 400);
        std::vector<TChartPoint> out;
        DecimateForScreen(v, from, to, columns, out);

        // A subsequence in order.
        size_t j = 0;
        for (const TChartPoint& p : out) {
            while (j < series.size() && !SamePoint(series[j], p)) ++j;
            ASSERT_LT(j, series.size()) << "not a point of the series, or out of order";
            ++j;
        }
        // Per column: the extremes are kept.
        std::vector<double> low(static_cast<size_t>(columns), 1e9), high(static_cast<size_t>(columns), -1e9);
        int inRange = 0;
        for (const TChartPoint& p : series) {
            if (p.X < from || p.X > to) continue;
            ++inRange;
            const auto c = static_cast<size_t>(
                std::clamp<int64_t>(static_cast<int64_t>((p.X - from) * (columns / (to - from))), 0, columns - 1));
            low[c] = std::min(low[c], p.Y);
            high[c] = std::max(high[c], p.Y);
        }
        EXPECT_LE(out.size(), static_cast<size_t>(std::min(2 * columns, inRange) + 2));
        for (size_t c = 0; c < low.size(); ++c) {
            if (low[c] > high[c]) continue;
            const auto inColumn = [&](double y) {
                return std::any_of(out.begin(), out.end(), [&](const TChartPoint& p) {
                    return p.X >= from && p.X <= to && p.Y == y &&
                           std::clamp<int64_t>(static_cast<int64_t>((p.X - from) * (columns / (to - from))), 0,
                                               columns - 1) == static_cast<int64_t>(c);
                });
            };
            EXPECT_TRUE(inColumn(low[c])) << "column " << c;
            EXPECT_TRUE(inColumn(high[c])) << "column " << c;
        }
        // The neighbours outside the window, so the line reaches the edges.
        const auto before = std::find_if(series.rbegin(), series.rend(), [&](const TChartPoint& p) { return p.X < from; });
        if (before != series.rend()) {
            EXPECT_TRUE(SamePoint(out.front(), *before));
        }
        const auto after = std::find_if(series.begin(), series.end(), [&](const TChartPoint& p) { return p.X > to; });
        if (after != series.end()) {
            EXPECT_TRUE(SamePoint(out.back(), *after));
        }

        // Without columns (the printer): every point in the window.
        std::vector<TChartPoint> all;
        DecimateForScreen(v, from, to, 0, all);
        EXPECT_EQ(all.size(), static_cast<size_t>(inRange) + (before != series.rend()) + (after != series.end()));
    }
}

// A column with many points keeps its highest and lowest in time order; a
// column with one point keeps it once; empty input and an inverted window
// give nothing.
TEST(GraphData, DecimationOfOneColumn) {
    TPointSeries s;
    Fill(s, {{1.0, 5}, {1.1, 9}, {1.2, 1}, {1.3, 7}, {1.4, 6}, {2.5, 3}});
    std::vector<TChartPoint> out;
    DecimateForScreen(s.Read(), 1.0, 3.0, 2, out);
    const std::vector<TChartPoint> expected = {{1.1, 9}, {1.2, 1}, {2.5, 3}};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(SamePoint(out[i], expected[i])) << i;

    out.clear();
    DecimateForScreen(s.Read(), 3.0, 1.0, 10, out);
    EXPECT_TRUE(out.empty());
    TPointSeries empty;
    DecimateForScreen(empty.Read(), 0, 10, 10, out);
    EXPECT_TRUE(out.empty());
}

// A corner before each change of value, where it shows: not after an equal
// value, nor (on the screen) within a pixel of the previous point.
TEST(GraphData, StepLine) {
    const std::vector<TChartPoint> in = {{1, 10}, {2, 12}, {4, kNoValue}, {4.5, kNoValue}, {4.6, 3}};
    const struct {
        double minGap;
        std::vector<TChartPoint> steps;
    } cases[] = {
        {0, {{1, 10}, {2, 10}, {2, 12}, {4, 12}, {4, kNoValue}, {4.5, kNoValue}, {4.6, kNoValue}, {4.6, 3}}},
        {0.2, {{1, 10}, {2, 10}, {2, 12}, {4, 12}, {4, kNoValue}, {4.5, kNoValue}, {4.6, 3}}},
    };
    for (const auto& c : cases) {
        std::vector<TChartPoint> out;
        AppendStepLine(in, out, c.minGap);
        ASSERT_EQ(out.size(), c.steps.size()) << c.minGap;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(SamePoint(out[i], c.steps[i])) << c.minGap << " " << i;
    }
    std::vector<TChartPoint> out;
    AppendStepLine({}, out);
    EXPECT_TRUE(out.empty());
}

TEST(GraphData, TemperatureAxis) {
    EXPECT_EQ(AutoTemperatureRange(12.3, 18.7), (std::pair<double, double>{12, 19}));
    EXPECT_EQ(AutoTemperatureRange(-999, 20.5), (std::pair<double, double>{-999, 21}));
    EXPECT_EQ(AutoTemperatureRange(15, 15), (std::pair<double, double>{15, 16}));
    const struct {
        double range, pixels, label, step;
    } steps[] = {
        {10, 400, 20, 1},     // 10 labels fit in 20
        {30, 400, 20, 2},
        {1019, 400, 20, 100},  // an axis down to -999
        {5, 0, 20, 1},
    };
    for (const auto& c : steps) EXPECT_EQ(TemperatureTickStep(c.range, c.pixels, c.label), c.step) << c.range;
}

// The display precision modulo 4 decimals: one in the half-degree mode (5).
TEST(GraphData, CursorReadout) {
    const TDateTime t = EncodeDateTime(2025, 6, 5, 14, 3, 7, 0);
    const struct {
        int digits;
        double value;
        const char* text;
    } cases[] = {
        {1, 12.34, "время: 05.06.2025 14:03:07; значение:  12,3°C "},
        {5, 12.5, "время: 05.06.2025 14:03:07; значение:  12,5°C "},
        {0, -3.6, "время: 05.06.2025 14:03:07; значение:    -4°C "},
        {3, 7.25, "время: 05.06.2025 14:03:07; значение: 7,250°C "},
        {4, 7.25, "время: 05.06.2025 14:03:07; значение:     7°C "},
    };
    for (const auto& c : cases) EXPECT_EQ(CursorReadout(t, c.value, c.digits), c.text) << c.digits;
}
