// The temperature graph of one silo with a year of hourly polls (six sensors,
// 52,560 points), drawn offscreen: the lines filled for the screen, the same
// and the picture rendered, and the printer's page with every point.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>

#include "settings/appsettings.h"
#include "views/graphview.h"
#include "yearplant.h"

namespace {

using namespace silotherm;

THardConfig& Year() {
    static std::unique_ptr<THardConfig> plant = yearplant::Build();
    return *plant;
}

struct Graph {
    AppSettings settings;
    TGraphView view{settings};
    Graph() {
        view.resize(1200, 700);
        view.show();
        view.ApplyGraphSettings(yearplant::kSensorsPerSilos);
        view.ShowSiloGraph(Year().UnitAt(0)->SilosAt(0));
        QApplication::processEvents();
    }
};

// Decimating six year-long series and handing them to the chart.
void BM_GraphShowSilo(benchmark::State& state) {
    Graph g;
    int silo = 0;
    for (auto _ : state) g.view.ShowSiloGraph(Year().UnitAt(0)->SilosAt(++silo % yearplant::kSilosPerUnit));
    state.counters["screen_points"] = g.view.Plot().Line(0)->count();
}
BENCHMARK(BM_GraphShowSilo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same and the chart painted into an image: what the operator waits for.
void BM_GraphShowSiloAndPaint(benchmark::State& state) {
    Graph g;
    QImage image(g.view.ChartView()->size(), QImage::Format_ARGB32_Premultiplied);
    int silo = 0;
    for (auto _ : state) {
        g.view.ShowSiloGraph(Year().UnitAt(0)->SilosAt(++silo % yearplant::kSilosPerUnit));
        QPainter painter(&image);
        g.view.ChartView()->render(&painter);
    }
}
BENCHMARK(BM_GraphShowSiloAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page with every point (A4 landscape at 150 dpi).
void BM_GraphPrintPage(benchmark::State& state) {
    Graph g;
    QImage page(1754, 1240, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        g.view.RenderForPrint(painter, QRectF(0, 0, page.width(), page.height()));
    }
}
BENCHMARK(BM_GraphPrintPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Year();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
