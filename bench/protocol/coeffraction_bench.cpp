// The fraction behind a typed coefficient K: the quick search against the
// pair-by-pair walk over numerators and denominators up to 65534. The walk
// is worst where no fraction comes within the tolerance (K beyond 65534, as
// after a zero denominator): every one of the 4.3·10⁹ pairs is tried.
#include <benchmark/benchmark.h>

#include "protocol/coeffraction.h"

using namespace silotherm;

namespace {

void BM_FindReachable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindCoefFraction(0.123456));
}
BENCHMARK(BM_FindReachable)->Unit(benchmark::kMicrosecond);

void BM_FindUnreachable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindCoefFraction(2147483647.0));
}
BENCHMARK(BM_FindUnreachable)->Unit(benchmark::kMillisecond);

void BM_WalkReachable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(NaiveCoefFraction(0.123456));
}
BENCHMARK(BM_WalkReachable)->Unit(benchmark::kMillisecond);

void BM_WalkUnreachable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(NaiveCoefFraction(2147483647.0));
}
BENCHMARK(BM_WalkUnreachable)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
