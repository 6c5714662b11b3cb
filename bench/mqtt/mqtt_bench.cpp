// What publishing a poll costs the thread that owns the plant (the window's
// GUI thread): the messages of the full plant, 12 units x 12 suspensions x 6
// sensors on 12 buildings, made from the sensors' current values. The
// delivery itself runs on the publisher's thread.
#include <benchmark/benchmark.h>

#include "mqtt/mqttmessages.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"

using namespace silotherm;

static void BM_PollMessagesFullPlant(benchmark::State& state) {
    THardConfig plant(12, 12, 6);
    SeriesSettings series;
    TSiloBoard board(plant);
    board.CreateBins(12);
    for (int u = 0; u < 12; ++u) {
        TSiloBin& bin = *board.BinAt(u);
        bin.Resize(3, 4);
        for (int k = 0; k < 12; ++k) {
            TSilos* silo = plant.UnitAt(u)->SilosAt(k);
            bin.PlaceSilo(k / 4, k % 4, silo);
            for (int n = 0; n < 6; ++n)
                silo->SensorAt(n)->AddArchiveReading(10 + (u * 72 + k * 6 + n) % 300 * 0.1, 46000, true, series);
        }
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const auto messages = PollMessages("site", board, series, 1, 1765614000);
        bytes = 0;
        for (const auto& m : messages) bytes += m.Topic.size() + m.Payload.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PollMessagesFullPlant)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
