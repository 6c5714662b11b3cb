#include "plant/history.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "plant/hardconfig.h"

namespace silotherm {

namespace {

// A point as the merge sees it: ordered by (key, day), which is the order of
// every series (both grow with the point's time). `ordinal` is the sensor's
// place in the board walk; of equal points the lowest ordinal was met first.
struct Met {
    int64_t key;
    TDateTime time;
    double value;
    int32_t day;
    int32_t ordinal;
};

int32_t DayOf(TDateTime t) {
    const double d = std::trunc(t);
    if (!(d > INT32_MIN)) return INT32_MIN;  // NaN too
    if (d >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(d);
}

bool Less(const Met& a, int64_t key, int32_t day) {
    return a.key < key || (a.key == key && a.day < day);
}
bool Less(const Met& a, const Met& b) { return Less(a, b.key, b.day); }
bool Same(const Met& a, int64_t key, int32_t day) { return a.key == key && a.day == day; }

using Run = std::vector<Met>;

// Whether every point of the view is already in `run`: one pass, jumping over
// the run's polls the sensor did not take part in.
bool Contains(const Run& run, const TPointSeries::View& v) {
    size_t j = 0;
    const size_t n = run.size();
    for (int64_t c = 0; c < v.ChunkCount(); ++c)
        for (const TStoredPoint& p : v.Chunk(c)) {
            const int64_t key = p.UnixTime();
            const int32_t day = DayOf(p.Time());
            if (j < n && Same(run[j], key, day)) {
                ++j;
                continue;
            }
            if (j > 0 && Same(run[j - 1], key, day)) continue;  // a repeated time
            if (j < n && Less(run[j], key, day)) {
                j = static_cast<size_t>(
                    std::lower_bound(run.begin() + static_cast<ptrdiff_t>(j) + 1, run.end(), Met{key, 0, 0, day, 0},
                                     [](const Met& a, const Met& b) { return Less(a, b); }) -
                    run.begin());
                if (j < n && Same(run[j], key, day)) {
                    ++j;
                    continue;
                }
            }
            return false;
        }
    return true;
}

// The view's distinct points, first of equal ones kept.
void Materialise(const TPointSeries::View& v, int32_t ordinal, Run& out) {
    out.clear();
    out.reserve(static_cast<size_t>(v.Count()));
    bool sorted = true;
    for (int64_t c = 0; c < v.ChunkCount(); ++c)
        for (const TStoredPoint& p : v.Chunk(c)) {
            const Met m{p.UnixTime(), p.Time(), p.Value(), DayOf(p.Time()), ordinal};
            if (!out.empty()) {
                if (Same(out.back(), m.key, m.day)) continue;
                if (Less(m, out.back())) sorted = false;
            }
            out.push_back(m);
        }
    if (!sorted) {
        // A series out of time order is a fault elsewhere; keep the index sound.
        std::stable_sort(out.begin(), out.end(), [](const Met& a, const Met& b) { return Less(a, b); });
        out.erase(std::unique(out.begin(), out.end(),
                              [](const Met& a, const Met& b) { return Same(a, b.key, b.day); }),
                  out.end());
    }
}

// Both runs sorted and distinct; of equal points the earlier run's is kept.
Run Merge(const Run& earlier, const Run& later) {
    Run out;
    out.reserve(earlier.size() + later.size());
    size_t i = 0, j = 0;
    while (i < earlier.size() && j < later.size()) {
        if (Less(later[j], earlier[i])) {
            out.push_back(later[j++]);
        } else {
            if (Same(later[j], earlier[i].key, earlier[i].day)) ++j;
            out.push_back(earlier[i++]);
        }
    }
    out.insert(out.end(), earlier.begin() + static_cast<ptrdiff_t>(i), earlier.end());
    out.insert(out.end(), later.begin() + static_cast<ptrdiff_t>(j), later.end());
    return out;
}

THistoryEntry EntryOf(const Met& m) { return THistoryEntry{m.key, m.time, m.value}; }

}  // namespace

bool HistoryEntryBefore(int64_t a, int64_t b, int direction) {
    const auto low = [](int64_t k) { return static_cast<int32_t>(static_cast<uint32_t>(k)); };
    return direction == 1 ? low(a) < low(b) : low(b) < low(a);
}

void THistoryIndex::Clear() {
    dates_.clear();
    polls_.clear();
}

void THistoryIndex::Rebuild(std::span<TSilos* const> silos, int direction) {
    Clear();
    // Runs from earlier sensors lie below later ones, so merging a run into
    // the one below it keeps the first met point of every poll.
    std::vector<Run> stack;
    Run fresh;
    int32_t ordinal = 0;
    for (TSilos* silo : silos) {
        if (!silo) continue;
        for (const auto& tit : silo->Sensors()) {
            const int32_t me = ordinal++;
            const TPointSeries::View v = tit->Averaged().Read();
            if (v.Empty() || (!stack.empty() && Contains(stack.back(), v))) continue;
            Materialise(v, me, fresh);
            stack.push_back(std::move(fresh));
            fresh = Run();
            while (stack.size() >= 2 && stack[stack.size() - 2].size() <= stack.back().size()) {
                Run merged = Merge(stack[stack.size() - 2], stack.back());
                stack.pop_back();
                stack.back() = std::move(merged);
            }
        }
    }
    while (stack.size() >= 2) {
        Run merged = Merge(stack[stack.size() - 2], stack.back());
        stack.pop_back();
        stack.back() = std::move(merged);
    }
    if (!stack.empty()) {
        const Run& all = stack.back();
        polls_.reserve(all.size());
        // The run is ordered by key and so by day: each date is one stretch.
        for (size_t i = 0; i < all.size();) {
            DateRange date;
            date.begin = static_cast<uint32_t>(polls_.size());
            int32_t firstOrdinal = INT32_MAX;
            const int32_t day = all[i].day;
            for (; i < all.size() && all[i].day == day; ++i) {
                polls_.push_back(EntryOf(all[i]));
                // The date's point is the first met of the date: the lowest
                // sensor ordinal, its earliest point of the day.
                if (all[i].ordinal < firstOrdinal) {
                    firstOrdinal = all[i].ordinal;
                    date.entry = EntryOf(all[i]);
                }
            }
            date.count = static_cast<uint32_t>(polls_.size()) - date.begin;
            dates_.push_back(date);
        }
    }
    Sort(direction);
}

void THistoryIndex::Sort(int direction, Permutation* moved) {
    direction_ = direction == 1 ? 1 : 0;
    const int dir = direction_;

    std::vector<uint32_t> order;
    std::vector<THistoryEntry> sorted;
    if (moved) moved->polls.assign(polls_.size(), 0);
    for (const DateRange& date : dates_) {
        order.resize(date.count);
        std::iota(order.begin(), order.end(), date.begin);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return HistoryEntryBefore(polls_[a].Key, polls_[b].Key, dir);
        });
        sorted.clear();
        for (size_t r = 0; r < order.size(); ++r) {
            sorted.push_back(polls_[order[r]]);
            if (moved) moved->polls[order[r]] = date.begin + static_cast<uint32_t>(r);
        }
        std::copy(sorted.begin(), sorted.end(), polls_.begin() + date.begin);
    }

    order.resize(dates_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return HistoryEntryBefore(dates_[a].entry.Key, dates_[b].entry.Key, dir);
    });
    std::vector<DateRange> dates(dates_.size());
    if (moved) moved->dates.assign(dates_.size(), 0);
    for (size_t r = 0; r < order.size(); ++r) {
        dates[r] = dates_[order[r]];
        if (moved) moved->dates[order[r]] = static_cast<uint32_t>(r);
    }
    dates_ = std::move(dates);
}

std::optional<std::pair<size_t, size_t>> THistoryIndex::NewestPoll() const {
    if (dates_.empty()) return std::nullopt;
    if (direction_ == 1) return std::make_pair(dates_.size() - 1, size_t{dates_.back().count} - 1);
    return std::make_pair(size_t{0}, size_t{0});
}

std::optional<std::pair<size_t, size_t>> THistoryIndex::FindPoll(int64_t key) const {
    for (size_t d = 0; d < dates_.size(); ++d)
        for (size_t r = 0; r < dates_[d].count; ++r)
            if (polls_[dates_[d].begin + r].Key == key) return std::make_pair(d, r);
    return std::nullopt;
}

int64_t ShowHistoryPoll(THardConfig& plant, int64_t key, const SeriesSettings& settings) {
    plant.RequireNoPoll();
    int64_t found = 0;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& tit : silo->Sensors()) {
                tit->ClearReadings();
                std::optional<TTITPoint> point;
                {
                    const TPointSeries::View v = tit->Averaged().Read();
                    const int64_t i = v.FindUnix(key);
                    if (i >= 0) point = v[i].Point();
                }
                if (!point) continue;
                tit->AddArchiveReading(point->Value, point->Time(), true, settings);
                ++found;
            }
    return found;
}

}  // namespace silotherm
