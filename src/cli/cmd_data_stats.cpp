/*
 * Holds the loader and exit-code helper shared by the data tools, and the data-stats command.
 * LoadDataFileForTool loads a data file with silo names, without setting damaged data aside, and
 * turns a missing file into a file error. ReportDataLoad prints the load's red lines to stderr and
 * picks the exit code. data-stats walks every unit and silo, counting sensors with points and
 * summing their points. It also takes the smallest first time and the largest last time.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "data_tool.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/fileio.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"

namespace silotherm::cli {

namespace {

std::string Stamp(int64_t unixSeconds) {
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToDateTime(unixSeconds), MachineNotation());
}

}  // namespace

SizedDataLoad LoadDataFileForTool(const std::string& path) {
    DataLoadOptions options;
    options.keepDamagedAside = false;
    options.readSilosNames = true;
    SizedDataLoad load = LoadDataFileSized(path, SeriesSettings(), options);
    // A missing file shows up as fileFound being false rather than as an exception, so it is
    // raised here with ENOENT's system message.
    if (!load.result.fileFound)
        throw EFileError(SystemErrorMessage("Не удалось открыть файл \"" + path + "\"", ENOENT));
    return load;
}

int ReportDataLoad(const DataLoadResult& result) {
    // A whole load exits with success and prints nothing. Otherwise every red line goes to stderr
    // and the exit is failure.
    if (result.Whole()) return kExitOk;
    for (const auto& line : result.redLines) std::cerr << ForTerminal(line) << '\n';
    return kExitFailure;
}

// data-stats FILE: "devices D sensors S points P first <date-time> last
// <date-time>" of what the file holds.
int CmdDataStats(const Args& args) {
    const Options opt = ParseOptions(args, {}, {});
    if (opt.positional.size() != 1) throw UsageError("нужен один файл данных");
    const SizedDataLoad load = LoadDataFileForTool(opt.positional[0]);
    int64_t devices = 0, sensors = 0, points = 0;
    // These start at the extremes so the first non-empty series sets both. With no points they are
    // never formatted, and "-" is printed.
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (const auto& unit : load.plant->Units())
        for (const auto& silo : unit->Silos()) {
            bool any = false;
            for (const auto& tit : silo->Sensors()) {
                const TPointSeries::View v = tit->Points().Read();
                if (v.Empty()) continue;
                any = true;
                ++sensors;
                points += v.Count();
                first = std::min(first, v[0].UnixTime());
                last = std::max(last, v.Back().UnixTime());
            }
            // devices counts silos holding any point, not units: a unit with three such silos adds
            // 3.
            devices += any;
        }
    std::printf("devices %lld sensors %lld points %lld first %s last %s\n",
                static_cast<long long>(devices), static_cast<long long>(sensors),
                static_cast<long long>(points), points ? Stamp(first).c_str() : "-",
                points ? Stamp(last).c_str() : "-");
    // stdout is flushed before ReportDataLoad writes to stderr, so the summary line comes first
    // when both share a terminal.
    std::fflush(stdout);
    return ReportDataLoad(load.result);
}

}  // namespace silotherm::cli
