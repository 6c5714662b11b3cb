// A soak of one long-lived window: the main window (offscreen) on the
// demonstration elevator, polled by its own schedule through ft3sim for
// hundreds of polls, with a random fault armed on the line before most polls.
// The schedule's clock is driven by the soak: it jumps to the next whole
// minute as soon as the previous poll has been saved (and at least a second
// after it began, so that every poll has a time of its own), which makes the
// periodic entry fall due at once — a day of a one-minute schedule in minutes.
//
// What it measures: resident memory, open descriptors and threads after poll
// 10 and after the last poll (they must agree within a few per cent), and,
// after the window has closed, that the data file holds one point per poll
// for every sensor the layout places.
//
//   window_soak [POLLS]          (default 500)
//
// Not a CI test: it runs for about ten minutes.
#include <QApplication>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/messagelist.h"
#include "mainrig.h"
#include "plant/datafile.h"

using namespace silotherm;

namespace {

struct Usage {
    long rssKb = 0;
    long threads = 0;
    long fds = 0;
};

Usage Measure() {
    Usage u;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") status >> u.rssKb;
        else if (key == "Threads:") status >> u.threads;
        std::getline(status, key);
    }
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++u.fds;
        ::closedir(d);
        --u.fds;  // the one opendir holds
    }
    return u;
}

// The bytes the series themselves hold after n polls: a point is 24 bytes,
// one per sensor of the 4 x 10 x 6 demo plant per poll.
long PointsKb(int n) { return static_cast<long>(n) * 240 * 24 / 1024; }

double Percent(long before, long after) {
    return before == 0 ? 0.0 : 100.0 * static_cast<double>(after - before) / static_cast<double>(before);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int polls = argc > 1 ? std::atoi(argv[1]) : 500;
    if (polls < 11) {
        std::fprintf(stderr, "usage: window_soak [POLLS >= 11]\n");
        return 2;
    }
    QApplication app(argc, argv);

    guitest::MainRig rig;
    const std::string demo = std::string(SILOTHERM_SOURCE_DIR) + "/data/demo";
    rig.UseDemo(demo);
    for (const char* key : {"Пауза включения модуля", "Пауза отключения модуля", "Пауза между командами запроса"})
        rig.Ini().WriteInteger("Конфигурация", key, 0);
    rig.Ini().WriteInteger("Конфигурация", "Время ожидания ответа на команду \"Запрос данных\"", 150);
    rig.Ini().WriteInteger("Расписание", "0_period", 60);
    rig.StartSim(testutil::ReadFile(demo + "/plant.xml"));

    // The schedule's clock: held on a whole minute until the soak moves it.
    auto clock = std::make_shared<std::atomic<int64_t>>(int64_t{1'700'000'000} - 30);
    rig.schedule.now = [clock] { return clock->load(); };
    if (!rig.Start()) {
        std::fprintf(stderr, "the window did not start\n");
        return 1;
    }
    TfmMain& w = *rig.window;
    QSignalSpy finished(&w, &TfmMain::pollFinished);

    const char* faults[] = {"fault crc 1",   "fault noreply 1",     "fault noise 40 starts 1", "fault delay 100 1",
                            "fault cut 5 1", "fault otherchannel 1", "fault oldlayout 1",       "fault nodata 1"};
    std::mt19937 random(20261213);
    int64_t minute = 1'700'000'000 / 60 * 60 + 60;
    Usage at10{}, at100{}, atEnd{};
    auto lastStart = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    const auto soakStart = std::chrono::steady_clock::now();
    int faulted = 0;
    for (int n = 1; n <= polls; ++n) {
        if (random() % 4 != 0) {
            rig.sim->Control("clear");
            rig.sim->Control(faults[random() % std::size(faults)]);
            ++faulted;
        }
        // A second between poll starts: one time (whole seconds) per poll.
        while (std::chrono::steady_clock::now() - lastStart < std::chrono::milliseconds(1050)) QTest::qWait(20);
        lastStart = std::chrono::steady_clock::now();
        const int before = finished.count();
        clock->store(minute);
        minute += 60;
        while (finished.count() == before)
            if (!finished.wait(60000)) {
                std::fprintf(stderr, "poll %d did not end within a minute\n", n);
                return 1;
            }
        clock->store(minute - 30);  // off the minute until the next poll is wanted
        if (n == 10) at10 = Measure();
        if (n == 100) at100 = Measure();
        if (n % 50 == 0 || (n <= 100 && n % 10 == 0)) {
            const Usage u = Measure();
            std::printf("poll %4d  rss %7ld kB  points' own %6ld kB  fds %3ld  threads %3ld  %.0f s\n", n, u.rssKb,
                        PointsKb(n), u.fds, u.threads,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - soakStart).count());
            std::fflush(stdout);
        }
    }
    // Let the last save's thread and the idle work settle before measuring.
    QTest::qWait(500);
    atEnd = Measure();
    const int errors = w.Errors()->Count();
    w.CloseWithoutQuestions();
    rig.window.reset();

    // One point per poll for every sensor the layout places.
    THardConfig plant(4, 10, 6);
    const DataLoadResult loaded = LoadDataFile(plant, rig.DataFile(), SeriesSettings{}, DataLoadOptions{.keepDamagedAside = false});
    long sensors = 0, short_ = 0;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& sensor : silo->Sensors()) {
                ++sensors;
                if (sensor->PointCount() != polls) ++short_;
            }

    std::printf("\n%d polls (%d with a fault armed), %.0f s; %d red lines in the error list\n", polls, faulted,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - soakStart).count(), errors);
    std::printf("            %10s %10s %8s\n", "poll 10", "last", "change");
    std::printf("VmRSS kB    %10ld %10ld %7.1f%%\n", at10.rssKb, atEnd.rssKb, Percent(at10.rssKb, atEnd.rssKb));
    std::printf("descriptors %10ld %10ld %7.1f%%\n", at10.fds, atEnd.fds, Percent(at10.fds, atEnd.fds));
    std::printf("threads     %10ld %10ld %7.1f%%\n", at10.threads, atEnd.threads, Percent(at10.threads, atEnd.threads));
    // What grows beyond the data: the memory per poll after the message
    // lists have filled to their limits, against the points' own 5.6 kB.
    std::printf("VmRSS per poll from poll 100 on: %.1f kB (the points themselves: %.1f kB)\n",
                static_cast<double>(atEnd.rssKb - at100.rssKb) / (polls - 100), 240.0 * 24 / 1024);
    std::printf("data file: %lld points in %ld sensors; %ld sensors without one point per poll; %s\n",
                static_cast<long long>(loaded.points), sensors, short_, loaded.Whole() ? "read whole" : loaded.error.c_str());
    return short_ == 0 && loaded.Whole() ? 0 : 1;
}
