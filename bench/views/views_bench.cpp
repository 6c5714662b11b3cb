// One full repaint of a large silo board, offscreen: 32 buildings of 3 x 9
// silos (864 silos, 6 sensors each, 5184 bands) with the background panel,
// painted into an image as the window's backing store would be. The board
// stays fluid when this is well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "plant/seriessettings.h"
#include "views/binpanel.h"
#include "views/siloboardview.h"

using namespace silotherm;

namespace {

constexpr int kBuildings = 32;
constexpr int kRows = 3;
constexpr int kCols = 9;
constexpr int kSensors = 6;

struct BigBoard {
    // Names: the default "unit-silo" ones (4-5 characters, the reduced font
    // and the cut) or short ones drawn in the full font.
    explicit BigBoard(bool shortNames) : plant(kBuildings, kRows * kCols, kSensors), board(plant) {
        series.CheckT1 = 20;
        series.ColorCheckT1 = 0x00FFFF;
        board.CreateBins(kBuildings);
        for (int b = 0; b < kBuildings; ++b) {
            TSiloBin& bin = *board.BinAt(b);
            bin.Resize(kRows, kCols);
            bin.Left = 10 + (b % 4) * (bin.BoxWidth() + 10);
            bin.Top = 10 + (b / 4) * (bin.BoxHeight() + 10);
            for (int i = 0; i < kRows * kCols; ++i) {
                TSilos* silo = plant.UnitAt(b)->SilosAt(i);
                bin.PlaceSilo(i / kCols, i % kCols, silo);
                if (shortNames) silo->SilosName = std::to_string(i + 1);
                silo->Selected = i % 7 == 0;
                for (const auto& sensor : silo->Sensors()) {
                    sensor->Off = 50;
                    sensor->AddArchiveReading(10.0 + (i + sensor->No) % 15, Now(), true, series);
                }
            }
        }
        view.Build(board, series, nullptr);
        view.resize(1280, 800);
        image = QImage(view.Panel()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    THardConfig plant;
    TSiloBoard board;
    SeriesSettings series;
    TSiloBoardView view;
    QImage image;
};

void Repaint(benchmark::State& state, bool shortNames) {
    BigBoard big(shortNames);
    TBinPanel* panel = big.view.Panel();
    for (auto _ : state) {
        // The panel paints its own background, as in a repaint on screen.
        panel->render(&big.image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(big.image.constBits());
    }
    state.counters["silos"] = static_cast<double>(big.board.BoardSilos().size());
    state.counters["pixels"] = static_cast<double>(big.image.width()) * big.image.height();
}

void BM_BoardFullRepaint(benchmark::State& state) { Repaint(state, false); }
void BM_BoardFullRepaintShortNames(benchmark::State& state) { Repaint(state, true); }

BENCHMARK(BM_BoardFullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFullRepaintShortNames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
