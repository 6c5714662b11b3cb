// The archive at full size: a year of hourly polls of 144 silos x 6 sensors
// (7.6 M rows) exported to PostgreSQL beside psql's \copy of the same rows
// from a CSV file, exported to SQLite, and imported back from both.
//
//   tools/pgcluster.sh build/bench/archive/archive_bench      (a private server)
//   SILOTHERM_BENCH_HOURS=720 ... archive_bench              (a month instead)
//
// Without SILOTHERM_TEST_PG only SQLite runs. Figures: rows per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include <QSqlQuery>

#include "archive/archivedb.h"
#include "archive/exportworker.h"
#include "archive/importworker.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"

using namespace silotherm;

namespace {

// Returns an empty string for an unset variable, so callers treat unset and empty alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Reads the variable on every call: unset gives 8760 points per sensor, and
// SILOTHERM_BENCH_HOURS=720 gives 720.
int Hours() {
    const std::string h = Env("SILOTHERM_BENCH_HOURS");
    return h.empty() ? 8760 : std::atoi(h.c_str());
}

// 12 units x 12 silos x 6 sensors, hourly points for a year.
struct Year {
    // Fills each of the 12 x 12 x 6 = 864 sensors with Hours() hourly points, so a full year is
    // 864 x 8760 = 7,568,640 rows. A point's value is 10 + (i % 97) * 0.125 + the sensor's No; for
    // example, i = 100 and No = 2 give 10 + 3 * 0.125 + 2 = 12.375.
    Year() : plant(12, 12, 6) {
        for (const auto& unit : plant.Units())
            for (const auto& silo : unit->Silos()) {
                for (const auto& sensor : silo->Sensors()) {
                    std::vector<TTITPoint> points(static_cast<size_t>(Hours()));
                    for (int i = 0; i < Hours(); ++i) {
                        points[i].SetUnixTime(1735689600 + int64_t{3600} * i);
                        points[i].Value = 10.0 + (i % 97) * 0.125 + sensor->No;
                    }
                    sensor->LoadPoints(points, SeriesSettings{});
                }
                // Collects raw pointers into `plant`, which stay valid as long as this Year lives.
                silos.push_back(silo.get());
            }
    }
    THardConfig plant;
    std::vector<TSilos*> silos;
};

// Built once, on the first call. Export and Import call Job before their timed loops, so the build
// cost never lands in a measurement.
Year& TheYear() {
    static Year year;
    return year;
}

// The pid keeps concurrent runs apart, while a single process always gets the same name, so the
// SQLite import reads the file the SQLite export wrote. main removes the file at the end.
std::string SqliteFile() { return (std::filesystem::temp_directory_path() / ("archive-bench-" + std::to_string(::getpid()) + ".sqlite")).string(); }

TArchiveJob Job(const std::string& connection, const std::string& table) {
    TArchiveJob job;
    job.Connection = connection;
    job.ProgramDir = "/";
    job.Table = table;
    job.Silos = ArchiveSilos(TheYear().silos);
    return job;
}

// Drops and recreates the table so that each timed export or copy starts on an empty table.
void Recreate(const std::string& connection, const std::string& table) {
    TArchiveDb db(ParseConnection(connection, "/"), TArchiveDb::Use::Transfer);
    QSqlQuery(db.Db()).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(db.Quoted(TTableName::Parse(table))));
    db.CreateTable(TTableName::Parse(table), false);
}

// The row count is taken once, before timing. The table rebuild is paused out of the measured
// time, so only ExportArchive is timed.
void Export(benchmark::State& state, const std::string& connection) {
    const TArchiveJob job = Job(connection, "bench_export");
    const int64_t rows = CountPoints(job.Silos);
    for (auto _ : state) {
        state.PauseTiming();
        Recreate(connection, "bench_export");
        state.ResumeTiming();
        TArchiveProgress progress;
        const TExportResult r = ExportArchive(job, progress);
        if (r.Written != rows) state.SkipWithError("not every row written");
    }
    state.counters["rows"] = static_cast<double>(rows);
    // An iteration-invariant rate multiplies rows by the iteration count and divides by the time,
    // which gives rows per second.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// Reads the table bench_export that Export filled on the same connection. It depends on the export
// benchmark for that backend being registered and run before it. `rows` keeps the last iteration's
// count.
void Import(benchmark::State& state, const std::string& connection) {
    const TArchiveJob job = Job(connection, "bench_export");
    int64_t rows = 0;
    for (auto _ : state) {
        TArchiveProgress progress;
        rows = ImportArchive(job, SeriesSettings{}, progress).Rows;
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportSqlite(benchmark::State& state) { Export(state, "sqlite:" + SqliteFile()); }
void BM_ImportSqlite(benchmark::State& state) { Import(state, "sqlite:" + SqliteFile()); }
void BM_ExportPostgres(benchmark::State& state) {
    if (Env("SILOTHERM_TEST_PG").empty()) return state.SkipWithError("no SILOTHERM_TEST_PG");
    Export(state, Env("SILOTHERM_TEST_PG"));
}
void BM_ImportPostgres(benchmark::State& state) {
    if (Env("SILOTHERM_TEST_PG").empty()) return state.SkipWithError("no SILOTHERM_TEST_PG");
    Import(state, Env("SILOTHERM_TEST_PG"));
}

// The yardstick: the same rows as a CSV file, loaded by psql's \copy. The
// file is written outside the timing.
void BM_PsqlCopyFromCsv(benchmark::State& state) {
    // Writes the CSV outside the timing, with columns name, DevAddr, DevNo, sensor No + 1, time
    // and value. %.17g prints the doubles with enough digits to read back exactly.
    const std::string server = Env("SILOTHERM_TEST_PG");
    if (server.empty()) return state.SkipWithError("no SILOTHERM_TEST_PG");
    const std::string csv = (std::filesystem::temp_directory_path() / "archive-bench.csv").string();
    int64_t rows = 0;
    {
        std::ofstream out(csv);
        char line[128];
        for (const TArchiveSilo& silo : Job(server, "x").Silos)
            for (const TTIT* sensor : silo.Sensors) {
                const auto view = sensor->Points().Read();
                for (int64_t i = 0; i < view.Count(); ++i, ++rows) {
                    std::snprintf(line, sizeof line, "%s,%d,%d,%d,%.17g,%.17g\n", silo.Name.c_str(), silo.DevAddr,
                                  silo.DevNo, sensor->No + 1, view[i].Time(), view[i].Value());
                    out << line;
                }
            }
    }
    // The measured time includes starting psql itself, not just the \copy.
    const std::string command = "psql -q \"" + server + "\" -c \"\\copy bench_copy FROM '" + csv + "' (FORMAT csv)\"";
    for (auto _ : state) {
        state.PauseTiming();
        Recreate(server, "bench_copy");
        state.ResumeTiming();
        // A nonzero exit from psql, or a failure to start it, marks the benchmark as skipped.
        if (std::system(command.c_str()) != 0) state.SkipWithError("psql failed");
    }
    std::filesystem::remove(csv);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// A single iteration measured on the wall clock, because most of the work happens in the database
// server or in psql rather than in this process's CPU time.
BENCHMARK(BM_PsqlCopyFromCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportPostgres)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportPostgres)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportSqlite)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportSqlite)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after every benchmark, since both SQLite benchmarks share this file.
    std::filesystem::remove(SqliteFile());
    return 0;
}
