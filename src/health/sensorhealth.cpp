/*
 * Judges thermometer sensors by their recent polls. TakeHealthWindow lines up the newest polls of
 * every included sensor of a silo on one merged time axis. AnalyseHealthWindow counts missing
 * answers, out-of-range readings and flips per row, then looks for stuck runs and jumps that
 * neighbouring sensors do not share. HealthReasonTexts and HealthReasonText turn the reason bits
 * into Russian text. FindSuspiciousSensors chains these per silo and keeps only the sensors whose
 * Suspicious() is true. A window cell is NaN when the sensor had no point at that time and
 * kNoValue when it did not answer.
 */
#include "health/sensorhealth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/notation.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm {

namespace {

// A neighbour "moves" when its values over a stuck run spread at least this
// much: below it, the whole spot is quiet and an unchanging value is honest.
constexpr double kNeighbourMoves = 0.1;
// Two poll times closer than this are one poll (StorePoint's own tolerance).
constexpr double kSameTime = 0.000001;

// NaN marks a window cell where the sensor had no point for that poll.
bool Absent(double v) { return std::isnan(v); }
bool NoAnswer(double v) { return v == kNoValue; }
// A reading counts as abnormal when it lies below kShortLimit or above kBreakLimit; the reason
// text calls this a short circuit or a break.
bool Abnormal(double v) { return !Absent(v) && !NoAnswer(v) && (v < kShortLimit || v > kBreakLimit); }
bool Normal(double v) { return !Absent(v) && !NoAnswer(v) && !Abnormal(v); }

// Values are compared to the hundredth. 21.231 and 21.234 both round to 2123 and stay in one run,
// while 21.236 rounds to 2124 and breaks it.
long long Hundredths(double v) { return std::llround(v * 100.0); }

// Only sensors that are in use with a nonzero Off are analysed.
bool Included(const TTIT& s) { return s.InUse && s.Off != 0; }

std::string Num(double v, int decimals) { return FormatFixed(v, decimals, 0, ProgramNotation()); }

// Rows next to `row` on the suspension (by sensor number, not by row, since
// sensors out of use leave no row).
std::vector<int> NeighbourRows(const THealthWindow& w, int row) {
    std::vector<int> out;
    // Neighbours are the sensors numbered one below and one above. A gap in the numbering gives
    // fewer than two, and repeated numbers give more.
    const int no = w.SensorNo[static_cast<size_t>(row)];
    for (size_t r = 0; r < w.SensorNo.size(); ++r)
        if (w.SensorNo[r] == no - 1 || w.SensorNo[r] == no + 1) out.push_back(static_cast<int>(r));
    return out;
}

void FindStuck(const THealthWindow& w, int row, const std::vector<int>& neighbours, const HealthSettings& st,
               TSensorHealth& h) {
    const std::vector<double>& v = w.Values[static_cast<size_t>(row)];
    const size_t n = v.size();
    size_t start = 0;
    while (start < n) {
        // Runs start only at normal readings; NaN, no-answer and abnormal cells are skipped, and
        // they also end a run.
        if (!Normal(v[start])) {
            ++start;
            continue;
        }
        // A run grows while readings stay normal and equal to the hundredth. For example, 20.00,
        // 20.00, 20.001, NaN is a run of 3.
        size_t end = start + 1;
        while (end < n && Normal(v[end]) && Hundredths(v[end]) == Hundredths(v[start])) ++end;
        const int run = static_cast<int>(end - start);
        bool confirmed = false;
        // Only runs of at least StuckPolls are checked. Such a run is confirmed stuck when some
        // neighbour's normal readings over the same polls spread by kNeighbourMoves or more.
        if (run >= st.StuckPolls) {
            for (int nb : neighbours) {
                // lo and hi start at +inf and -inf, so a neighbour with no normal cell gives hi -
                // lo = -inf, which never reaches the threshold.
                double lo = std::numeric_limits<double>::infinity(), hi = -lo;
                for (size_t c = start; c < end; ++c) {
                    const double x = w.Values[static_cast<size_t>(nb)][c];
                    if (!Normal(x)) continue;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
                if (hi - lo >= kNeighbourMoves) {
                    confirmed = true;
                    break;
                }
            }
        }
        // The run reported: the longest confirmed one, else the longest.
        const bool haveConfirmed = (h.Reasons & health::kStuck) != 0;
        // Until some run is confirmed, any longer run replaces the reported one, even a run
        // shorter than StuckPolls. Once one is confirmed, only longer confirmed runs replace it.
        // For example, an unconfirmed run of 12 followed by a confirmed run of 8 ends with
        // StuckRun 8.
        if ((confirmed && (!haveConfirmed || run > h.StuckRun)) || (!haveConfirmed && run > h.StuckRun)) {
            h.StuckRun = run;
            h.StuckValue = v[start];
        }
        if (confirmed) h.Reasons |= health::kStuck;
        // start jumps to end, so each cell belongs to at most one run and the loop always
        // advances.
        start = end;
    }
}

void FindJumps(const THealthWindow& w, int row, const std::vector<int>& neighbours, const HealthSettings& st,
               TSensorHealth& h) {
    const std::vector<double>& v = w.Values[static_cast<size_t>(row)];
    for (size_t c = 1; c < v.size(); ++c) {
        // A step counts only between two consecutive normal readings; a gap or fault between them
        // hides it.
        if (!Normal(v[c - 1]) || !Normal(v[c])) continue;
        const double d = v[c] - v[c - 1];
        // Steps of Jump or less are ignored.
        if (std::fabs(d) <= st.Jump) continue;
        bool followed = false;
        for (int nb : neighbours) {
            const std::vector<double>& u = w.Values[static_cast<size_t>(nb)];
            if (!Normal(u[c - 1]) || !Normal(u[c])) continue;
            const double dn = u[c] - u[c - 1];
            // A neighbour explains the jump when its step over the same two polls goes the same
            // way and is at least half as large. For example, against an own step of +3.0, a
            // neighbour's +1.5 explains it, but +1.4 or -3.0 do not.
            if ((dn > 0) == (d > 0) && std::fabs(dn) >= std::fabs(d) / 2) {
                followed = true;
                break;
            }
        }
        if (followed) continue;
        ++h.Jumps;
        // WorstJump keeps its sign for the text; when two jumps are the same size, the earlier one
        // stays.
        if (std::fabs(d) > std::fabs(h.WorstJump)) h.WorstJump = d;
    }
    if (h.Jumps > 0) h.Reasons |= health::kJump;
}

}  // namespace

THealthWindow TakeHealthWindow(const TSilos& silo, int polls) {
    THealthWindow w;
    // A poll count of zero or less gives an empty window.
    if (polls <= 0) return w;
    const size_t keep = static_cast<size_t>(polls);
    // The silo's poll times: the newest `polls` of every sensor, merged.
    std::vector<const TTIT*> sensors;
    std::vector<TDateTime> times;
    for (const auto& s : silo.Sensors()) {
        if (!Included(*s)) continue;
        sensors.push_back(s.get());
        TPointSeries::View view = s->Points().Read();
        // Each sensor adds at most its newest polls times. When sensors were polled at different
        // moments, the merged list holds more distinct times than that, and the oldest surplus is
        // dropped below.
        for (int64_t i = std::max<int64_t>(0, view.Count() - polls); i < view.Count(); ++i)
            times.push_back(view[i].Time());
    }
    std::sort(times.begin(), times.end());
    for (TDateTime t : times)
        if (w.Times.empty() || t - w.Times.back() > kSameTime) w.Times.push_back(t);
    // Only the newest polls times are kept.
    if (w.Times.size() > keep) w.Times.erase(w.Times.begin(), w.Times.end() - static_cast<ptrdiff_t>(keep));
    if (w.Times.empty()) return w;

    for (const TTIT* s : sensors) {
        std::vector<double> row(w.Times.size(), std::numeric_limits<double>::quiet_NaN());
        TPointSeries::View view = s->Points().Read();
        // The walk starts from the LowerBound of the oldest window time minus the tolerance, so
        // older points are not scanned one by one.
        int64_t i = view.LowerBound(w.Times.front() - kSameTime);
        size_t c = 0;
        // Both lists ascend: one merge walk.
        while (i < view.Count() && c < w.Times.size()) {
            const TDateTime t = view[i].Time();
            // A point more than kSameTime before the current window time matches no cell and is
            // skipped; a window time with no point near it stays NaN.
            if (t < w.Times[c] - kSameTime) {
                ++i;
            } else if (t > w.Times[c] + kSameTime) {
                ++c;
            } else {
                // At most one point fills each cell; both indices then advance, so another point
                // close to the same time is compared with the next window time.
                row[c] = view[i].Value();
                ++i;
                ++c;
            }
        }
        // SensorNo and Values are pushed together, so row r of each describes the same sensor;
        // rows follow the silo's sensor order.
        w.SensorNo.push_back(s->No);
        w.Values.push_back(std::move(row));
    }
    return w;
}

std::vector<TSensorHealth> AnalyseHealthWindow(const THealthWindow& w, const HealthSettings& st) {
    std::vector<TSensorHealth> out;
    out.reserve(w.Values.size());
    for (size_t r = 0; r < w.Values.size(); ++r) {
        const int row = static_cast<int>(r);
        TSensorHealth h;
        h.Row = row;
        h.SensorNo = w.SensorNo[r];
        const std::vector<double>& v = w.Values[r];
        // Flaps count changes between normal and short/break across answered polls. NaN and
        // no-answer cells do not reset the last state, so normal, no answer, break counts as one
        // flap.
        int lastState = -1;  // 0 normal, 1 short or break
        for (double x : v) {
            if (Absent(x)) continue;
            // Polls counts every cell that has a point, answered or not.
            ++h.Polls;
            if (NoAnswer(x)) {
                ++h.NoAnswer;
                continue;
            }
            const int state = Abnormal(x) ? 1 : 0;
            if (state == 1) ++h.OutOfRange;
            if (lastState >= 0 && state != lastState) ++h.Flaps;
            lastState = state;
        }
        // Each count at or above its threshold in the settings sets that reason bit.
        if (h.NoAnswer >= st.NoAnswer) h.Reasons |= health::kNoAnswer;
        if (h.OutOfRange >= st.OutOfRange) h.Reasons |= health::kOutOfRange;
        if (h.Flaps >= st.Flaps) h.Reasons |= health::kFlapping;
        // FindStuck and FindJumps add their reason bits and figures to the same record h.
        const std::vector<int> neighbours = NeighbourRows(w, row);
        FindStuck(w, row, neighbours, st, h);
        FindJumps(w, row, neighbours, st, h);
        out.push_back(h);
    }
    return out;
}

std::vector<std::string> HealthReasonTexts(const TSensorHealth& h) {
    std::vector<std::string> out;
    // Shared suffix naming how many polls the counts are out of.
    const std::string of = " из " + std::to_string(h.Polls) + " опросов";
    if (h.Reasons & health::kNoAnswer) out.push_back("нет ответа в " + std::to_string(h.NoAnswer) + of);
    if (h.Reasons & health::kOutOfRange)
        out.push_back("вне -36..70 (КЗ или обрыв) в " + std::to_string(h.OutOfRange) + of);
    if (h.Reasons & health::kFlapping)
        out.push_back("переключается между нормой и КЗ/обрывом: " + std::to_string(h.Flaps) + " раз");
    if (h.Reasons & health::kStuck)
        out.push_back("залипание: " + Num(h.StuckValue, 2) + " °C " + std::to_string(h.StuckRun) +
                      " опросов подряд, соседи меняются");
    if (h.Reasons & health::kJump)
        out.push_back(std::string("скачок ") + (h.WorstJump > 0 ? "+" : "") + Num(h.WorstJump, 1) +
                      " °C без соседей (" + std::to_string(h.Jumps) + " раз)");
    return out;
}

std::string HealthReasonText(const TSensorHealth& h) {
    std::string out;
    for (const std::string& t : HealthReasonTexts(h)) {
        // The texts are joined with "; " in the order HealthReasonTexts gives them; no reasons
        // gives an empty string.
        if (!out.empty()) out += "; ";
        out += t;
    }
    return out;
}

std::vector<TSuspiciousSensor> FindSuspiciousSensors(const std::vector<TSilos*>& silos,
                                                     const HealthSettings& settings) {
    std::vector<TSuspiciousSensor> out;
    for (TSilos* silo : silos) {
        // Null silo pointers are skipped.
        if (!silo) continue;
        // Each silo gets its own window, whose length comes from settings.Polls.
        const THealthWindow w = TakeHealthWindow(*silo, settings.Polls);
        for (const TSensorHealth& h : AnalyseHealthWindow(w, settings))
            if (h.Suspicious()) out.push_back(TSuspiciousSensor{silo, h});
    }
    return out;
}

}  // namespace silotherm
