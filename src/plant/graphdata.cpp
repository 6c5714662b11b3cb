/*
 * Prepares the temperature graph's data without a window. DecimateForScreen walks a TPointSeries
 * view chunk by chunk from a binary-searched start. It hands each pixel column's points to a
 * Column, which keeps the lowest and highest point and writes them in time order when the column
 * changes. AppendStepLine turns a point list into a step line, AutoTemperatureRange and
 * TemperatureTickStep size the axis, and CursorReadout formats the mouse read-out in the program's
 * notation.
 */
#include "plant/graphdata.h"

#include <algorithm>
#include <cmath>

#include "common/notation.h"

namespace silotherm {

namespace {

// One column's lowest and highest point, by their index in the series.
class Column {
public:
    // Opens a column with one point as both low and high; because Add compares strictly, ties keep
    // the earlier point.
    void Start(int64_t i, const TChartPoint& p) {
        low_ = high_ = {i, p};
        open_ = true;
    }
    void Add(int64_t i, const TChartPoint& p) {
        if (p.Y < low_.p.Y) low_ = {i, p};
        if (p.Y > high_.p.Y) high_ = {i, p};
    }
    void Flush(std::vector<TChartPoint>& out) {
        if (!open_) return;
        open_ = false;
        // The lower-indexed point is written first, which keeps the pair in time order. A
        // one-point or flat column has low and high at the same index and writes a single point.
        const Kept& first = low_.i <= high_.i ? low_ : high_;
        const Kept& second = low_.i <= high_.i ? high_ : low_;
        out.push_back(first.p);
        if (second.i != first.i) out.push_back(second.p);
    }

private:
    struct Kept {
        int64_t i = 0;
        TChartPoint p;
    };
    Kept low_, high_;
    bool open_ = false;
};

}  // namespace

void DecimateForScreen(const TPointSeries::View& v, TDateTime from, TDateTime to, int columns,
                       std::vector<TChartPoint>& out) {
    const int64_t n = v.Count();
    // Nothing is drawn for an empty series or for a reversed or NaN range.
    if (n == 0 || !(from <= to)) return;
    const int64_t start = v.LowerBound(from);
    // The point just before from lets the line enter at the plot's left edge.
    if (start > 0) out.push_back({v[start - 1].Time(), v[start - 1].Value()});

    const double span = to - from;
    // Columns per day; for a zero-width range perDay is 0, so every point falls in column 0.
    const double perDay = span > 0 ? columns / span : 0;
    Column column;
    int64_t currentColumn = -1;
    for (int64_t c = start >> TPointSeries::kChunkShift; c < v.ChunkCount(); ++c) {
        const std::span<const TStoredPoint> chunk = v.Chunk(c);
        const int64_t base = c << TPointSeries::kChunkShift;
        // In the first chunk the walk begins at start - base, and in later chunks at 0.
        for (int64_t k = std::max<int64_t>(start - base, 0); k < static_cast<int64_t>(chunk.size()); ++k) {
            const TStoredPoint& sp = chunk[static_cast<size_t>(k)];
            const TChartPoint p{sp.Time(), sp.Value()};
            // The first point after to closes the open column and is added as is, which ends the
            // walk.
            if (p.X > to) {
                column.Flush(out);
                out.push_back(p);
                return;
            }
            if (columns <= 0) {
                out.push_back(p);
                continue;
            }
            // Example: with from 0, to 2 days and 400 columns, perDay is 200, so a point at 0.5
            // days lands in column 100. The clamp keeps a point exactly at to in column 399.
            const int64_t col = std::clamp<int64_t>(static_cast<int64_t>((p.X - from) * perDay), 0, columns - 1);
            if (col != currentColumn) {
                column.Flush(out);
                column.Start(base + k, p);
                currentColumn = col;
            } else {
                column.Add(base + k, p);
            }
        }
    }
    column.Flush(out);
}

void AppendStepLine(std::span<const TChartPoint> points, std::vector<TChartPoint>& out, double minGap) {
    if (points.empty()) return;
    // Reserves room for the worst case, a corner before every point but the first.
    out.reserve(out.size() + points.size() * 2 - 1);
    out.push_back(points[0]);
    for (size_t i = 1; i < points.size(); ++i) {
        // Example: (1, 20) followed by (2, 25) with minGap 0 adds the corner (2, 20), so the line
        // holds 20 until time 2 and then rises. Equal values need no corner.
        if (points[i].X - points[i - 1].X > minGap && points[i].Y != points[i - 1].Y)
            out.push_back({points[i].X, points[i - 1].Y});
        out.push_back(points[i]);
    }
}

std::pair<double, double> AutoTemperatureRange(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return {0, 1};
    // Example: 19.3 to 21.7 gives 19 to 22, and 20 to 20 widens to 20 to 21.
    double a = std::floor(lo), b = std::ceil(hi);
    if (b - a < 1) b = a + 1;
    return {a, b};
}

double TemperatureTickStep(double range, double axisPixels, double labelPixels) {
    if (!(range > 0) || !(axisPixels > 0) || !(labelPixels > 0)) return 1;
    const double fitting = std::max(1.0, std::floor(axisPixels / labelPixels));
    static const double kMantissas[] = {1, 2, 5};
    // Tries 1, 2, 5, 10, 20, 50 and so on. Example: a range of 30 on a 300-pixel axis with
    // 20-pixel labels fits 15 labels; a step of 1 needs 30, and a step of 2 needs 15, so 2 is
    // returned.
    for (double scale = 1; scale < 1e12; scale *= 10)
        for (double m : kMantissas)
            if (range / (m * scale) <= fitting) return m * scale;
    return 1e12;
}

std::string CursorReadout(TDateTime t, double value, int tempDigits) {
    // The double modulo keeps decimals in 0..3 even for a negative tempDigits: -1 gives 3 and 5
    // gives 1.
    const int decimals = ((tempDigits % 4) + 4) % 4;
    return "время: " + FormatDateTime("ddddd tt", t) + "; значение: " +
           FormatFixed(value, decimals, 5, ProgramNotation()) + "°C ";
}

}  // namespace silotherm
