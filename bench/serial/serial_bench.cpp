// Round trips over a pseudo-terminal: Send of a request, a peer thread that
// answers every request with a reply of the same length, Receive of the reply.
// Measures the port's own overhead (locks, polls, priority changes), not a
// line's speed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "serial/commport.h"
#include "serial/sendlock.h"

using namespace silotherm;

namespace {

void RoundTrip(benchmark::State& state, bool echo) {
    const size_t n = static_cast<size_t>(state.range(0));
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);

    TCommPort port;
    port.ApplyMainWindowDefaults();
    port.SetEcho(echo);
    port.SetDevicePath(name);
    port.SetEnable(true);
    if (!port.Enable()) {
        state.SkipWithError(port.Status().c_str());
        return;
    }

    std::atomic<bool> stop{false};
    // The peer echoes the request (when asked) and answers with n octets.
    std::jthread peer([&] {
        std::vector<uint8_t> buf(n);
        while (!stop) {
            size_t got = 0;
            while (got < n && !stop) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t r = ::read(master, buf.data() + got, n - got);
                if (r > 0) got += static_cast<size_t>(r);
            }
            if (stop) break;
            if (echo) (void)!::write(master, buf.data(), n);
            (void)!::write(master, buf.data(), n);
        }
    });

    std::vector<uint8_t> request(n, 0x5A), reply(n);
    for (auto _ : state) {
        port.Send(request.data(), static_cast<uint16_t>(n));
        port.Receive(reply.data(), static_cast<uint16_t>(n));
    }
    stop = true;
    peer.join();
    port.SetEnable(false);
    ::close(slave);
    ::close(master);
    state.SetItemsProcessed(state.iterations());
}

void BM_SendReceivePty(benchmark::State& state) { RoundTrip(state, false); }
void BM_SendEchoReceivePty(benchmark::State& state) { RoundTrip(state, true); }

}  // namespace

BENCHMARK(BM_SendReceivePty)->Arg(8)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_SendEchoReceivePty)->Arg(8)->Arg(64)->UseRealTime();

BENCHMARK_MAIN();
