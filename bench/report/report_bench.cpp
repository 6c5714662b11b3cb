// The reports of a full plant (864 silos of 6 sensors on 8 buildings) with
// a year of hourly polls loaded: building the protocol (data set, sort,
// layout into pages) and the silo map, and writing PDF, RTF and text.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "common/datetime.h"
#include "common/fileio.h"
#include "plant/hardconfig.h"
#include "plant/history.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "report/protocolreport.h"
#include "report/reportpaint.h"
#include "report/rtfexport.h"
#include "report/silomapreport.h"
#include "report/textexport.h"

using namespace silotherm;
using namespace silotherm::report;

namespace {

// 72 units of 12 silos give 864 silos, and 8760 hours are 365 days of 24. The 8 buildings below
// hold 9 units each.
constexpr int kUnits = 72, kSilos = 12, kSensors = 6, kHours = 8760;

// Everything the benchmarks read is built once here: the plant with a year of points per sensor,
// the board and the settings.
struct FullPlant {
    AppSettings settings;
    std::unique_ptr<THardConfig> plant;
    std::unique_ptr<TSiloBoard> board;
    TDateTime last = 0;

    FullPlant() {
        plant = std::make_unique<THardConfig>(kUnits, kSilos, kSensors);
        const TDateTime start = EncodeDate(2025, 1, 1);
        std::vector<TTITPoint> points;
        // 72 x 12 x 6 = 5184 sensors of 8760 points each, about 45.4 million points in all.
        for (int u = 0; u < kUnits; ++u)
            for (int s = 0; s < kSilos; ++s)
                for (int k = 0; k < kSensors; ++k) {
                    // The same vector is cleared and refilled for each sensor, so its capacity is
                    // reused.
                    points.clear();
                    for (int h = 0; h < kHours; ++h)
                        points.emplace_back(start + h / 24.0, 10 + 0.01 * ((h * 37 + k * 101 + s * 11 + u * 3) % 2500));
                    plant->UnitAt(u)->SilosAt(s)->SensorAt(k)->LoadPoints(points, settings.Series);
                }
        // last is the final hour, start + 8759/24 days. It keys both the poll shown below and
        // every protocol request.
        last = start + (kHours - 1) / 24.0;
        board = std::make_unique<TSiloBoard>(*plant);
        board->CreateBins(8);
        for (int b = 0; b < 8; ++b) board->BinAt(b)->Resize(9, 12);
        for (int u = 0; u < kUnits; ++u)
            for (int s = 0; s < kSilos; ++s) board->BinAt(u / 9)->PlaceSilo(u % 9, s, plant->UnitAt(u)->SilosAt(s));
        settings.ColourPrint = true;
        settings.Sort = ReportSort::BySilos;
        settings.Series.CheckT1 = 20;
        settings.Series.MaxT = 30;
        // The newest poll is shown before any report is built, under the same key that Request()
        // later asks for.
        ShowHistoryPoll(*plant, DateTimeToUnix(last), settings.Series);
    }
    // The context holds raw pointers into this object, which is valid because it lives as a
    // function-local static.
    TReportContext Ctx() const { return {plant.get(), board.get(), &settings}; }
    TProtocolRequest Request() const {
        TProtocolRequest r;
        r.PollKey = DateTimeToUnix(last);
        r.PollTime = last;
        return r;
    }
};

// Built on first call; main calls it before running, so no benchmark times the construction.
FullPlant& Plant() {
    static FullPlant p;
    return p;
}

// The three export benchmarks share one built protocol and so time only the writing.
const TPreparedReport& Protocol() {
    static TProtocolReport builder;
    static TPreparedReport r = builder.Build(Plant().Ctx(), Plant().Request());
    return r;
}

void BM_BuildProtocol(benchmark::State& state) {
    FullPlant& p = Plant();
    TProtocolReport builder;
    size_t pages = 0;
    // Only the last iteration's page count is kept, to report as a counter.
    for (auto _ : state) pages = builder.Build(p.Ctx(), p.Request()).Pages.size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_BuildProtocol)->Unit(benchmark::kMillisecond);

void BM_BuildSiloMap(benchmark::State& state) {
    FullPlant& p = Plant();
    TSiloMapReport builder;
    for (auto _ : state) benchmark::DoNotOptimize(builder.Build(p.Ctx()).Pages.size());
}
BENCHMARK(BM_BuildSiloMap)->Unit(benchmark::kMillisecond);

void BM_Pdf(benchmark::State& state) {
    const TPreparedReport& r = Protocol();
    // Each iteration overwrites the same file, which is deleted after the loop.
    const std::string path = "/tmp/silotherm-report-bench.pdf";
    for (auto _ : state) WritePdf(r, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond);

void BM_Rtf(benchmark::State& state) {
    const TPreparedReport& r = Protocol();
    size_t bytes = 0;
    for (auto _ : state) bytes = ExportRtf(r).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Rtf)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
    const TPreparedReport& r = Protocol();
    for (auto _ : state) benchmark::DoNotOptimize(ExportText(r).size());
}
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when none is given, so the run needs no display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the year of data before any timing starts.
    Plant();  // the year of data, before any timing
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
