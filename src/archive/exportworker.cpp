/*
 * Connects, checks the table's columns and, when asked, reads the newest stored FixTime per sensor
 * so only later points are sent. It then walks the job's silos and sensors in order, fills one
 * TArchiveRow per stored point and hands it to a row writer chosen by database kind. The writer
 * commits every BatchRows rows, and a stop request is honoured only right after such a commit.
 * Errors before the loop go to the caller; an EArchiveError while writing ends the export with
 * Failed, a red line and the count written so far.
 */
#include "archive/exportworker.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <map>
#include <memory>
#include <tuple>

#include "archive/archivedb.h"
#include "archive/archiveerror.h"
#include "archive/rowwriter.h"
#include "common/msgline.h"
#include "plant/tit.h"

namespace silotherm {

namespace {

using SensorKey = std::tuple<std::string, int, int, int>;

// Half a second: FixTime went through a double in the database.
constexpr double kSameTimeDays = 0.5 / 86400.0;

// The newest FixTime per sensor the table holds (of this site, when the
// table has the site column).
std::map<SensorKey, double> NewestTimes(TArchiveDb& db, const TTableName& table, const TTableLayout& layout,
                                        const std::string& elevator) {
    // One row per sensor key with its largest FixTime. With the site column, the bound elevator
    // limits this to the site's rows.
    QString sql = QStringLiteral("SELECT SilosName, DevAddr, DevNo, TIT, MAX(FixTime) FROM %1").arg(db.Quoted(table));
    if (layout.HasElevator())
        sql += QStringLiteral(" WHERE %1 = ?").arg(db.Db().driver()->escapeIdentifier(layout.ElevatorColumn, QSqlDriver::FieldName));
    sql += QStringLiteral(" GROUP BY SilosName, DevAddr, DevNo, TIT");
    QSqlQuery query(db.Db());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) TArchiveDb::Fail("Таблица " + table.Text().toStdString() + " не прочитана", query.lastError().text());
    if (layout.HasElevator()) query.addBindValue(QString::fromStdString(elevator));
    if (!query.exec()) TArchiveDb::Fail("Таблица " + table.Text().toStdString() + " не прочитана", query.lastError().text());
    std::map<SensorKey, double> newest;
    while (query.next())
        newest[{query.value(0).toString().toStdString(), query.value(1).toInt(), query.value(2).toInt(),
                query.value(3).toInt()}] = query.value(4).toDouble();
    return newest;
}

}  // namespace

TExportResult ExportArchive(const TArchiveJob& job, TArchiveProgress& progress, const TExportOptions& options) {
    const TTableName table = TTableName::Parse(job.Table);
    const TConnectionSpec spec = ParseConnection(job.Connection, job.ProgramDir);
    TArchiveDb db(spec, TArchiveDb::Use::Transfer);
    const TTableLayout layout = db.Inspect(table);
    std::map<SensorKey, double> newest;
    if (options.OnlyNewPoints) newest = NewestTimes(db, table, layout, job.Elevator);
    std::unique_ptr<TRowWriter> writer = spec.Kind == TDbKind::SQLite
                                             ? MakeSqliteRowWriter(db, table, layout, job.Elevator)
                                             : MakePgCopyRowWriter(db, table, layout, job.Elevator);
    // A batch size of zero or less is taken as 1, committing after every row.
    const int64_t batchRows = options.BatchRows > 0 ? options.BatchRows : 1;

    TExportResult result;
    try {
        int64_t inBatch = 0;
        for (const TArchiveSilo& silo : job.Silos) {
            for (const TTIT* sensor : silo.Sensors) {
                // The silo name is held by pointer into the job, which lives through the loop. TIT
                // is 1-based like DevAddr and DevNo.
                TArchiveRow row{&silo.Name, silo.DevAddr, silo.DevNo, sensor->No + 1, 0.0, 0.0};
                const TPointSeries::View view = sensor->Points().Read();
                int64_t from = 0;
                if (options.OnlyNewPoints) {
                    const auto known = newest.find({silo.Name, row.DevAddr, row.DevNo, row.TIT});
                    // Starts after the newest stored time plus half a second. A point stored
                    // earlier whose FixTime came back slightly changed from the database is
                    // therefore not sent again.
                    if (known != newest.end()) from = view.UpperBound(known->second + kSameTimeDays);
                }
                for (int64_t i = from; i < view.Count(); ++i) {
                    const TStoredPoint& p = view[i];
                    row.FixTime = p.Time();
                    row.Val = p.Value();
                    writer->Add(row);
                    progress.Advance();
                    // With 20000 and 50001 points, commits happen after rows 20000 and 40000, and
                    // the last 10001 rows are committed after the loop.
                    if (++inBatch < batchRows) continue;
                    inBatch = 0;
                    result.Written += writer->Commit();
                    // Checked only right after a commit, so a stopped export leaves only whole
                    // batches in the table.
                    if (progress.StopRequested()) {
                        result.Stopped = true;
                        result.Refused = writer->Refused();
                        return result;
                    }
                }
            }
        }
        result.Written += writer->Commit();
    } catch (const EArchiveConnectionLost& e) {
        result.Failed = true;
        result.Error = "Экспорт прерван, связь с БД потеряна (записано строк: " + std::to_string(result.Written) +
                       "): " + e.what();
        PostMsgLine(result.Error, msgcolour::kRed);
    } catch (const EArchiveError& e) {
        result.Failed = true;
        result.Error = "Экспорт прерван (записано строк: " + std::to_string(result.Written) + "): " + e.what();
        PostMsgLine(result.Error, msgcolour::kRed);
    }
    // Refused rows are reported after success as well as after a failure.
    result.Refused = writer->Refused();
    return result;
}

std::string ExportSummary(const TExportResult& result) {
    std::string text = "Экспорт: записано строк " + std::to_string(result.Written);
    if (result.Refused > 0) text += ", не записано " + std::to_string(result.Refused);
    if (result.Stopped) text += " (прерван оператором)";
    if (result.Failed) text += " (прерван ошибкой)";
    return text;
}

}  // namespace silotherm
