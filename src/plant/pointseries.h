// A sensor's stored measurements: points ascending by time, kept in chunks
// that never move, readable from any thread while one thread writes.
//
// Threads. One thread writes at a time: the polling thread while a poll runs
// (it appends, changes values in place and may insert), the main thread
// otherwise. Any thread may read at the same time through a View:
//
//   TPointSeries::View v = series.Read();     // one atomic step, no lock
//   for (int64_t k = 0; k < v.ChunkCount(); ++k)
//       for (const TStoredPoint& p : v.Chunk(k)) use(p.Time(), p.Value());
//
// A View is a consistent prefix of the series as it stood when the View was
// taken: its count never changes, its points are never freed or moved while
// it exists, and a point's time is never torn. Only a point's value may change
// under a reader (an equal-time store, the open averaging window), and it
// changes as one atomic double, so a reader sees the old or the new value.
//
// How: the points live in chunks of kChunkPoints that are never moved or
// resized; a storage record lists the chunks and publishes its count with
// release/acquire. Appending writes the next slot, then the count. Anything
// that would move points (inserting before the end, erasing, clearing,
// assigning) builds a new storage that shares the untouched leading chunks,
// publishes it with one atomic store and retires the old storage with the
// chunks it alone held. Retired memory is freed once no View is open
// (every View counts itself in and out around the series, which the writer
// checks after it publishes), so a reader never touches freed memory.
//
// Views are for one pass of reading: do not keep one across event-loop turns,
// or retired storage waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/datetime.h"
#include "plant/titpoint.h"

namespace silotherm {

// One point as stored: the two forms of its time, fixed once published, and
// its value, which an equal-time store may replace.
class TStoredPoint {
public:
    TStoredPoint(TDateTime time, int64_t unixTime, double value)
        : time_(time), unixTime_(unixTime), value_(value) {}
    TStoredPoint(const TStoredPoint&) = delete;
    TStoredPoint& operator=(const TStoredPoint&) = delete;

    TDateTime Time() const { return time_; }
    int64_t UnixTime() const { return unixTime_; }
    double Value() const { return value_.load(std::memory_order_relaxed); }
    TTITPoint Point() const { return TTITPoint::FromStored(time_, unixTime_, Value()); }

private:
    friend class TPointSeries;
    TDateTime time_;
    int64_t unixTime_;
    std::atomic<double> value_;
};

static_assert(sizeof(TStoredPoint) == 24, "a stored point must stay 24 bytes");
static_assert(std::atomic<double>::is_always_lock_free, "values are replaced without a lock");

class TPointSeries {
public:
    // 1024 points (24 KiB) a chunk: a year of hourly polls is nine chunks,
    // and a sensor wastes at most one partly filled chunk.
    static constexpr int kChunkShift = 10;
    static constexpr int64_t kChunkPoints = int64_t{1} << kChunkShift;

    TPointSeries();
    ~TPointSeries();
    TPointSeries(const TPointSeries&) = delete;
    TPointSeries& operator=(const TPointSeries&) = delete;

    class View;
    // Any thread.
    View Read() const;

    // ---- the writing thread only ----

    // The number of points, without taking a View (the writer's own count).
    int64_t WriterCount() const;
    // Appends at the end. The caller keeps the order: time not before the
    // last point's time.
    void Append(const TTITPoint& p);
    // Replaces the value of point i in place (readers see old or new).
    void SetValue(int64_t index, double value);
    // Points [0, index) stay; the points from index on become `tail`.
    // Inserting, erasing and rebuilding the end are all this one operation.
    void ReplaceFrom(int64_t index, std::span<const TTITPoint> tail);
    // The whole series becomes `points` (already in time order).
    void Assign(std::span<const TTITPoint> points);
    void Clear();
    // Frees retired storage if no View is open; the writer calls it after
    // every change, the main thread may call it when a poll has ended.
    void Reclaim();
    // Retired storages still waiting for readers (tests and diagnostics).
    size_t RetiredCount() const { return retired_.size(); }

private:
    struct Storage;
    struct Retired {
        Storage* storage;
        int64_t firstOwnedChunk;  // chunks [first, end) belong to it alone
        int64_t endOwnedChunk;
    };

    TStoredPoint* SlotForAppend(int64_t index);
    void Publish(Storage* next, int64_t firstOwnedChunk, int64_t endOwnedChunk);
    static void FreeChunks(Storage* s, int64_t first, int64_t end);
    static Storage* EmptyStorage();
    static void Dispose(Storage* s, int64_t firstOwnedChunk, int64_t endOwnedChunk);

    std::atomic<Storage*> current_;
    mutable std::atomic<int> readers_{0};
    std::vector<Retired> retired_;  // writer only
};

struct TPointSeries::Storage {
    explicit Storage(int64_t dirCapacity);
    std::atomic<int64_t> count{0};
    int64_t chunksAllocated = 0;  // writer only
    int64_t dirCapacity;
    std::unique_ptr<TStoredPoint*[]> dir;
};

class TPointSeries::View {
public:
    View() = default;
    View(View&& other) noexcept;
    View& operator=(View&& other) noexcept;
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View();

    int64_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // Index 0..Count()-1; unchecked.
    const TStoredPoint& operator[](int64_t i) const {
        return storage_->dir[i >> kChunkShift][i & (kChunkPoints - 1)];
    }
    const TStoredPoint& Back() const { return (*this)[count_ - 1]; }

    // Chunk walks: chunk k holds points [k * kChunkPoints, ...).
    int64_t ChunkCount() const { return (count_ + kChunkPoints - 1) >> kChunkShift; }
    std::span<const TStoredPoint> Chunk(int64_t k) const;

    // First index whose time is not before t (Count() when none).
    int64_t LowerBound(TDateTime t) const;
    // First index whose time is after t.
    int64_t UpperBound(TDateTime t) const;
    // First index whose unix time is not before u.
    int64_t LowerBoundUnix(int64_t u) const;
    // Index of the first point with exactly that unix time, or -1.
    int64_t FindUnix(int64_t u) const;

    // Copies [from, to) out (for rebuilding a tail).
    void CopyOut(int64_t from, int64_t to, std::vector<TTITPoint>& out) const;

private:
    friend class TPointSeries;
    View(const TPointSeries* owner, const Storage* storage, int64_t count)
        : owner_(owner), storage_(storage), count_(count) {}
    void Release();

    const TPointSeries* owner_ = nullptr;
    const Storage* storage_ = nullptr;
    int64_t count_ = 0;
};

}  // namespace silotherm
