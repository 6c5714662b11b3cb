// The window serving the web view under load (a measurement, not a CI test):
// the main window (offscreen) on a 12 x 12 x 6 plant, polled back to back
// through ft3sim, while 200 clients each ask for the board every 5 s for
// 20 s. A timer every 10 ms on the window's thread measures how late it
// fires: the longest stall of the event loop, with and without the clients.
//
//   window_web_load          serving, quiet then loaded
//   window_web_load --off    not serving: the stall of the polls alone
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "mainrig.h"
#include "server/apitokens.h"

using namespace silotherm;
using namespace guitest;

namespace {

// The longest lateness of a 10 ms timer while `work` runs the event loop.
template <class Work>
double LongestStallMs(Work&& work, int* polls) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last - 10);
        last = now;
    });
    tick.start(10);
    *polls = work();
    return static_cast<double>(worst);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainRig rig(RigPlant{12, 12, 6, 12});
    const bool off = argc > 1 && std::string(argv[1]) == "--off";
    rig.Ini().WriteBool("Веб", "Включен", !off);
    rig.Ini().WriteInteger("Веб", "Порт", 0);
    web::TokenList tokens = web::TokenList::Load(rig.dir.path());
    const std::string token = tokens.Add("bench");
    tokens.Save(rig.dir.path());
    rig.StartSim();
    if (!rig.Start()) return 1;
    const int port = rig.window->WebPort();
    rig.PollToEnd();

    QElapsedTimer pollClock;
    auto pollFor = [&](const std::function<bool()>& more) {
        int n = 0;
        while (more()) {
            QTest::qWait(1000);  // a poll's points have a second of their own
            pollClock.start();
            if (!rig.PollToEnd(QStringLiteral("acFullExchg"), 120000)) break;
            ++n;
        }
        return n;
    };
    int quietPolls = 0;
    QElapsedTimer quietClock;
    quietClock.start();
    const double quietStall = LongestStallMs([&] { return pollFor([&] { return quietClock.elapsed() < 20000; }); },
                                             &quietPolls);

    if (off) {
        std::printf("not serving: %d polls, longest event-loop stall %.0f ms\n", quietPolls, quietStall);
        rig.window->close();
        return 0;
    }
    std::mutex m;
    std::vector<double> ms;
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            const httplib::Headers h{{"Authorization", "Bearer " + token}};
            for (int round = 0; round < 4; ++round) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(round * 5000 + i * 25));
                const auto t0 = std::chrono::steady_clock::now();
                auto r = c.Get("/api/board", h);
                const double took =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                if (!r || r->status != 200) ++failed;
                std::lock_guard lock(m);
                ms.push_back(took);
            }
        });
    std::thread joiner([&] {
        for (auto& t : clients) t.join();
        done = true;
    });
    int loadedPolls = 0;
    const double loadedStall = LongestStallMs([&] { return pollFor([&] { return !done.load(); }); }, &loadedPolls);
    joiner.join();
    std::sort(ms.begin(), ms.end());
    std::printf("quiet:  %d polls, longest event-loop stall %.0f ms\n", quietPolls, quietStall);
    std::printf("loaded: %d polls, longest event-loop stall %.0f ms; %zu requests, %d failed, p50 %.1f ms, "
                "p99 %.1f ms, max %.1f ms\n",
                loadedPolls, loadedStall, ms.size(), failed.load(), ms[ms.size() / 2], ms[ms.size() * 99 / 100],
                ms.back());
    rig.window->close();
    return 0;
}
