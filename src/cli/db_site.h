// What db-export and db-import share: the program folder's plant, board and
// data file loaded as the window loads them, the archive job of its board,
// and the progress line on a terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "archive/archivejob.h"
#include "archive/progress.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "settings/appsettings.h"

namespace silotherm::cli {

struct DbSite {
    std::string dir;
    AppSettings settings;
    std::unique_ptr<THardConfig> plant;
    std::unique_ptr<TSiloBoard> board;
    std::string dataPath;
    std::string connection;  // --db, "БД", or the SQLite file beside the data file
    std::string table;       // --table or "БД таблица"
};

// Loads the folder (--dir), takes --db and --table; the layout's and the data
// file's red lines go to stderr. Throws UsageError without a table.
DbSite LoadDbSite(const std::string& dirOption, const std::string& dbOption, const std::string& tableOption);

// The board's silos as the job of a transfer.
TArchiveJob SiteJob(const DbSite& site);

// Message lines posted by the archive library (refused rows, a lost
// connection) go to stderr as they come.
void RedLinesToStderr();

// "\r 42% 12345 строк 98765 строк/с" on stderr, refreshed in place four
// times a second while it lives, when stderr is a terminal; nothing else.
class ProgressLine {
public:
    ProgressLine(const TArchiveProgress& progress, int64_t maximum);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void Print(bool last);

    const TArchiveProgress& progress_;
    int64_t maximum_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::jthread thread_;
};

}  // namespace silotherm::cli
