// The web view at full size: a year of hourly polls of 12 units x 12
// suspensions x 6 sensors (144 silos on 12 buildings). The answers as a
// request thread makes them (the board as JSON and as a page, a silo's year
// graph), the snapshot the owner makes after each poll, and the board over
// a loopback socket: one client, and 200 clients each refreshing every 5 s
// (their p50 and p99 latency as counters).
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "../plant/yearplant.h"
#include "plant/history.h"
#include "plant/mb.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "server/apitokens.h"
#include "server/sitesnapshot.h"
#include "server/webauth.h"
#include "server/webcontent.h"
#include "server/webserver.h"
#include "settings/notifications.h"

using namespace silotherm;
using namespace silotherm::web;

namespace {

// plant is declared before board, which is built from *plant, so the members are initialized in
// the order they need.
struct Site {
    std::shared_ptr<THardConfig> plant{yearplant::Build().release()};
    TSiloBoard board{*plant};
    SeriesSettings series;
    NotificationSettings notify;
    SnapshotStore store;

    Site() {
        // Twelve buildings of 3 x 4 hold unit b's 12 silos in building b.
        board.CreateBins(12);
        for (int b = 0; b < 12; ++b) {
            TSiloBin& bin = *board.BinAt(b);
            bin.Resize(3, 4);
            for (int i = 0; i < 12; ++i) bin.PlaceSilo(i / 4, i % 4, plant->UnitAt(b)->SilosAt(i));
        }
        Publish();
    }
    // A fresh history index is made on each call. The newest poll is shown, then a snapshot is
    // built and published to the store. BM_SnapshotAfterAPoll times this whole sequence.
    void Publish() {
        THistoryIndex history;
        ShowNewestPoll(*plant, board, series, history);
        store.Publish(BuildSnapshot(plant, board, series, notify, nullptr, history));
    }
};

// Built once on first use and shared by every benchmark in this file, the server included.
Site& TheSite() {
    static Site site;
    return site;
}

void BM_ApiBoard(benchmark::State& state) {
    // The snapshot is fetched once outside the loop. Holding it keeps it in use even after a later
    // Publish replaces the store's current one.
    const auto snap = TheSite().store.Current();
    // ValuesOf is given no key here; BM_PastPollBoard passes a poll key instead.
    for (auto _ : state) benchmark::DoNotOptimize(ApiBoard(*snap, ValuesOf(*snap, std::nullopt)));
}
BENCHMARK(BM_ApiBoard)->Unit(benchmark::kMillisecond);

void BM_BoardPage(benchmark::State& state) {
    const auto snap = TheSite().store.Current();
    for (auto _ : state) benchmark::DoNotOptimize(BoardPage(*snap, ValuesOf(*snap, std::nullopt), "Иван"));
}
BENCHMARK(BM_BoardPage)->Unit(benchmark::kMillisecond);

void BM_PastPollBoard(benchmark::State& state) {
    const auto snap = TheSite().store.Current();
    // Takes the key of the middle entry in the snapshot's poll list.
    const int64_t key = snap->polls[snap->polls.size() / 2].key;
    for (auto _ : state) benchmark::DoNotOptimize(BoardPage(*snap, ValuesOf(*snap, key), "Иван"));
}
BENCHMARK(BM_PastPollBoard)->Unit(benchmark::kMillisecond);

void BM_SiloYearGraphPage(benchmark::State& state) {
    const auto snap = TheSite().store.Current();
    // Uses the same silo index as BM_ApiSeriesYear800Columns.
    for (auto _ : state) benchmark::DoNotOptimize(SiloPage(*snap, 77, 365, "Иван"));
}
BENCHMARK(BM_SiloYearGraphPage)->Unit(benchmark::kMillisecond);

void BM_ApiSeriesYear800Columns(benchmark::State& state) {
    const auto snap = TheSite().store.Current();
    for (auto _ : state)
        benchmark::DoNotOptimize(ApiSeries(*snap, 77, snap->pollTime - 365, snap->pollTime, 800));
}
BENCHMARK(BM_ApiSeriesYear800Columns)->Unit(benchmark::kMillisecond);

void BM_SnapshotAfterAPoll(benchmark::State& state) {
    for (auto _ : state) TheSite().Publish();
}
BENCHMARK(BM_SnapshotAfterAPoll)->Unit(benchmark::kMillisecond);

// auth is declared before server, which takes it by reference, so it is constructed first.
struct Served {
    WebAuth auth;
    std::string token;
    WebServer server{TheSite().store, auth};
    Served() {
        TokenList tokens;
        token = tokens.Add("bench");
        auth.SetTokens(tokens);
        WebSettings s;
        // Port 0 lets the system choose a free port, which the clients read through server.Port().
        s.Port = 0;
        server.Start(s);
    }
};

// One server serves both HTTP benchmarks. It answers from TheSite's store, whose snapshot
// BM_SnapshotAfterAPoll may have replaced.
Served& TheServer() {
    static Served served;
    return served;
}

void BM_HttpBoardOneClient(benchmark::State& state) {
    Served& s = TheServer();
    httplib::Client c("127.0.0.1", s.server.Port());
    const httplib::Headers h{{"Authorization", "Bearer " + s.token}};
    for (auto _ : state) {
        auto r = c.Get("/api/board", h);
        if (!r || r->status != 200) state.SkipWithError("no answer");
    }
}
BENCHMARK(BM_HttpBoardOneClient)->Unit(benchmark::kMillisecond);

// 200 clients, each asking for the board page every 5 s (at its own offset),
// for 10 s: 400 requests; the latencies' median and 99th percentile.
void BM_Http200ClientsEvery5s(benchmark::State& state) {
    Served& s = TheServer();
    for (auto _ : state) {
        std::mutex m;
        std::vector<double> ms;
        std::atomic<int> failed{0};
        std::vector<std::thread> clients;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i)
            clients.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", s.server.Port());
                c.set_read_timeout(30, 0);
                const httplib::Headers h{{"Authorization", "Bearer " + s.token}};
                for (int round = 0; round < 2; ++round) {
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(round * 5000 + i * 25));
                    const auto t0 = std::chrono::steady_clock::now();
                    auto r = c.Get("/", h);
                    const double took =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                    if (!r || r->status != 200) ++failed;
                    std::lock_guard lock(m);
                    ms.push_back(took);
                }
            });
        for (auto& t : clients) t.join();
        std::sort(ms.begin(), ms.end());
        // With 400 samples, p50 is index 200 and p99 is index 396.
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["failed"] = failed.load();
    }
}
BENCHMARK(BM_Http200ClientsEvery5s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
