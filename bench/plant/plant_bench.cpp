// Building the default plant and keeping a year of hourly polls of it in
// memory: time per point, heap bytes per point and allocations per point; one
// poll's store on a year of data; a reader's walk over every point.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "common/datetime.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/seriesactions.h"
#include "procedure/psexpress.h"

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

std::vector<TTIT*> AllSensors(const THardConfig& hc) {
    std::vector<TTIT*> sensors;
    for (const auto& unit : hc.Units())
        for (const auto& silos : unit->Silos())
            for (const auto& tit : silos->Sensors()) sensors.push_back(tit.get());
    return sensors;
}

// One poll's store for one sensor, as the archive read-out does it.
void StoreOne(TTIT& t, TDateTime time, double value, const SeriesSettings& settings) {
    t.ClearReadings();
    t.AddArchiveReading(value, time, true, settings);
    t.StorePoint(time, settings);
}

// A year of hourly polls, stored poll by poll as the polling thread does:
// every poll adds one point to every sensor. Time, heap bytes and
// allocations per point of the series.
void BM_YearOfHourlyPolls(benchmark::State& state) {
    const TDateTime start = EncodeDate(2025, 1, 1);
    const SeriesSettings settings;
    double bytesPerPoint = 0, allocsPerPoint = 0;
    int64_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto hc = std::make_unique<THardConfig>(kUnits, kSilosPerUnit, kSensorsPerSilos);
        std::vector<TTIT*> sensors = AllSensors(*hc);
        const int64_t bytesBefore = g_liveBytes.load();
        const int64_t allocsBefore = g_allocs.load();
        state.ResumeTiming();

        for (int h = 0; h < kHoursPerYear; ++h) {
            const TDateTime time = start + h / 24.0;
            for (TTIT* t : sensors) StoreOne(*t, time, 20.0 + (h % 7) * 0.1, settings);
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
BENCHMARK(BM_YearOfHourlyPolls)->Unit(benchmark::kMillisecond)->Iterations(2);

// A plant with a year of hourly points, built once.
THardConfig& YearPlant() {
    static THardConfig* hc = [] {
        auto* plant = new THardConfig(kUnits, kSilosPerUnit, kSensorsPerSilos);
        const SeriesSettings settings;
        const TDateTime start = EncodeDate(2025, 1, 1);
        std::vector<TTITPoint> points;
        for (TTIT* t : AllSensors(*plant)) {
            points.clear();
            for (int h = 0; h < kHoursPerYear; ++h)
                points.emplace_back(start + h / 24.0, 20.0 + (h % 7) * 0.1);
            t->LoadPoints(points, settings);
        }
        return plant;
    }();
    return *hc;
}

// One poll's readings and StorePoint for every sensor of a plant that holds
// a year of hourly points (the point is appended; the next iteration is the
// next hour). Arg: 0 rate check off, 1 on (a new day each poll: every store
// looks back five days and writes the "speed" log), 2 averaging over 60
// minutes.
void BM_PollStorePoint(benchmark::State& state) {
    THardConfig& hc = YearPlant();
    std::vector<TTIT*> sensors = AllSensors(hc);
    for (TTIT* t : sensors) t->Mult = 0.1;
    const TProcedure procedure("U1");
    const uint8_t reply[8] = {215, 0, 0, 0, 0, 0, 0, 0};  // U1 = 215: 21.5 degrees
    SetMsgLineReceiver([](const MsgLine&) {});
    SeriesSettings settings;
    settings.UseCheckSpeed = state.range(0) == 1;
    settings.CheckSpeed = 100;  // no alarm message lines
    settings.AveragingPeriod = state.range(0) == 2 ? 60 : 0;
    if (settings.AveragingPeriod) ApplyAveragingPeriod(hc, settings, settings.AveragingPeriod);
    char logDir[] = "/tmp/silotherm-bench-XXXXXX";
    if (::mkdtemp(logDir)) SetLogDir(logDir);
    static TDateTime next = EncodeDate(2026, 1, 1);
    for (auto _ : state) {
        for (TTIT* t : sensors) {
            t->ClearReadings();
            t->AddReading(reply, next, procedure, settings);
            t->StorePoint(next, settings);
        }
        // A new day each time, so that the rate check runs on every poll.
        next += state.range(0) == 1 ? 1.0 : 1.0 / 24;
    }
    state.counters["sensors"] = static_cast<double>(sensors.size());
    state.counters["points_per_sensor"] = static_cast<double>(sensors.front()->PointCount());
    if (settings.AveragingPeriod) ApplyAveragingPeriod(hc, settings, 0);
    SetLogDir("");
    SetMsgLineReceiver({});
    for (TTIT* t : sensors) t->Mult = 1;
    std::filesystem::remove_all(logDir);
}
BENCHMARK(BM_PollStorePoint)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A reader's walk over every point of the plant, chunk by chunk (what the
// history rebuild and the save do).
void BM_WalkAllPoints(benchmark::State& state) {
    THardConfig& hc = YearPlant();
    std::vector<TTIT*> sensors = AllSensors(hc);
    int64_t points = 0;
    for (auto _ : state) {
        double sum = 0;
        points = 0;
        for (TTIT* t : sensors) {
            const TPointSeries::View v = t->Points().Read();
            for (int64_t k = 0; k < v.ChunkCount(); ++k)
                for (const TStoredPoint& p : v.Chunk(k)) sum += p.Value();
            points += v.Count();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_WalkAllPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
