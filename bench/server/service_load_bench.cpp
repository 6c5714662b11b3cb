// silotherm-server under its load: the service polls a 12 x 12 x 6 plant
// through ft3sim back to back while 200 clients each ask for the board every
// 5 s. Reported: the clients' p50 and p99 latency, and the polls' duration
// and the process's CPU per poll with and without the clients (the server's
// share of the line time is the difference). Run by hand, not in CI: it
// takes about a minute.
#include <benchmark/benchmark.h>

#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/silobin.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/apitokens.h"
#include "server/service.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "sim_harness.h"
#include "testutil.h"

using namespace silotherm;
using namespace silotherm::web;
using Clock = std::chrono::steady_clock;

namespace {

// These sizes match the plantXml given to the simulator below.
constexpr int kUnits = 12, kSilos = 12, kSensors = 6;

// Writes the settings file and the board layout into dir, which the service later opens through
// its options.
void WriteFolder(const std::string& dir) {
    AppSettings s;
    s.SiloBuildings = kUnits;
    s.Plant.Units = kUnits;
    s.Plant.SilosPerUnit = kSilos;
    s.Plant.SensorsPerSilos = kSensors;
    // Zero pauses let polls follow each other with no waiting between modules or requests.
    s.Timing.PauseModuleOn = s.Timing.PauseModuleOff = s.Timing.PauseBetweenRequests = 0;
    IniFile ini;
    TUserList users;
    SaveSettings(ini, s, users);
    ini.Save(SettingsFilePath(dir));
    const auto plant = BuildHardConfig(s.Plant);
    TSiloBoard board(*plant);
    board.CreateBins(kUnits);
    for (int u = 0; u < kUnits; ++u) {
        TSiloBin& bin = *board.BinAt(u);
        // Each building holds 3 x 4 = 12 silos, and Top = u*200 stacks the buildings vertically.
        bin.Resize(3, 4);
        bin.Top = u * 200;
        for (int k = 0; k < kSilos; ++k) {
            TSilos* silo = plant->UnitAt(u)->SilosAt(k);
            for (const auto& t : silo->Sensors()) {
                // Every sensor gets the same offset and multiplier.
                t->Off = 53.0;
                t->Mult = 4.4084;
            }
            // Silo k goes to row k/4, column k%4, so silo 7 lands at row 1, column 3.
            bin.PlaceSilo(k / 4, k % 4, silo);
        }
    }
    SaveLayout(board, dir + "/" + kDefaultLayoutFileName);
}

// Sums user and system time of the whole process, service and client threads included.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The service on a thread, polling again as soon as a poll has ended, until
// `polls` have ended; each poll's wall time.
class PollingService {
public:
    // The hook is added before Open and before Run starts on its thread, so every finished poll
    // reaches it.
    PollingService(const std::string& dir, const std::string& device) : service_(Options(dir, device)) {
        service_.AddPollHook([this](const FinishedPoll&) {
            std::lock_guard lock(mutex_);
            // The duration is measured from started_, which PollWhile sets under the same mutex
            // before requesting the poll.
            durations_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
            changed_.notify_all();
        });
        service_.Open();
        thread_ = std::thread([this] { service_.Run(); });
    }
    // RequestStop lets Run return so the join can finish; the join must come before members are
    // destroyed.
    ~PollingService() {
        service_.RequestStop();
        thread_.join();
    }
    static ServiceOptions Options(const std::string& dir, const std::string& device) {
        ServiceOptions o;
        o.dir = dir;
        o.device = device;
        // Port 0 lets the system choose a free port, which Port() reports.
        o.listen = "127.0.0.1:0";
        return o;
    }
    // Polls back to back while `more` says so; the polls' durations.
    std::vector<double> PollWhile(const std::function<bool(int)>& more) {
        // Each round clears the old durations, stamps the start and requests one poll. It then
        // waits until the hook records a duration. The lock is released around RequestPoll so the
        // hook can take the mutex. The predicate also covers a hook that ran before the wait
        // began.
        std::vector<double> out;
        for (int n = 0; more(n); ++n) {
            std::unique_lock lock(mutex_);
            durations_.clear();
            started_ = Clock::now();
            lock.unlock();
            service_.RequestPoll();
            lock.lock();
            changed_.wait(lock, [&] { return !durations_.empty(); });
            out.push_back(durations_.front());
        }
        return out;
    }
    int Port() const { return service_.WebPort(); }

private:
    SiteService service_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point started_;
    std::vector<double> durations_;
};

// v is taken by copy so the caller's order stays. For even sizes this picks the upper middle:
// {1,2,3,4} gives 3. An empty vector gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ServicePolling200ClientsEvery5s(benchmark::State& state) {
    testutil::TempDir dir;
    WriteFolder(dir.path());
    TokenList tokens = TokenList::Load(dir.path());
    const std::string token = tokens.Add("bench");
    // The token is saved into the folder so the service loads it and accepts the clients' bearer
    // header.
    tokens.Save(dir.path());
    Ft3SimProcess::Options simOptions;
    simOptions.plantXml = "<plant units=\"12\" silos=\"12\" sensors=\"6\" default=\"14.0\" spread=\"3\"/>";
    Ft3SimProcess sim(simOptions);
    PollingService service(dir.path(), sim.LinkPath());
    // A first poll fills the data file's points: the measured ones append.
    service.PollWhile([](int n) { return n < 1; });

    for (auto _ : state) {
        // Without clients: five polls.
        double cpu0 = ProcessCpuSeconds();
        const std::vector<double> quiet = service.PollWhile([](int n) { return n < 5; });
        // CPU is averaged over the five quiet polls.
        const double quietCpu = (ProcessCpuSeconds() - cpu0) / static_cast<double>(quiet.size());

        // With 200 clients for 20 s (800 requests), polling all the while.
        std::mutex m;
        std::vector<double> ms;
        std::atomic<int> failed{0};
        std::atomic<bool> clientsDone{false};
        const auto start = Clock::now();
        // 200 clients times 4 rounds gives 800 requests.
        constexpr int kRounds = 4;
        std::vector<std::thread> clients;
        for (int i = 0; i < 200; ++i)
            clients.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", service.Port());
                c.set_read_timeout(30, 0);
                const httplib::Headers h{{"Authorization", "Bearer " + token}};
                for (int round = 0; round < kRounds; ++round) {
                    // Round r starts at r*5 s plus i*25 ms, which spreads the 200 clients over 0
                    // to 4975 ms of each 5 s round.
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(round * 5000 + i * 25));
                    const auto t0 = Clock::now();
                    auto r = c.Get("/api/board", h);
                    const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    // Failed requests are counted and their times are still recorded.
                    if (!r || r->status != 200) ++failed;
                    std::lock_guard lock(m);
                    ms.push_back(took);
                }
            });
        // Clients are joined on a separate thread so the main thread can keep polling until
        // clientsDone turns true.
        std::thread joiner([&] {
            for (auto& t : clients) t.join();
            clientsDone = true;
        });
        cpu0 = ProcessCpuSeconds();
        // The number of loaded polls depends on how many fit into the clients' span.
        const std::vector<double> loaded = service.PollWhile([&](int) { return !clientsDone; });
        const double loadedCpu = (ProcessCpuSeconds() - cpu0) / static_cast<double>(loaded.size());
        joiner.join();

        std::sort(ms.begin(), ms.end());
        state.counters["p50_ms"] = ms[ms.size() / 2];
        // With 800 samples, p50 is index 400 and p99 is index 792.
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["max_ms"] = ms.back();
        state.counters["failed"] = failed.load();
        state.counters["requests"] = static_cast<double>(ms.size());
        state.counters["poll_ms_quiet"] = Median(quiet);
        state.counters["poll_ms_loaded"] = Median(loaded);
        state.counters["polls_loaded"] = static_cast<double>(loaded.size());
        state.counters["cpu_s_per_poll_quiet"] = quietCpu;
        state.counters["cpu_s_per_poll_loaded"] = loadedCpu;
    }
}
// A single iteration, as one run already takes about a minute.
BENCHMARK(BM_ServicePolling200ClientsEvery5s)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
