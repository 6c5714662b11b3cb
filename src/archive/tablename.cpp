/*
 * Parse splits the text at dots and checks each part before keeping it as a schema and a name.
 * Text joins the parts back as written, and Quoted joins them with each part escaped by the
 * driver.
 */
#include "archive/tablename.h"

#include <QSqlDriver>
#include <QStringList>

#include "archive/archiveerror.h"

namespace silotherm {

namespace {

// PostgreSQL cuts longer names silently, which would name another table.
constexpr qsizetype kMaxPartBytes = 63;

bool ValidPart(const QString& part) {
    // The limit is counted in UTF-8 bytes, not characters: 32 Cyrillic letters take 64 bytes and
    // are refused. QChar::isLetterOrNumber accepts letters beyond ASCII.
    if (part.isEmpty() || part.front().isDigit() || part.toUtf8().size() > kMaxPartBytes) return false;
    for (const QChar c : part)
        if (!c.isLetterOrNumber() && c != u'_') return false;
    return true;
}

}  // namespace

TTableName TTableName::Parse(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    const QStringList parts = whole.split(u'.');
    // "a.b.c" has three parts and is refused. "a..b" and an empty text each contain an empty part,
    // which ValidPart refuses.
    bool ok = parts.size() <= 2;
    for (const QString& part : parts) ok = ok && ValidPart(part);
    if (!ok)
        throw EArchiveError("Недопустимое имя таблицы \"" + text +
                            "\": допускаются буквы, цифры и подчёркивание (не первой цифрой), "
                            "перед именем - схема с точкой");
    TTableName name;
    if (parts.size() == 2) name.Schema = parts[0];
    name.Name = parts.back();
    return name;
}

QString TTableName::Text() const { return Schema.isEmpty() ? Name : Schema + u'.' + Name; }

QString TTableName::Quoted(const QSqlDriver& driver) const {
    const QString name = driver.escapeIdentifier(Name, QSqlDriver::TableName);
    return Schema.isEmpty() ? name : driver.escapeIdentifier(Schema, QSqlDriver::TableName) + u'.' + name;
}

}  // namespace silotherm
