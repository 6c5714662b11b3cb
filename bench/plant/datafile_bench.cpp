// The data file at full size: a year of hourly polls of the default plant
// (12 units x 12 suspensions x 6 sensors x 8,760 points = 7.57 M points,
// about 570 MB). Loading is compared with what xmllint needs merely to parse
// the same file; saving with loading; the resident memory of a process that
// has loaded the file is measured in a fresh process.
//
// The file is generated beside this program on the first run (not kept in
// the sources): build/bench/plant/year.dxml, or $SILOTHERM_BENCH_DATAFILE.
// It takes 570 MB of disk: remove it after measuring.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/datetime.h"
#include "common/fileio.h"
#include "common/logfile.h"
#include "plant/datafile.h"
#include "plant/filevalues.h"
#include "plant/hardconfig.h"

extern char** environ;

namespace {

using namespace silotherm;

constexpr int kUnits = 12, kSilosPerUnit = 12, kSensorsPerSilos = 6;
constexpr int kHours = 8760;
constexpr int64_t kPoints = int64_t{kUnits} * kSilosPerUnit * kSensorsPerSilos * kHours;

std::string DataFilePath() {
    const char* env = std::getenv("SILOTHERM_BENCH_DATAFILE");
    return env && *env ? env : ExecutableDir() + "/year.dxml";
}

// Values as the polls give them: mostly two decimals, now and then a long
// robust mean, a missing value, a short circuit or a break.
void AppendValue(std::string& out, int unit, int silo, int sensor, int h) {
    const int k = (h * 7 + sensor * 13 + silo * 5 + unit) % 1000;
    if (k == 0) {
        out += "-999";
        return;
    }
    if (k == 1) {
        out += "-40,5";
        return;
    }
    if (k == 2) {
        out += "75,2";
        return;
    }
    const double v = 12 + 0.01 * ((h * 37 + sensor * 101 + silo * 11 + unit * 3) % 1500);
    if (k % 50 == 3) {
        AppendFileFloat(out, v + 1.0 / 3);
        return;
    }
    AppendFileFloat(out, std::round(v * 100) / 100);
}

// Written straight as text, independent of SaveDataFile.
void GenerateYearFile(const std::string& path) {
    std::fprintf(stderr, "generating %s ...\n", path.c_str());
    AtomicFileWriter w(path);
    std::string out = "<?xml version=\"1.0\"?>\n<devices>\n";
    const int64_t start = DateTimeToUnix(EncodeDate(2025, 1, 1));
    for (int u = 0; u < kUnits; ++u)
        for (int s = 0; s < kSilosPerUnit; ++s) {
            out += "\t<device Addr=\"" + std::to_string(u) + "\" No=\"" + std::to_string(s) +
                   "\" SilosName=\"" + std::to_string(u + 1) + "-" + std::to_string(s + 1) + "\">\n";
            for (int k = 0; k < kSensorsPerSilos; ++k) {
                out += "\t\t<tit No=\"" + std::to_string(k) + "\">\n";
                for (int h = 0; h < kHours; ++h) {
                    const int64_t t = start + int64_t{h} * 3600;
                    out += "\t\t\t<point time=\"";
                    AppendFileDateTime(out, t);
                    out += "\" value=\"";
                    AppendValue(out, u, s, k, h);
                    out += "\" unixtime=\"" + std::to_string(t) + "\" />\n";
                }
                out += "\t\t</tit>\n";
                w.Write(out);
                out.clear();
            }
            out += "\t</device>\n";
        }
    out += "</devices>\n";
    w.Write(out);
    w.Commit();
}

const std::string& YearFile() {
    static const std::string path = [] {
        const std::string p = DataFilePath();
        if (!std::filesystem::exists(p)) GenerateYearFile(p);
        return p;
    }();
    return path;
}

std::unique_ptr<THardConfig> LoadYear() {
    auto plant = std::make_unique<THardConfig>(kUnits, kSilosPerUnit, kSensorsPerSilos);
    const DataLoadResult r = LoadDataFile(*plant, YearFile(), SeriesSettings(), {false, false});
    if (!r.Whole() || r.points != kPoints) {
        std::fprintf(stderr, "the year file did not load whole: %s (%lld points)\n", r.error.c_str(),
                     static_cast<long long>(r.points));
        std::exit(1);
    }
    return plant;
}

void BM_LoadDataFile(benchmark::State& state) {
    const double bytes = static_cast<double>(std::filesystem::file_size(YearFile()));
    for (auto _ : state) {
        auto plant = LoadYear();
        state.PauseTiming();
        plant.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = bytes / 1e6;
    state.counters["points"] = static_cast<double>(kPoints);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveDataFile(benchmark::State& state) {
    auto plant = LoadYear();
    const std::string out = YearFile() + ".saved";
    for (auto _ : state) SaveDataFile(*plant, out);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);
}
BENCHMARK(BM_SaveDataFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// xmllint's streaming parser over the same file, output discarded: the time
// a mere well-formedness check takes.
void BM_XmllintStream(benchmark::State& state) {
    const std::string& file = YearFile();
    for (auto _ : state) {
        const char* argv[] = {"xmllint", "--noout", "--stream", file.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("xmllint not found (Debian package libxml2-utils)");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
    }
}
BENCHMARK(BM_XmllintStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// "VmRSS" and "VmHWM" of this process, in bytes.
void ReadMemory(long long& rss, long long& hwm) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atoll(line.c_str() + 6) * 1024;
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atoll(line.c_str() + 6) * 1024;
    }
}

// A fresh process (this program with --load-rss) loads the file and reports
// its resident memory after loading (everything included) and its peak.
void BM_ResidentMemoryAfterLoading(benchmark::State& state) {
    long long rss = 0, hwm = 0, before = 0;
    for (auto _ : state) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string cmd = "'" + self + "' --load-rss";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p || std::fscanf(p, "%lld %lld %lld", &before, &rss, &hwm) != 3) {
            state.SkipWithError("the measuring process failed");
            if (p) ::pclose(p);
            return;
        }
        ::pclose(p);
    }
    state.counters["rss_MB"] = static_cast<double>(rss) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(hwm) / 1e6;
    state.counters["empty_plant_MB"] = static_cast<double>(before) / 1e6;
    state.counters["rss_bytes_per_point"] = static_cast<double>(rss) / static_cast<double>(kPoints);
}
BENCHMARK(BM_ResidentMemoryAfterLoading)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--load-rss") == 0) {
        long long before = 0, rss = 0, hwm = 0;
        ReadMemory(before, hwm);
        auto plant = LoadYear();
        ReadMemory(rss, hwm);
        std::printf("%lld %lld %lld\n", before, rss, hwm);
        return 0;
    }
    YearFile();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
