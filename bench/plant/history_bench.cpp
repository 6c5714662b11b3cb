// The history of polls on a year of hourly polls of the default plant
// (7.57 M points, 8,760 polls), built in memory: the rebuild against one
// plain pass that only sums every point's value, and showing one poll for
// every sensor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/logfile.h"
#include "plant/history.h"
#include "yearplant.h"

namespace {

using namespace silotherm;

THardConfig& Year() {
    static std::unique_ptr<THardConfig> plant = yearplant::Build();
    return *plant;
}

// The floor: every point of every sensor on the board visited once.
void BM_PlainPassSummingValues(benchmark::State& state) {
    const std::vector<TSilos*> silos = yearplant::AllSilos(Year());
    for (auto _ : state) {
        double sum = 0;
        int64_t n = 0;
        for (TSilos* silo : silos)
            for (const auto& tit : silo->Sensors()) {
                const TPointSeries::View v = tit->Averaged().Read();
                for (int64_t c = 0; c < v.ChunkCount(); ++c)
                    for (const TStoredPoint& p : v.Chunk(c)) sum += p.Value();
                n += v.Count();
            }
        benchmark::DoNotOptimize(sum);
        state.counters["points"] = static_cast<double>(n);
    }
}
BENCHMARK(BM_PlainPassSummingValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryRebuild(benchmark::State& state) {
    const std::vector<TSilos*> silos = yearplant::AllSilos(Year());
    THistoryIndex h;
    for (auto _ : state) h.Rebuild(silos, 0);
    state.counters["dates"] = static_cast<double>(h.DateCount());
    state.counters["polls"] = static_cast<double>(h.TotalPolls());
}
BENCHMARK(BM_HistoryRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst case for the merge: 144 silos that share no poll (1.26 M polls).
void BM_HistoryRebuildNoSharedPolls(benchmark::State& state) {
    auto plant = yearplant::Build(true);
    const std::vector<TSilos*> silos = yearplant::AllSilos(*plant);
    THistoryIndex h;
    for (auto _ : state) h.Rebuild(silos, 0);
    state.counters["polls"] = static_cast<double>(h.TotalPolls());
}
BENCHMARK(BM_HistoryRebuildNoSharedPolls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShowPoll(benchmark::State& state) {
    THardConfig& plant = Year();
    SeriesSettings s;
    const int64_t key = DateTimeToUnix(yearplant::Start() + 4380 / 24.0);
    int64_t found = 0;
    for (auto _ : state) found = ShowHistoryPoll(plant, key, s);
    state.counters["sensors"] = static_cast<double>(found);
}
BENCHMARK(BM_ShowPoll)->Unit(benchmark::kMillisecond)->UseRealTime();

// With the rate check on, every sensor with five usable days writes its
// points to the "speed" log (seven lines each).
void BM_ShowPollWithRateCheck(benchmark::State& state) {
    THardConfig& plant = Year();
    SeriesSettings s;
    s.UseCheckSpeed = true;
    const std::string dir = std::filesystem::temp_directory_path() / "silotherm-history-bench";
    std::filesystem::create_directories(dir);
    SetLogDir(dir);
    const int64_t key = DateTimeToUnix(yearplant::Start() + 4380 / 24.0);
    for (auto _ : state) ShowHistoryPoll(plant, key, s);
    SetLogDir("");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ShowPollWithRateCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
