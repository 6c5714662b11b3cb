// One connection to the archive database and what the dialog and the
// workers ask of the database itself: the table list, the create statement,
// the row count and the table's columns.
//
// Threads. A Qt SQL connection belongs to the thread that made it: a
// TArchiveDb is made, used and destroyed on one thread - the dialog's on the
// main thread, each transfer's on its worker thread. Every TArchiveDb has a
// connection of its own, so two of them never share a session.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/connection.h"
#include "archive/tablename.h"

struct pg_conn;

namespace silotherm {

// The site column beyond the six of the table layout: one table may then
// hold the archives of several elevators.
inline constexpr const char* kElevatorColumn = "Элеватор";

// The columns a table offers, found by name in any letter case.
struct TTableLayout {
    QString ElevatorColumn;  // the site column as the table names it; empty: none
    bool HasElevator() const { return !ElevatorColumn.isEmpty(); }
};

class TArchiveDb {
public:
    // The dialog's commands wait at most 20 s; a transfer's have no limit
    // (a year of a plant is written in one run), only the connection has.
    enum class Use { Dialog, Transfer };

    // Connects at once, never asking for a login. Throws EArchiveError with
    // the driver's message when it cannot.
    TArchiveDb(const TConnectionSpec& spec, Use use);
    ~TArchiveDb();
    TArchiveDb(const TArchiveDb&) = delete;
    TArchiveDb& operator=(const TArchiveDb&) = delete;

    TDbKind Kind() const { return kind_; }
    QSqlDatabase& Db() { return db_; }
    QString Quoted(const TTableName& table) const;

    // The database's tables, as names a statement takes ("schema.name"
    // outside the default schema), sorted.
    std::vector<std::string> TableNames();
    // The table layout's create statement with the table's name; with the
    // site column when asked.
    void CreateTable(const TTableName& table, bool withElevator);
    // "select Count(*) from <table>".
    int64_t RowCount(const TTableName& table);
    // The table's columns; throws EArchiveError when the table is missing or
    // lacks one of the six columns of the layout.
    TTableLayout Inspect(const TTableName& table);

    // The libpq connection under the driver (PostgreSQL only), for COPY.
    pg_conn* PgConnection();

    // Throws EArchiveError with `what` and the driver's error text.
    [[noreturn]] static void Fail(const std::string& what, const QString& driverText);

private:
    TDbKind kind_;
    QString name_;  // Qt's connection name, unique per instance
    QSqlDatabase db_;
};

// A statement the archive runs, as a text for messages.
std::string ArchiveCreateStatement(const QString& quotedTable, const QString& quotedElevator);

}  // namespace silotherm
