// The archive table's name, as the setting "БД таблица" keeps it: letters,
// digits and underscores, not starting with a digit, optionally after a
// schema and a dot (archive.points). Anything else - a quote, a semicolon, a
// blank - is refused before any statement is made, and the name goes into
// statements only quoted by the driver, so it can neither break nor change
// them.
#pragma once

#include <QString>
#include <string>

class QSqlDriver;

namespace silotherm {

struct TTableName {
    QString Schema;  // empty: the connection's default
    QString Name;

    // Throws EArchiveError "Недопустимое имя таблицы ..." for a name outside
    // the rule above.
    static TTableName Parse(const std::string& text);
    // As written: "schema.name" or "name".
    QString Text() const;
    // Each part quoted by the driver, for a statement.
    QString Quoted(const QSqlDriver& driver) const;
};

}  // namespace silotherm
