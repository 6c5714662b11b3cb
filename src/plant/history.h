// The history of polls: every poll for which the silos on the board keep an
// averaged point, grouped by calendar date, and the shown poll.
//
// An entry is a copy of one point. A poll is identified by its key, the
// point's unix time, which every point stored by one poll shares. Walking the
// board's sensors in board order, a date entry is the first point met of its
// calendar date, and a poll entry the first point met with its key under that
// date; "first met" decides which point (and so which time text and which
// poll of a date) an entry carries.
//
// The index is built linearly in the number of points: the sensors' series
// are already sorted, so they are merged rather than searched point by point.
// A sensor whose polls the index has already seen (the usual case: every
// sensor takes part in every poll) costs one comparing pass over its chunks;
// sensors that bring new polls are merged as sorted runs, pairwise by size,
// so even series with no poll in common cost no more than a merge sort of
// their distinct polls.
//
// Main thread. Rebuild reads the series through their views, so it may run
// while a poll appends; ShowHistoryPoll writes the sensors' readings and runs
// only while no poll runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/datetime.h"
#include "plant/seriessettings.h"

namespace silotherm {

class THardConfig;
class TSilos;

// A copy of one averaged point.
struct THistoryEntry {
    int64_t Key = 0;      // the point's unix time: the poll
    TDateTime Time = 0;   // the point's time, shown as the entry's text
    double Value = 0;
};

// The order of entries: by the low 32 bits of their keys, read as a signed
// 32-bit number (the natural order of polls from 1901 to 2038). Direction 0
// lists the newest first, direction 1 the oldest first.
bool HistoryEntryBefore(int64_t a, int64_t b, int direction);

class THistoryIndex {
public:
    // Old position -> new position of a re-sort, for views that keep their
    // current and selected rows.
    struct Permutation {
        std::vector<uint32_t> dates;  // by old date index
        std::vector<uint32_t> polls;  // by old flat poll index (PollBegin + row)
    };

    // Every date and poll of the sensors' averaged series of `silos` (board
    // order), sorted in `direction` (0 or 1; anything else is taken as 0).
    void Rebuild(std::span<TSilos* const> silos, int direction);
    void Clear();
    // Re-sorts both levels; `moved`, when given, receives where entries went.
    void Sort(int direction, Permutation* moved = nullptr);
    int Direction() const { return direction_; }

    bool Empty() const { return dates_.empty(); }
    size_t DateCount() const { return dates_.size(); }
    const THistoryEntry& Date(size_t d) const { return dates_[d].entry; }
    size_t PollCount(size_t d) const { return dates_[d].count; }
    const THistoryEntry& Poll(size_t d, size_t row) const { return polls_[dates_[d].begin + row]; }
    // Index of date d's first poll in the flat order of polls.
    size_t PollBegin(size_t d) const { return dates_[d].begin; }
    size_t TotalPolls() const { return polls_.size(); }

    // The newest poll as (date, row): with direction 0 the first poll of the
    // first date, with direction 1 the last entry of the list. None when
    // empty.
    std::optional<std::pair<size_t, size_t>> NewestPoll() const;
    // The date holding the poll entry with that key, and the poll's row.
    std::optional<std::pair<size_t, size_t>> FindPoll(int64_t key) const;

private:
    struct DateRange {
        THistoryEntry entry;  // the first point met of the date
        uint32_t begin = 0;   // its polls: polls_[begin, begin + count)
        uint32_t count = 0;
    };
    std::vector<DateRange> dates_;
    std::vector<THistoryEntry> polls_;
    int direction_ = 0;
};

// Makes `key` the shown poll for every sensor of the plant, placed on the
// board or not: each sensor's readings are cleared, and a sensor whose
// averaged series holds a point with that unix time takes that point's value
// as its only reading (AddArchiveReading, fresh: -999 and stale when the
// sensor is not in use, the rate flag recomputed at that time). A sensor
// without such a point keeps no reading and its stale flag. One binary search
// per sensor. Throws EPollRunning while a poll runs (the poll owns the
// readings). Returns the number of sensors that had a point of that poll.
int64_t ShowHistoryPoll(THardConfig& plant, int64_t key, const SeriesSettings& settings);

}  // namespace silotherm
