/*
 * Opens one Qt SQL connection per TArchiveDb under a connection name of its own, picking the
 * SQLite or PostgreSQL driver from the spec and passing timeouts and the spec's libpq options
 * through the driver's option string. The other methods run plain statements on that connection:
 * listing tables, creating the six-column table, counting rows, checking a table's columns and
 * handing out the libpq handle. A driver failure becomes an EArchiveError through Fail, with the
 * driver's trimmed text. On the constructor's failure paths and in the destructor, the held
 * QSqlDatabase is reset before its name is removed.
 */
#include "archive/archivedb.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <atomic>

#include <libpq-fe.h>

#include "archive/archiveerror.h"

namespace silotherm {

namespace {

// Seconds. Used as the PostgreSQL connect timeout, and times 1000 as the SQLite busy wait and the
// dialog's statement timeout in milliseconds (20000 ms).
constexpr int kCommandWaitSeconds = 20;

// Shared by all threads. The atomic increment gives each connection a distinct name, even when two
// are made at once on different threads.
std::atomic<uint64_t> connectionSerial{0};

// A libpq conninfo value, quoted: Qt pastes the options into the conninfo
// and turns semicolons into separators, so a value with one is refused.
QString ConnInfoValue(const std::string& value) {
    // Refused outright because quoting cannot help: Qt splits the option string at ';' before
    // libpq sees the value.
    if (value.find(';') != std::string::npos)
        throw EArchiveError("Недопустимый параметр строки подключения: " + value);
    QString text = QString::fromStdString(value);
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled too. For example, a'b\c becomes 'a\'b\\c'.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

}  // namespace

// Only builds the text; CreateTable runs it. The site column is added only when its quoted name is
// non-empty. Its default '' keeps inserts that leave it out valid under NOT NULL.
std::string ArchiveCreateStatement(const QString& quotedTable, const QString& quotedElevator) {
    QString sql = QStringLiteral(
                      "CREATE TABLE %1 ( SilosName   varchar(30) NOT NULL, DevAddr     int NOT NULL, "
                      "DevNo       int NOT NULL, TIT         int NOT NULL, FixTime     float NOT NULL, "
                      "Val         float NOT NULL")
                      .arg(quotedTable);
    if (!quotedElevator.isEmpty()) sql += QStringLiteral(", %1 varchar(100) NOT NULL DEFAULT ''").arg(quotedElevator);
    sql += u')';
    return sql.toStdString();
}

void TArchiveDb::Fail(const std::string& what, const QString& driverText) {
    // Trimmed, so a driver text of only blanks gives `what` alone, with no trailing ": ".
    const QString detail = driverText.trimmed();
    throw EArchiveError(detail.isEmpty() ? what : what + ": " + detail.toStdString());
}

TArchiveDb::TArchiveDb(const TConnectionSpec& spec, Use use) : kind_(spec.Kind) {
    // Gives silotherm-archive-1, silotherm-archive-2 and so on, one per instance.
    name_ = QStringLiteral("silotherm-archive-%1").arg(++connectionSerial);
    const bool sqlite = spec.Kind == TDbKind::SQLite;
    db_ = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name_);
    // Invalid when the Qt driver plugin is missing. db_ is reset before removeDatabase, so no
    // handle for the name is still held when it is removed.
    if (!db_.isValid()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw EArchiveError(std::string("Нет драйвера базы данных ") + (sqlite ? "QSQLITE" : "QPSQL") +
                            " (пакет libqt6sql6-" + (sqlite ? "sqlite" : "psql") + ")");
    }
    QStringList options;
    if (sqlite) {
        db_.setDatabaseName(QString::fromStdString(spec.Path));
        // Another program writing the same file: wait for it as long as the
        // dialog waits for a command.
        options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kCommandWaitSeconds * 1000);
    } else {
        db_.setHostName(QString::fromStdString(spec.Host));
        // A port of 0 is not set, leaving the driver's default.
        if (spec.Port != 0) db_.setPort(spec.Port);
        db_.setDatabaseName(QString::fromStdString(spec.DbName));
        if (!spec.User.empty()) db_.setUserName(QString::fromStdString(spec.User));
        options << QStringLiteral("connect_timeout=%1").arg(kCommandWaitSeconds)
                << QStringLiteral("application_name=silotherm");
        // Only dialog connections get a statement timeout; statements on transfer connections run
        // without one.
        if (use == Use::Dialog)
            options << QStringLiteral("options='-c statement_timeout=%1'").arg(kCommandWaitSeconds * 1000);
        // Each option is split at its first '='. The key goes in unquoted and only the value is
        // quoted, through ConnInfoValue.
        for (const std::string& option : spec.Options) {
            const size_t eq = option.find('=');
            options << QString::fromStdString(option.substr(0, eq)) + u'=' + ConnInfoValue(option.substr(eq + 1));
        }
    }
    // The result looks like "connect_timeout=20;application_name=silotherm" followed by any
    // further options.
    db_.setConnectOptions(options.join(u';'));
    // The error text is read before db_ is reset, because the reset handle no longer carries it.
    if (!db_.open()) {
        const QString text = db_.lastError().text();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        Fail("Не установлена связь с БД " + spec.Describe(), text);
    }
}

// Close, drop this object's handle, then remove the name. This is the same order the constructor's
// failure paths use.
TArchiveDb::~TArchiveDb() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// Quoting comes from the driver, so the same TTableName may quote differently for SQLite and
// PostgreSQL.
QString TArchiveDb::Quoted(const TTableName& table) const { return table.Quoted(*db_.driver()); }

std::vector<std::string> TArchiveDb::TableNames() {
    std::vector<std::string> names;
    // QSql::Tables gives user tables only, not views or system tables. std::sort then orders them
    // by the bytes of their UTF-8 text.
    for (const QString& name : db_.tables(QSql::Tables)) names.push_back(name.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

void TArchiveDb::CreateTable(const TTableName& table, bool withElevator) {
    const QString elevator =
        withElevator ? db_.driver()->escapeIdentifier(QString::fromUtf8(kElevatorColumn), QSqlDriver::FieldName)
                     : QString();
    QSqlQuery query(db_);
    // The site column's name is Cyrillic, so the driver escapes it as an identifier before it goes
    // into the statement.
    if (!query.exec(QString::fromStdString(ArchiveCreateStatement(Quoted(table), elevator))))
        Fail("Таблица " + table.Text().toStdString() + " не создана", query.lastError().text());
}

int64_t TArchiveDb::RowCount(const TTableName& table) {
    QSqlQuery query(db_);
    // A failed statement and a result with no row both end in Fail.
    if (!query.exec(QStringLiteral("select Count(*) from %1").arg(Quoted(table))) || !query.next())
        Fail("Не прочитано число строк таблицы " + table.Text().toStdString(), query.lastError().text());
    return query.value(0).toLongLong();
}

TTableLayout TArchiveDb::Inspect(const TTableName& table) {
    QSqlQuery query(db_);
    // WHERE 1 = 0 returns no rows but still yields the column record. A missing table makes exec
    // fail here.
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(Quoted(table))))
        Fail("Таблица " + table.Text().toStdString() + " не открыта", query.lastError().text());
    const QSqlRecord record = query.record();
    // Matches in any letter case and returns the table's own spelling of the column, which later
    // statements quote as given.
    auto find = [&](const QString& column) {
        for (int i = 0; i < record.count(); ++i)
            if (record.fieldName(i).compare(column, Qt::CaseInsensitive) == 0) return record.fieldName(i);
        return QString();
    };
    for (const char* column : {"SilosName", "DevAddr", "DevNo", "TIT", "FixTime", "Val"})
        if (find(QString::fromLatin1(column)).isEmpty())
            throw EArchiveError("В таблице " + table.Text().toStdString() + " нет столбца " + column);
    TTableLayout layout;
    // A missing site column is not an error; the layout then reports HasElevator false.
    layout.ElevatorColumn = find(QString::fromUtf8(kElevatorColumn));
    return layout;
}

pg_conn* TArchiveDb::PgConnection() {
    const QVariant handle = db_.driver()->handle();
    // Returns null for SQLite, when the driver gives no handle, or when the handle's type name is
    // neither spelling of the libpq connection pointer.
    if (kind_ != TDbKind::PostgreSQL || !handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant stores the PGconn pointer itself; constData points at that pointer, hence the
    // pointer-to-pointer cast.
    return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace silotherm
