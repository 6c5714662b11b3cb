#include "plant/pointseries.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace silotherm {

namespace {

constexpr int64_t kInitialDirectory = 16;

TStoredPoint* NewChunk() {
    // Raw memory: slots are constructed as they are written, so an unused
    // tail of the last chunk is never touched.
    return static_cast<TStoredPoint*>(
        ::operator new(sizeof(TStoredPoint) * static_cast<size_t>(TPointSeries::kChunkPoints)));
}

void DeleteChunk(TStoredPoint* chunk) { ::operator delete(chunk); }

int64_t ChunksFor(int64_t points) {
    return (points + TPointSeries::kChunkPoints - 1) >> TPointSeries::kChunkShift;
}

}  // namespace

TPointSeries::Storage::Storage(int64_t capacity)
    : dirCapacity(capacity), dir(new TStoredPoint*[static_cast<size_t>(capacity)]()) {}

TPointSeries::Storage* TPointSeries::EmptyStorage() {
    // Shared by every empty series, never written and never freed: a plant
    // of many sensors without points costs no storage.
    static Storage empty(0);
    return &empty;
}

void TPointSeries::Dispose(Storage* s, int64_t firstOwnedChunk, int64_t endOwnedChunk) {
    if (s == EmptyStorage()) return;
    FreeChunks(s, firstOwnedChunk, endOwnedChunk);
    delete s;
}

TPointSeries::TPointSeries() : current_(EmptyStorage()) {}

TPointSeries::~TPointSeries() {
    // No View may outlive the series (views are taken for one pass).
    Storage* s = current_.load(std::memory_order_relaxed);
    Dispose(s, 0, s->chunksAllocated);
    for (const Retired& r : retired_) Dispose(r.storage, r.firstOwnedChunk, r.endOwnedChunk);
}

void TPointSeries::FreeChunks(Storage* s, int64_t first, int64_t end) {
    for (int64_t k = first; k < end; ++k) DeleteChunk(s->dir[k]);
}

TPointSeries::View TPointSeries::Read() const {
    // Counted in before the storage is loaded, and the writer publishes
    // before it checks the count (both sequentially consistent): a writer
    // that sees no reader knows every later reader loads the new storage.
    readers_.fetch_add(1, std::memory_order_seq_cst);
    const Storage* s = current_.load(std::memory_order_seq_cst);
    return View(this, s, s->count.load(std::memory_order_acquire));
}

int64_t TPointSeries::WriterCount() const {
    return current_.load(std::memory_order_relaxed)->count.load(std::memory_order_relaxed);
}

TStoredPoint* TPointSeries::SlotForAppend(int64_t index) {
    Storage* s = current_.load(std::memory_order_relaxed);
    const int64_t chunk = index >> kChunkShift;
    if (chunk >= s->chunksAllocated) {
        if (chunk >= s->dirCapacity) {
            // A bigger directory over the same chunks; readers of the old
            // one keep their prefix.
            auto* grown = new Storage(std::max(s->dirCapacity * 2, kInitialDirectory));
            std::copy(s->dir.get(), s->dir.get() + s->chunksAllocated, grown->dir.get());
            grown->chunksAllocated = s->chunksAllocated;
            grown->count.store(s->count.load(std::memory_order_relaxed), std::memory_order_relaxed);
            Publish(grown, s->chunksAllocated, s->chunksAllocated);
            s = grown;
        }
        s->dir[chunk] = NewChunk();
        s->chunksAllocated = chunk + 1;
    }
    return &s->dir[chunk][index & (kChunkPoints - 1)];
}

void TPointSeries::Append(const TTITPoint& p) {
    const int64_t n = WriterCount();
    TStoredPoint* slot = SlotForAppend(n);
    new (slot) TStoredPoint(p.Time(), p.UnixTime(), p.Value);
    current_.load(std::memory_order_relaxed)->count.store(n + 1, std::memory_order_release);
}

void TPointSeries::SetValue(int64_t index, double value) {
    Storage* s = current_.load(std::memory_order_relaxed);
    assert(index >= 0 && index < s->count.load(std::memory_order_relaxed));
    s->dir[index >> kChunkShift][index & (kChunkPoints - 1)].value_.store(
        value, std::memory_order_relaxed);
}

void TPointSeries::ReplaceFrom(int64_t index, std::span<const TTITPoint> tail) {
    Storage* old = current_.load(std::memory_order_relaxed);
    const int64_t n = old->count.load(std::memory_order_relaxed);
    index = std::clamp<int64_t>(index, 0, n);
    const int64_t total = index + static_cast<int64_t>(tail.size());
    if (total == 0) {
        if (old != EmptyStorage()) Publish(EmptyStorage(), 0, old->chunksAllocated);
        return;
    }
    const int64_t keepChunks = index >> kChunkShift;  // whole chunks shared as they are
    const int64_t chunks = ChunksFor(total);

    int64_t capacity = std::max(old->dirCapacity, kInitialDirectory);
    while (capacity < chunks) capacity *= 2;
    auto* next = new Storage(capacity);
    std::copy(old->dir.get(), old->dir.get() + keepChunks, next->dir.get());
    next->chunksAllocated = keepChunks;
    try {
        for (int64_t k = keepChunks; k < chunks; ++k) {
            next->dir[k] = NewChunk();
            next->chunksAllocated = k + 1;
        }
    } catch (...) {
        FreeChunks(next, keepChunks, next->chunksAllocated);
        delete next;
        throw;
    }
    auto place = [&](int64_t i, TDateTime t, int64_t u, double v) {
        new (&next->dir[i >> kChunkShift][i & (kChunkPoints - 1)]) TStoredPoint(t, u, v);
    };
    // The kept points of the first rebuilt chunk are copied, not shared.
    for (int64_t i = keepChunks << kChunkShift; i < index; ++i) {
        const TStoredPoint& p = old->dir[i >> kChunkShift][i & (kChunkPoints - 1)];
        place(i, p.Time(), p.UnixTime(), p.Value());
    }
    for (size_t j = 0; j < tail.size(); ++j)
        place(index + static_cast<int64_t>(j), tail[j].Time(), tail[j].UnixTime(), tail[j].Value);
    next->count.store(total, std::memory_order_relaxed);
    Publish(next, keepChunks, old->chunksAllocated);
}

void TPointSeries::Assign(std::span<const TTITPoint> points) { ReplaceFrom(0, points); }

void TPointSeries::Clear() { ReplaceFrom(0, {}); }

void TPointSeries::Publish(Storage* next, int64_t firstOwnedChunk, int64_t endOwnedChunk) {
    Storage* old = current_.load(std::memory_order_relaxed);
    retired_.push_back({old, firstOwnedChunk, endOwnedChunk});
    current_.store(next, std::memory_order_seq_cst);
    Reclaim();
}

void TPointSeries::Reclaim() {
    if (retired_.empty()) return;
    // See Read(): with no reader counted in now, none can hold a retired
    // storage, and every later reader loads the current one.
    if (readers_.load(std::memory_order_seq_cst) != 0) return;
    for (const Retired& r : retired_) Dispose(r.storage, r.firstOwnedChunk, r.endOwnedChunk);
    retired_.clear();
}

// ---- View ----

TPointSeries::View::View(View&& other) noexcept
    : owner_(other.owner_), storage_(other.storage_), count_(other.count_) {
    other.owner_ = nullptr;
    other.storage_ = nullptr;
    other.count_ = 0;
}

TPointSeries::View& TPointSeries::View::operator=(View&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = other.owner_;
        storage_ = other.storage_;
        count_ = other.count_;
        other.owner_ = nullptr;
        other.storage_ = nullptr;
        other.count_ = 0;
    }
    return *this;
}

TPointSeries::View::~View() { Release(); }

void TPointSeries::View::Release() {
    if (owner_) owner_->readers_.fetch_sub(1, std::memory_order_seq_cst);
    owner_ = nullptr;
    storage_ = nullptr;
    count_ = 0;
}

std::span<const TStoredPoint> TPointSeries::View::Chunk(int64_t k) const {
    const int64_t first = k << kChunkShift;
    const int64_t size = std::min(kChunkPoints, count_ - first);
    return {storage_->dir[k], static_cast<size_t>(size)};
}

namespace {

// Binary search over the view for the first index where pred(point) is false
// (pred must be true on a prefix).
template <class View, class Pred>
int64_t PartitionPoint(const View& v, Pred pred) {
    int64_t lo = 0, hi = v.Count();
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (pred(v[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

int64_t TPointSeries::View::LowerBound(TDateTime t) const {
    return PartitionPoint(*this, [t](const TStoredPoint& p) { return p.Time() < t; });
}

int64_t TPointSeries::View::UpperBound(TDateTime t) const {
    return PartitionPoint(*this, [t](const TStoredPoint& p) { return p.Time() <= t; });
}

int64_t TPointSeries::View::LowerBoundUnix(int64_t u) const {
    return PartitionPoint(*this, [u](const TStoredPoint& p) { return p.UnixTime() < u; });
}

int64_t TPointSeries::View::FindUnix(int64_t u) const {
    const int64_t i = LowerBoundUnix(u);
    return (i < count_ && (*this)[i].UnixTime() == u) ? i : -1;
}

void TPointSeries::View::CopyOut(int64_t from, int64_t to, std::vector<TTITPoint>& out) const {
    from = std::clamp<int64_t>(from, 0, count_);
    to = std::clamp<int64_t>(to, from, count_);
    out.reserve(out.size() + static_cast<size_t>(to - from));
    for (int64_t i = from; i < to; ++i) out.push_back((*this)[i].Point());
}

}  // namespace silotherm
