// The default procedure: compiling it, running the compiled form, and the
// same formula in C++ as the yardstick for a run. Every loop takes its inputs
// from the same small table of readings, indexed through a value the compiler
// cannot see, so that neither the formula nor the interpreter's work can be
// folded or hoisted out of the loop.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "procedure/psexpress.h"

namespace {

using silotherm::TPSExpress;

struct Reading {
    int32_t u1, u2, u3, u4;
};

// Sensor-like readings: U1 close to U2, and one with U1 = U2 (the else branch).
constexpr Reading kReadings[8] = {
    {1051, 1000, 10, 60}, {1049, 1001, 12, 58}, {1100, 1000, 9, 61},  {1000, 1000, 10, 60},
    {1075, 998, 11, 59},  {1020, 1003, 10, 64}, {1062, 1000, 13, 57}, {1033, 999, 8, 62},
};

const Reading& Next(unsigned& k) {
    ++k;
    benchmark::DoNotOptimize(k);
    return kReadings[k & 7];
}

void BM_CompileDefault(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(silotherm::CompileProcedureUncached(silotherm::DefaultProcedure()));
}
BENCHMARK(BM_CompileDefault);

// One run of the compiled form, as a poll that keeps the procedure does.
void BM_RunCompiled(benchmark::State& state) {
    const silotherm::TProcedure p(silotherm::DefaultProcedure());
    unsigned k = 0;
    for (auto _ : state) {
        const Reading& r = Next(k);
        benchmark::DoNotOptimize(p.Evaluate(r.u1, r.u2, r.u3, r.u4));
    }
}
BENCHMARK(BM_RunCompiled);

// The evaluator made for every reading: the compiled form from the cache, one run.
void BM_EvaluatePerReading(benchmark::State& state) {
    const std::string& text = silotherm::DefaultProcedure();
    unsigned k = 0;
    for (auto _ : state) {
        const Reading& r = Next(k);
        benchmark::DoNotOptimize(TPSExpress::Evaluate(text, r.u1, r.u2, r.u3, r.u4));
    }
}
BENCHMARK(BM_EvaluatePerReading);

// The same through a TPSExpress object per reading.
void BM_ExpressObjectPerReading(benchmark::State& state) {
    const std::string& text = silotherm::DefaultProcedure();
    unsigned k = 0;
    for (auto _ : state) {
        const Reading& r = Next(k);
        TPSExpress e(r.u1, r.u2, r.u3, r.u4);
        e.Compile(text);
        benchmark::DoNotOptimize(e.RunAsDouble());
    }
}
BENCHMARK(BM_ExpressObjectPerReading);

// A procedure of the kind the language now takes: a function that
// interpolates a calibration table (typed constant arrays) for the default
// formula's resistance.
const char* const kTableProcedure =
    "const R: array[0..4] of Double = (80.31, 100.0, 119.4, 138.51, 157.33);\n"
    "  T: array[0..4] of Double = (-50, 0, 50, 100, 150);\n"
    "function Interpolate(x: Double): Double;\nvar k: Integer;\nbegin\n  k := 0;\n"
    "  while (k < 3) and (x > R[k + 1]) do Inc(k);\n"
    "  Result := T[k] + (x - R[k]) * (T[k + 1] - T[k]) / (R[k + 1] - R[k]);\nend;\n"
    "var I: Double;\nbegin\n  I := (U1 - U2) / Ri;\n"
    "  if I <> 0 then Result := Interpolate((U4 - 2 * U3) / I + 80) else Result := 65535;\nend;";

void BM_RunWithRoutineAndTable(benchmark::State& state) {
    const silotherm::TProcedure p(kTableProcedure);
    unsigned k = 0;
    for (auto _ : state) {
        const Reading& r = Next(k);
        benchmark::DoNotOptimize(p.Evaluate(r.u1, r.u2, r.u3, r.u4));
    }
}
BENCHMARK(BM_RunWithRoutineAndTable);

double NativeDefault(int ri, int u1, int u2, int u3, int u4) {
    const double i = static_cast<double>(u1 - u2) / ri;
    const double uj = 2.0 * u3;
    const double ui = u4 - uj;
    return i != 0 ? ui / i : 65535.0;
}

void BM_NativeDefault(benchmark::State& state) {
    unsigned k = 0;
    int ri = silotherm::kMeasuringResistor;
    for (auto _ : state) {
        const Reading& r = Next(k);
        benchmark::DoNotOptimize(ri);
        benchmark::DoNotOptimize(NativeDefault(ri, r.u1, r.u2, r.u3, r.u4));
    }
}
BENCHMARK(BM_NativeDefault);

}  // namespace

BENCHMARK_MAIN();
