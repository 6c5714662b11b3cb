// The export: every point of every sensor of the job's silos, in board
// order, appended to the table - SQLite through a prepared insert, PostgreSQL
// through COPY - in transactions of BatchRows rows.
//
// Threads: runs on the calling (worker) thread, which owns its connection;
// reads the series through their views, so a poll may write them meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archivejob.h"
#include "archive/progress.h"

namespace silotherm {

struct TExportOptions {
    // Only the points after the newest one the table holds for the same
    // sensor (and site): the automatic export after a save, which would
    // otherwise store the whole archive again each time.
    bool OnlyNewPoints = false;
    int64_t BatchRows = 20000;
};

struct TExportResult {
    int64_t Written = 0;   // rows committed
    int64_t Refused = 0;   // rows the database refused (each a red line)
    bool Stopped = false;  // asked to stop; the batches so far are committed
    bool Failed = false;   // ended by an error (a red line), e.g. a lost connection
    std::string Error;
};

// Throws EArchiveError before anything is written: a refused connection
// string or table name, no connection, no such table or a table without the
// layout's columns. Later failures end the export with Failed and a red
// line; the batch in hand is rolled back, the committed ones stay.
TExportResult ExportArchive(const TArchiveJob& job, TArchiveProgress& progress, const TExportOptions& options = {});

// "Экспорт: записано строк N" and what else the result says, for the
// operator.
std::string ExportSummary(const TExportResult& result);

}  // namespace silotherm
