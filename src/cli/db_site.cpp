/*
 * Loads a program folder for the database commands and draws their progress. LoadDbSite reads
 * settings, plant, board, layout and data file in that order, then picks the connection and table;
 * SiteJob turns the result into an archive job. ProgressLine runs a thread that prints the shared
 * TArchiveProgress count until the object is destroyed.
 */
#include "db_site.h"

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>

#include <unistd.h>

#include "archive/connection.h"
#include "cli_common.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/datafile.h"
#include "plant/layoutfile.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"

namespace silotherm::cli {

DbSite LoadDbSite(const std::string& dirOption, const std::string& dbOption, const std::string& tableOption) {
    DbSite site;
    site.dir = ResolveProgramDir(dirOption);
    SetLogDir(site.dir);
    TUserList users;
    RestoreSettings(IniFile::Load(SettingsFilePath(site.dir)), site.settings, users, site.dir);
    site.plant = BuildHardConfig(site.settings.Plant);
    site.board = std::make_unique<TSiloBoard>(*site.plant);
    site.board->CreateBins(site.settings.SiloBuildings);
    for (const std::string& line : LoadLayout(*site.board, LayoutFilePath(site.settings, site.dir)).redLines)
        std::cerr << ForTerminal(line) << '\n';
    site.dataPath = DataFilePath(site.settings, site.dir);
    for (const std::string& line : LoadDataFile(*site.plant, site.dataPath, site.settings.Series).redLines)
        std::cerr << ForTerminal(line) << '\n';
    // An empty option falls back to the settings: the connection comes from EffectiveConnection
    // with the data file's path, and the table from DatabaseTable.
    site.connection = dbOption.empty() ? EffectiveConnection(site.settings.Database, site.dataPath) : dbOption;
    site.table = tableOption.empty() ? site.settings.DatabaseTable : tableOption;
    // Checked after the load, so the folder's red lines are already on stderr before the usage
    // error.
    if (site.table.empty()) throw UsageError("не задана таблица: --table или \"БД таблица\" в настройках");
    return site;
}

TArchiveJob SiteJob(const DbSite& site) {
    TArchiveJob job;
    job.Connection = site.connection;
    job.ProgramDir = site.dir;
    job.Table = site.table;
    job.Elevator = site.settings.Site.Elevator;
    job.Silos = ArchiveSilos(site.board->BoardSilos());
    return job;
}

void RedLinesToStderr() {
    // The leading carriage return moves to the start of the line, so a message overwrites a
    // progress line drawn there rather than trailing after it.
    SetMsgLineReceiver([](const MsgLine& line) { std::cerr << "\r" << ForTerminal(line.text) << '\n'; });
}

ProgressLine::ProgressLine(const TArchiveProgress& progress, int64_t maximum)
    : progress_(progress), maximum_(maximum) {
    // When stderr is not a terminal, no thread is started and the destructor finds nothing
    // joinable.
    if (!::isatty(STDERR_FILENO)) return;
    thread_ = std::jthread([this](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // Nothing notifies wake and the predicate is always false, so this acts as a 250 ms
            // sleep that a stop request cuts short.
            wake.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
            if (stop.stop_requested()) break;
            Print(false);
        }
        // After the stop, one last print ends the line with a newline, so later output starts on a
        // fresh line.
        Print(true);
    });
}

ProgressLine::~ProgressLine() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void ProgressLine::Print(bool last) {
    const int64_t done = progress_.Done();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // For example, done 50 of maximum 200 gives 25; a maximum of 0 or less shows 100, and any
    // value over 100 is capped when printed.
    const int percent = maximum_ > 0 ? static_cast<int>(done * 100 / maximum_) : 100;
    const long long rate = seconds > 0 ? static_cast<long long>(done / seconds) : 0;
    std::fprintf(stderr, "\r%3d%% %lld строк %lld строк/с\033[K%s", percent > 100 ? 100 : percent,
                 static_cast<long long>(done), rate, last ? "\n" : "");
    std::fflush(stderr);
}

}  // namespace silotherm::cli
