// The export's way into a table, one kind per database: rows are added in
// batches, each batch is one transaction.
//
// Threads: the export worker's only (it owns the connection).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/archivedb.h"
#include "archive/archiveerror.h"

namespace silotherm {

// One row of the table layout. `name` points at the silo's display name,
// kept by the export for the whole run.
struct TArchiveRow {
    const std::string* Name;
    int DevAddr;  // 1-based
    int DevNo;
    int TIT;
    double FixTime;  // day number
    double Val;
};

// The connection is gone (the server stopped, the network broke): the batch
// in hand is lost and nothing more can be written over this connection.
class EArchiveConnectionLost : public EArchiveError {
public:
    explicit EArchiveConnectionLost(const std::string& message) : EArchiveError(message) {}
};

class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    // Rows of the batch in hand. A row the database refuses becomes a red
    // line and is left out; the rest of the batch goes on.
    virtual void Add(const TArchiveRow& row) = 0;
    // Ends the batch's transaction; the rows of it the table now holds.
    // Throws EArchiveConnectionLost or EArchiveError, the batch rolled back.
    virtual int64_t Commit() = 0;
    // Rows left out so far (refused by the database).
    virtual int64_t Refused() const = 0;
};

// `elevator` is written into the site column when the table has one.
std::unique_ptr<TRowWriter> MakeSqliteRowWriter(TArchiveDb& db, const TTableName& table,
                                                const TTableLayout& layout, const std::string& elevator);
std::unique_ptr<TRowWriter> MakePgCopyRowWriter(TArchiveDb& db, const TTableName& table,
                                                const TTableLayout& layout, const std::string& elevator);

// The red line of a refused row.
std::string RefusedRowLine(const TArchiveRow& row, const std::string& error);

}  // namespace silotherm
