// The default procedure: compiling it, running the compiled form, and the
// same formula in C++ as the yardstick for a run.
#include <benchmark/benchmark.h>

#include "procedure/psexpress.h"

namespace {

using silotherm::TPSExpress;

void BM_CompileDefault(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(silotherm::CompileProcedureUncached(silotherm::DefaultProcedure()));
}
BENCHMARK(BM_CompileDefault);

// One run of the compiled form, as a poll that keeps the procedure does.
void BM_RunCompiled(benchmark::State& state) {
    const silotherm::TProcedure p(silotherm::DefaultProcedure());
    int32_t u = 0;
    for (auto _ : state) {
        ++u;
        benchmark::DoNotOptimize(p.Evaluate(1051 + (u & 7), 1000, 10, 60));
    }
}
BENCHMARK(BM_RunCompiled);

// The evaluator made for every reading: the compiled form from the cache, one run.
void BM_EvaluatePerReading(benchmark::State& state) {
    const std::string& text = silotherm::DefaultProcedure();
    int16_t u = 0;
    for (auto _ : state) {
        ++u;
        benchmark::DoNotOptimize(TPSExpress::Evaluate(text, 1051 + (u & 7), 1000, 10, 60));
    }
}
BENCHMARK(BM_EvaluatePerReading);

double NativeDefault(int ri, int u1, int u2, int u3, int u4) {
    const double i = static_cast<double>(u1 - u2) / ri;
    const double uj = 2.0 * u3;
    const double ui = u4 - uj;
    return i != 0 ? ui / i : 65535.0;
}

void BM_NativeDefault(benchmark::State& state) {
    int ri = 51, u1 = 1051, u2 = 1000, u3 = 10, u4 = 60;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ri);
        benchmark::DoNotOptimize(u1);
        benchmark::DoNotOptimize(NativeDefault(ri, u1, u2, u3, u4));
    }
}
BENCHMARK(BM_NativeDefault);

}  // namespace

BENCHMARK_MAIN();
