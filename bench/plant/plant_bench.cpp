// Building the default plant and keeping a year of hourly polls of it in
// memory: time per point, heap bytes per point and allocations per point.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "common/datetime.h"
#include "plant/hardconfig.h"

namespace {

// Every allocation of the process is counted, with the bytes the allocator
// really hands out (not just the bytes asked for).
std::atomic<int64_t> g_allocs{0};
std::atomic<int64_t> g_liveBytes{0};

void* CountedAlloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

using namespace silotherm;

constexpr int kUnits = 12, kSilosPerUnit = 12, kSensorsPerSilos = 6;
constexpr int kHoursPerYear = 8760;

void BM_BuildPlant(benchmark::State& state) {
    for (auto _ : state) {
        THardConfig hc(kUnits, kSilosPerUnit, kSensorsPerSilos);
        benchmark::DoNotOptimize(hc.UnitAt(0));
    }
    THardConfig hc(kUnits, kSilosPerUnit, kSensorsPerSilos);
    state.counters["sensors"] = static_cast<double>(hc.UnitCount() * hc.SilosPerUnit() *
                                                    hc.SensorsPerSilos());
}
BENCHMARK(BM_BuildPlant)->Unit(benchmark::kMicrosecond);

// A year of hourly polls, appended poll by poll as the polling thread does:
// every poll adds one point to every sensor. Arg 1: the series are reserved
// for the year first, as a loader that knows the count does; arg 0: plain
// growth.
void BM_YearOfHourlyPolls(benchmark::State& state) {
    const bool reserve = state.range(0) != 0;
    const TDateTime start = EncodeDate(2025, 1, 1);
    double bytesPerPoint = 0, allocsPerPoint = 0;
    int64_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hc = std::make_unique<THardConfig>(kUnits, kSilosPerUnit, kSensorsPerSilos);
        std::vector<TTIT*> sensors;
        for (const auto& unit : hc->Units())
            for (const auto& silos : unit->Silos())
                for (const auto& tit : silos->Sensors()) sensors.push_back(tit.get());
        const int64_t bytesBefore = g_liveBytes.load();
        const int64_t allocsBefore = g_allocs.load();
        state.ResumeTiming();

        if (reserve)
            for (TTIT* t : sensors) t->ReservePoints(kHoursPerYear);
        for (int h = 0; h < kHoursPerYear; ++h) {
            const TDateTime time = start + h / 24.0;
            for (TTIT* t : sensors) t->AppendPoint(time, 20.0 + (h % 7) * 0.1);
        }

        state.PauseTiming();
        points = static_cast<int64_t>(sensors.size()) * kHoursPerYear;
        bytesPerPoint = static_cast<double>(g_liveBytes.load() - bytesBefore) / points;
        allocsPerPoint = static_cast<double>(g_allocs.load() - allocsBefore) / points;
        benchmark::DoNotOptimize(sensors.back()->PointAt(kHoursPerYear - 1));
        hc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["points"] = static_cast<double>(points);
    state.counters["bytes_per_point"] = bytesPerPoint;
    state.counters["allocs_per_point"] = allocsPerPoint;
    state.counters["MB_total"] = bytesPerPoint * points / 1e6;
}
BENCHMARK(BM_YearOfHourlyPolls)->ArgName("reserved")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
