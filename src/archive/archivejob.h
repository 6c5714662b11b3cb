// What a transfer works on, taken on the main thread before the worker
// starts: where the table is, and the silos of the board in board order with
// their names and numbers copied (the operator may rename a silo while an
// automatic export runs). The sensors are the plant's own; the plant must
// outlive the transfer.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

class TSilos;
class TTIT;

struct TArchiveSilo {
    std::string Name;  // the display name
    int DevAddr = 0;   // unit Addr + 1
    int DevNo = 0;     // suspension No + 1
    std::vector<TTIT*> Sensors;  // in order; TIT = No + 1
};

struct TArchiveJob {
    std::string Connection;  // "БД", or the default beside the data file
    std::string ProgramDir;  // where a relative SQLite path lies
    std::string Table;       // "БД таблица", not yet checked
    std::string Elevator;    // the site's "Элеватор", for the site column
    std::vector<TArchiveSilo> Silos;
};

// The board's silos (board order), copied for a job. Main thread.
std::vector<TArchiveSilo> ArchiveSilos(const std::vector<TSilos*>& boardSilos);

// The number of points of every sensor of the silos: the export's maximum.
int64_t CountPoints(const std::vector<TArchiveSilo>& silos);

}  // namespace silotherm
