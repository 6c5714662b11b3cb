// The program's start on a year of data: a folder with the default plant
// (12 units x 12 suspensions x 6 sensors, twelve buildings of 2 x 6 silos)
// and a year of hourly polls (7.57 M points, about 570 MB), offscreen.
//
//   BM_StartToFirstPaint   from making the window to its first painted
//                          frame (start-up, the board built, shown); the
//                          counter data_read_ms is when the data file has
//                          been read behind it and the newest poll shown
//   BM_ReadDataFile        the same file read on the calling thread: what a
//                          window that reads before it shows waits for
//
// The folder is made in $TMPDIR on the first run and removed at the end
// (it takes 570 MB of disk while the benchmark runs).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/mainwindow.h"
#include "common/datetime.h"
#include "common/logfile.h"
#include "plant/datafile.h"
#include "plant/layoutfile.h"
#include "plant/siloboard.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "yearplant.h"

namespace {

using namespace silotherm;

constexpr int kBuildings = yearplant::kUnits;

struct YearFolder {
    std::filesystem::path dir;

    YearFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "silotherm-startup-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(dir / "ports");
        ::setenv("SILOTHERM_PORT_DIR", (dir / "ports").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        SetLogDir(dir.string());

        IniFile ini;
        ini.WriteDateTime("Общие", "Последний бэкап", Now());
        ini.WriteInteger("Конфигурация", "Силкорпусов", kBuildings);
        ini.WriteInteger("Конфигурация", "Блоков", yearplant::kUnits);
        ini.WriteInteger("Конфигурация", "ТУРов", yearplant::kSilosPerUnit);
        ini.WriteInteger("Конфигурация", "ТД в ТУР", yearplant::kSensorsPerSilos);
        ini.Save(SettingsFilePath(dir.string()));

        const std::unique_ptr<THardConfig> plant = yearplant::Build();
        TSiloBoard board(*plant);
        board.CreateBins(kBuildings);
        for (int b = 0; b < kBuildings; ++b) {
            TSiloBin& bin = *board.BinAt(b);
            bin.Resize(2, yearplant::kSilosPerUnit / 2);
            bin.Left = 10 + (b % 4) * 320;
            bin.Top = (b / 4) * 140;
            for (int s = 0; s < yearplant::kSilosPerUnit; ++s) bin.PlaceSilo(s / 6, s % 6, plant->UnitAt(b)->SilosAt(s));
        }
        SaveLayout(board, (dir / kDefaultLayoutFileName).string());
        SaveDataFile(*plant, DataFile());
    }
    ~YearFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string DataFile() const { return (dir / "baza.dxml").string(); }
};

YearFolder& Folder() {
    static YearFolder folder;
    return folder;
}

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void BM_StartToFirstPaint(benchmark::State& state) {
    const YearFolder& folder = Folder();
    double readMs = 0;
    for (auto _ : state) {
        TMainOptions options;
        options.ProgramDir = folder.dir.string();
        options.HandOverFolder = QString::fromStdString((folder.dir / "copies").string());
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<TfmMain>(options);
        FirstPaint paint;
        window->centralWidget()->installEventFilter(&paint);
        if (!window->Startup()) {
            state.SkipWithError("the start-up ended the program");
            return;
        }
        window->resize(1400, 900);
        window->show();
        while (!paint.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) * 1e-9);
        while (window->DataLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        readMs += static_cast<double>(clock.nsecsElapsed()) * 1e-6;
        window->centralWidget()->removeEventFilter(&paint);
        window->close();
    }
    state.counters["data_read_ms"] = benchmark::Counter(readMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReadDataFile(benchmark::State& state) {
    const YearFolder& folder = Folder();
    for (auto _ : state) {
        THardConfig plant(yearplant::kUnits, yearplant::kSilosPerUnit, yearplant::kSensorsPerSilos);
        const DataLoadResult result = LoadDataFile(plant, folder.DataFile(), SeriesSettings{});
        if (!result.Whole()) state.SkipWithError("the data file did not read whole");
        benchmark::DoNotOptimize(result.points);
    }
}
BENCHMARK(BM_ReadDataFile)->Unit(benchmark::kMillisecond)->Iterations(3);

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
