// How far a transfer has come and whether it was asked to stop.
//
// Threads. The worker advances the count on its own thread; the progress
// window (a timer on the main thread) or the CLI's progress line reads it,
// and any thread may ask for the stop. Plain atomics: nobody waits.
#pragma once

#include <atomic>
#include <cstdint>

namespace silotherm {

class TArchiveProgress {
public:
    void Advance(int64_t rows = 1) { done_.fetch_add(rows, std::memory_order_relaxed); }
    int64_t Done() const { return done_.load(std::memory_order_relaxed); }

    // The import stops after the row in hand, the export after the batch in
    // hand is committed.
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const {
        return stop_.load(std::memory_order_relaxed) || Done() >= stopAfter_.load(std::memory_order_relaxed);
    }
    // A stop that comes by itself once `rows` are done.
    void StopAfter(int64_t rows) { stopAfter_.store(rows, std::memory_order_relaxed); }

private:
    std::atomic<int64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> stopAfter_{INT64_MAX};
};

}  // namespace silotherm
