// The import: the series of every sensor of the job's silos becomes the
// table's rows for that sensor (display name, DevAddr, DevNo and TIT equal;
// of this site when the table has the site column); a sensor without rows
// ends empty.
//
// The table is read in one query ordered by sensor and time, instead of one
// filtered query per sensor, and each sensor's series is replaced as soon as
// its rows are read. Stopped part way, the sensors already read keep their
// new series, the sensor in hand keeps the rows read so far, and the others
// keep their old series.
//
// Threads: runs on the calling (worker) thread, which owns its connection and
// is the series' only writer meanwhile: no poll may run (the series refuse,
// EPollRunning) and the main thread must not change them.
#pragma once

#include <cstdint>

#include "archive/archivejob.h"
#include "archive/progress.h"
#include "plant/seriessettings.h"

namespace silotherm {

struct TImportResult {
    int64_t Rows = 0;      // rows read and stored
    bool Stopped = false;  // "Прервано"
};

// "select Count(*) from <table>" (of this site when the table has the site
// column): the import's maximum. Throws EArchiveError.
int64_t CountArchiveRows(const TArchiveJob& job);

// Throws EArchiveError when the table cannot be read; no series is changed
// then. A failure part way (a lost connection) throws too, the series read
// so far kept as on a stop.
TImportResult ImportArchive(const TArchiveJob& job, const SeriesSettings& settings, TArchiveProgress& progress);

}  // namespace silotherm
