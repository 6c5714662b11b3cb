// The archive database's connection string, as the setting "БД" keeps it:
//
//   sqlite:PATH                          a SQLite file (relative: in the program's folder)
//   postgresql://user@host:port/dbname   libpq's URI form (postgres:// too); port and
//                                        user may be left out, ?key=value options are
//                                        handed to libpq
//
// A password never stands in the string (the settings file is no place for
// secrets): libpq takes it from PGPASSWORD or the password file (~/.pgpass,
// PGPASSFILE). An ADO (OLE DB) string from a Windows workstation is refused
// with a message that says what to write instead.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

enum class TDbKind { SQLite, PostgreSQL };

struct TConnectionSpec {
    TDbKind Kind = TDbKind::SQLite;
    std::string Path;  // SQLite: the file, absolute
    std::string User;  // PostgreSQL: empty = libpq's default (the login name)
    std::string Host;
    int Port = 0;      // 0 = libpq's default (5432)
    std::string DbName;
    // "key=value" pairs for libpq (connect_timeout, sslmode, ...).
    std::vector<std::string> Options;

    // Host, port and database (or the file) for messages; no options.
    std::string Describe() const;
};

// Reads a connection string; a relative SQLite path is taken in programDir.
// Throws EArchiveError with the operator's message for anything else.
TConnectionSpec ParseConnection(const std::string& text, const std::string& programDir);

// The connection used when "БД" is empty: a SQLite file beside the data file,
// with its name and the extension ".sqlite" (baza.dxml -> baza.sqlite).
std::string DefaultConnection(const std::string& dataFilePath);

// "БД" as set, or the default beside the data file when it is empty.
std::string EffectiveConnection(const std::string& setting, const std::string& dataFilePath);

}  // namespace silotherm
