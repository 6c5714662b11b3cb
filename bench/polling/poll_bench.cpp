// A full sensor poll of a 12 x 12 x 6 plant (864 sensors, 12 units) through
// ft3sim on a pseudo-terminal, every pause 0. Reported per data request: the
// wall time, the time its frames take on a 19200-baud line (the yardstick;
// a pseudo-terminal has no baud timing), and our process's CPU (every thread
// of ours; the simulator is another process) with its share of the line
// time. One message-line receiver that only counts stands in for the window.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <sys/resource.h>

#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "polling/pollfactory.h"
#include "protocol/ft3frame.h"
#include "serial/commport.h"
#include "serial/sendlock.h"
#include "settings/appsettings.h"
#include "sim_harness.h"
#include "testutil.h"

using namespace silotherm;

namespace {

constexpr int kUnits = 12, kSilos = 12, kSensors = 6;
constexpr double kBaud = 19200;
constexpr double kBitsPerOctet = 10;  // 8N1

// The data request (10 user octets) and its reply (18) as framed octets on
// the line, at 19200 baud.
double LineSecondsPerDataRequest() {
    return (CalcLenPackageFT3(10) + CalcLenPackageFT3(18)) * kBitsPerOctet / kBaud;
}

double ProcessCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

class EndWaiter : public TQuietPollSink {
public:
    void PollEnded() override {
        std::lock_guard<std::mutex> lock(m_);
        ended_ = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return ended_; });
        ended_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool ended_ = false;
};

void BM_FullSensorPoll(benchmark::State& state) {
    testutil::TempDir dir;
    SetSendLockDir(dir.path());
    SetLogDir(dir.path());
    Ft3SimProcess::Options o;
    o.plantXml = "<plant units=\"12\" silos=\"12\" sensors=\"6\" default=\"15.0\" spread=\"5\"/>";
    Ft3SimProcess sim(o);
    TCommPort port;
    port.ApplyMainWindowDefaults();
    port.SetDevicePath(sim.LinkPath());
    port.SetEnable(true);
    if (!port.Enable()) {
        state.SkipWithError(("port: " + port.Status()).c_str());
        return;
    }
    THardConfig plant(kUnits, kSilos, kSensors);
    std::vector<TSilos*> silos;
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos()) {
            silos.push_back(s.get());
            for (const auto& t : s->Sensors()) {
                t->Off = 53.0;
                t->Mult = 4.4084;
            }
        }
    AppSettings settings;
    settings.Timing.PauseModuleOn = settings.Timing.PauseModuleOff = settings.Timing.PauseBetweenRequests = 0;
    std::atomic<long> lines{0};
    SetMsgLineReceiver([&](const MsgLine&) { lines.fetch_add(1, std::memory_order_relaxed); });

    EndWaiter sink;
    double cpu = 0, wall = 0;
    long polls = 0;
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        auto poll = CreatePoll(TPollContext{plant, settings, &port, dir.path()}, sink);
        for (TSilos* s : silos) poll->AddSilos(s);
        poll->Start();
        sink.Wait();
        poll->Join();
        cpu += ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        ++polls;
    }
    SetMsgLineReceiver({});
    SetLogDir("");
    port.SetEnable(false);
    SetSendLockDir("");

    const double requests = static_cast<double>(polls) * kUnits * kSilos * kSensors;
    const double line = LineSecondsPerDataRequest();
    state.counters["data_requests"] = requests;
    state.counters["wall_us/request"] = wall / requests * 1e6;
    state.counters["line_ms/request@19200"] = line * 1e3;
    state.counters["cpu_us/request"] = cpu / requests * 1e6;
    state.counters["cpu_%_of_line"] = 100.0 * (cpu / requests) / line;
    state.counters["msg_lines/poll"] = static_cast<double>(lines.load()) / static_cast<double>(polls);
}
BENCHMARK(BM_FullSensorPoll)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
