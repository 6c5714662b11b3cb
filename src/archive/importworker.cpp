/*
 * Reads an archive table back into the plant's sensors; CountArchiveRows gives the progress total
 * using the same site filter. ImportArchive maps each job sensor by silo name, DevAddr, DevNo and
 * TIT, then reads the rows sorted by that key and by time. It gathers consecutive rows of one key
 * and replaces that sensor's series with them; rows whose key matches no sensor are counted but
 * dropped. After a complete read, sensors that got no rows are cleared, so every job sensor ends
 * up matching the table.
 */
#include "archive/importworker.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "archive/archivedb.h"
#include "archive/archiveerror.h"
#include "plant/tit.h"

namespace silotherm {

namespace {

using SensorKey = std::tuple<std::string, int, int, int>;

// Empty without a site column. Callers bind the elevator only when HasElevator is true, so the
// bound values match the placeholders.
QString SiteFilter(TArchiveDb& db, const TTableLayout& layout) {
    if (!layout.HasElevator()) return QString();
    return QStringLiteral(" WHERE %1 = ?")
        .arg(db.Db().driver()->escapeIdentifier(layout.ElevatorColumn, QSqlDriver::FieldName));
}

}  // namespace

int64_t CountArchiveRows(const TArchiveJob& job) {
    const TTableName table = TTableName::Parse(job.Table);
    TArchiveDb db(ParseConnection(job.Connection, job.ProgramDir), TArchiveDb::Use::Transfer);
    const TTableLayout layout = db.Inspect(table);
    QSqlQuery query(db.Db());
    const QString sql = QStringLiteral("select Count(*) from %1").arg(db.Quoted(table)) + SiteFilter(db, layout);
    if (!query.prepare(sql)) TArchiveDb::Fail("Не прочитано число строк таблицы " + job.Table, query.lastError().text());
    if (layout.HasElevator()) query.addBindValue(QString::fromStdString(job.Elevator));
    if (!query.exec() || !query.next())
        TArchiveDb::Fail("Не прочитано число строк таблицы " + job.Table, query.lastError().text());
    return query.value(0).toLongLong();
}

TImportResult ImportArchive(const TArchiveJob& job, const SeriesSettings& settings, TArchiveProgress& progress) {
    const TTableName table = TTableName::Parse(job.Table);
    TArchiveDb db(ParseConnection(job.Connection, job.ProgramDir), TArchiveDb::Use::Transfer);
    const TTableLayout layout = db.Inspect(table);

    std::map<SensorKey, TTIT*> sensors;
    for (const TArchiveSilo& silo : job.Silos)
        for (TTIT* sensor : silo.Sensors) sensors.emplace(SensorKey{silo.Name, silo.DevAddr, silo.DevNo, sensor->No + 1}, sensor);

    QSqlQuery query(db.Db());
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT SilosName, DevAddr, DevNo, TIT, FixTime, Val FROM %1").arg(db.Quoted(table)) +
                        SiteFilter(db, layout) + QStringLiteral(" ORDER BY SilosName, DevAddr, DevNo, TIT, FixTime");
    if (!query.prepare(sql)) TArchiveDb::Fail("Таблица " + job.Table + " не прочитана", query.lastError().text());
    if (layout.HasElevator()) query.addBindValue(QString::fromStdString(job.Elevator));
    if (!query.exec()) TArchiveDb::Fail("Таблица " + job.Table + " не прочитана", query.lastError().text());

    TImportResult result;
    std::unordered_set<TTIT*> loaded;
    TTIT* current = nullptr;
    std::vector<TTITPoint> points;
    // Replaces the current sensor's series with the gathered points. It does nothing for a key
    // with no sensor.
    auto store = [&] {
        if (!current) return;
        current->ClearSeries();
        current->LoadPoints(points, settings);
        loaded.insert(current);
        points.clear();
    };

    QString groupName;
    int groupAddr = 0, groupNo = 0, groupTit = 0;
    bool inGroup = false;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const int addr = query.value(1).toInt();
        const int no = query.value(2).toInt();
        const int tit = query.value(3).toInt();
        // A change in any of the four fields closes the previous group. inGroup marks the first
        // row, whose key may equal the zero defaults.
        if (!inGroup || addr != groupAddr || no != groupNo || tit != groupTit || name != groupName) {
            store();
            inGroup = true;
            groupName = name;
            groupAddr = addr;
            groupNo = no;
            groupTit = tit;
            const auto found = sensors.find({name.toStdString(), addr, no, tit});
            current = found == sensors.end() ? nullptr : found->second;
        }
        // Rows of keys with no sensor still count in Rows and in progress.
        if (current) points.emplace_back(query.value(4).toDouble(), query.value(5).toDouble());
        ++result.Rows;
        progress.Advance();
        // A stop stores the group read so far, which may be partial, and leaves sensors not yet
        // reached as they were.
        if (progress.StopRequested()) {
            store();
            result.Stopped = true;
            return result;
        }
    }
    // A read error stores the current group before throwing, so sensors already loaded keep their
    // data.
    if (query.lastError().isValid()) {
        store();
        TArchiveDb::Fail("Импорт прерван", query.lastError().text());
    }
    store();
    // Reached only after a complete read.
    for (auto& [key, sensor] : sensors)
        if (!loaded.count(sensor)) sensor->ClearSeries();
    return result;
}

}  // namespace silotherm
