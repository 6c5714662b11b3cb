// The sensor health and the warming forecast of a whole board after a poll,
// over a year of hourly polls of the default plant (144 silos x 6 sensors,
// 7.57 M points): what the window computes on its own thread after each poll.
// Both read only the newest polls or days, so the year behind them must not
// show in the time.
#include <benchmark/benchmark.h>

#include "health/sensorhealth.h"
#include "health/warmingforecast.h"
#include "yearplant.h"

using namespace silotherm;

namespace {

const THardConfig& Plant() {
    static const std::unique_ptr<THardConfig> plant = yearplant::Build();
    return *plant;
}

void BM_BoardHealth(benchmark::State& state) {
    const std::vector<TSilos*> silos = yearplant::AllSilos(Plant());
    HealthSettings settings;
    settings.Polls = static_cast<int>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        found = FindSuspiciousSensors(silos, settings).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["suspicious"] = static_cast<double>(found);
}
BENCHMARK(BM_BoardHealth)->Arg(24)->Arg(168)->Unit(benchmark::kMillisecond);

void BM_BoardForecast(benchmark::State& state) {
    const std::vector<TSilos*> silos = yearplant::AllSilos(Plant());
    ForecastSettings settings;
    settings.Days = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int warnings = 0;
        for (TSilos* silo : silos)
            warnings += ForecastSilo(*silo, NewestPollTime(*silo), settings, 30).Warns(settings.Horizon);
        benchmark::DoNotOptimize(warnings);
    }
}
BENCHMARK(BM_BoardForecast)->Arg(14)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
