// Exchanges per second against the controller simulator on a
// pseudo-terminal, and the CPU time our side spends on one data-request
// exchange in plain (not RS-485) mode. A pseudo-terminal has no baud
// timing, so the wall-clock rate is bounded by the two processes' CPU and
// the scheduler only; the CPU column is the calling thread's own time (the
// simulator runs on its own thread), which at 19200 baud is to be set
// against the request's 28.6 ms on the line.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "protocol/ft3exchange.h"
#include "serial/commport.h"
#include "serial/sendlock.h"

#ifdef SILOTHERM_BENCH_WITH_SIM
#include "simengine.h"
#include "simplant.h"
#include "simserver.h"
#else
#include "scripted_controller.h"
#endif

#include <filesystem>
#include <time.h>
#include <unistd.h>

using namespace silotherm;

namespace {

// The line: the simulator when it is built, otherwise a scripted local unit.
class Line {
public:
    Line() {
        dir_ = std::filesystem::temp_directory_path() / ("silotherm-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        SetSendLockDir(dir_.string());
#ifdef SILOTHERM_BENCH_WITH_SIM
        sim_ = std::make_unique<ft3sim::SimThread>(
            ft3sim::SimPlant::Parse("<plant units=\"2\" silos=\"3\" sensors=\"6\" default=\"15.0\"/>"),
            ft3sim::SimOptions{}, (dir_ / "COM1").string());
        path_ = sim_->LinkPath();
#else
        scripted_ = std::make_unique<ft3test::ScriptedController>([](const ft3test::Bytes& request) {
            // A local unit's data reply: channel echoed, four raw values.
            return ft3test::Frame(ft3test::NewReply(request[4], 0, 0, request[8],
                                                    {0x10, request[10], request[11], 0x02, 0x10, 0x27,
                                                     0x20, 0x4E, 0x30, 0x75, 0x40, 0x9C}));
        });
        path_ = scripted_->path();
#endif
    }
    ~Line() {
#ifdef SILOTHERM_BENCH_WITH_SIM
        sim_.reset();
#else
        scripted_.reset();
#endif
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }
    static const char* Name() {
#ifdef SILOTHERM_BENCH_WITH_SIM
        return "ft3sim (in-process thread)";
#else
        return "scripted responder thread";
#endif
    }

private:
    std::filesystem::path dir_;
    std::string path_;
#ifdef SILOTHERM_BENCH_WITH_SIM
    std::unique_ptr<ft3sim::SimThread> sim_;
#else
    std::unique_ptr<ft3test::ScriptedController> scripted_;
#endif
};

// The data request's time on the line at 19200 baud, the yardstick for our CPU.
constexpr double kLineSeconds = 0.0286;

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

ByteBuffer Framed(ByteBuffer user) {
    MakePackageFT31(user, 0);
    return user;
}

// Command 80 to the commutator: unit 0 on.
const ByteBuffer kSwitchOn = Framed({0x53, 0x00, kSystemAddress, 0x00, 0x00, 0x50, 0x00, 0x01, 0x00});
// Command 20 to the local unit: channel 3.
const ByteBuffer kDataRequest =
    Framed({0x53, 0x01, kSystemAddress, 0x00, 0x00, 0x14, 0x10, 0x03, 0x00, 0x02});

void BM_DataRequestExchange(benchmark::State& state) {
    Line line;
    TCommPort port;
    port.ApplyMainWindowDefaults();
    port.SetDevicePath(line.path());
    port.SetEnable(true);
    if (!port.Enable()) {
        state.SkipWithError(("port: " + port.Status()).c_str());
        return;
    }
    ByteBuffer buffer = kSwitchOn;
    ExchangeFT3Wait(port, buffer, 1000);
    state.SetLabel(Line::Name());
    const double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        buffer = kDataRequest;
        ExchangeFT3Wait(port, buffer, 1000);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double cpuPerExchange = (ThreadCpuSeconds() - cpu0) / static_cast<double>(state.iterations());
    state.counters["exchanges/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_us/exchange"] = cpuPerExchange * 1e6;
    state.counters["cpu_%_of_line"] = 100.0 * cpuPerExchange / kLineSeconds;
}
BENCHMARK(BM_DataRequestExchange)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The reply checking alone: CRC, status check and unwrapping of a data reply.
void BM_ExtractDataReply(benchmark::State& state) {
    const ByteBuffer reply = [] {
        ByteBuffer user{0x88, kSystemAddress, 0x01, 0x00, 0x02, 0x94, 0x10, 0x03, 0x00, 0x02,
                        0x10, 0x27, 0x20, 0x4E, 0x30, 0x75, 0x40, 0x9C};
        MakePackageFT3(user, 0);
        return user;
    }();
    ByteBuffer buffer;
    for (auto _ : state) {
        buffer = reply;
        ExtractPackageFT31(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ExtractDataReply);

}  // namespace

BENCHMARK_MAIN();
