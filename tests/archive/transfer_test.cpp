// Export and import against each database: what rows the export writes, what
// the import makes of them, stops, refused rows and hostile names.
#include <cmath>
#include <limits>

#include "archive/archiveerror.h"
#include "archive/exportworker.h"
#include "archive/importworker.h"
#include "archivefixture.h"
#include "plant/mb.h"
#include "plant/silos.h"

namespace archivetest {
namespace {

// Each test gets a fresh plant_; the row counts below bear out three sensors per silo (two silos
// at 4 points give 24 rows).
class ArchiveTransfer : public DatabaseTest {
protected:
    ArchiveTransfer() : plant_(3, 4, 3) {}

    // Zero-based unit and silo indexes; Silo(1, 2) is the silo that the export names "2-3".
    TSilos* Silo(int unit, int no) { return plant_.UnitAt(unit)->SilosAt(no); }

    // A fresh progress for each call; the elevator is left at its default unless a test names a
    // site.
    TExportResult Export(const std::vector<TSilos*>& silos, const TExportOptions& options = {},
                         const std::string& elevator = "") {
        TArchiveProgress progress;
        TArchiveJob job = Job(silos);
        job.Elevator = elevator;
        return ExportArchive(job, progress, options);
    }

    TImportResult Import(const std::vector<TSilos*>& silos, TArchiveProgress& progress, const std::string& elevator = "") {
        TArchiveJob job = Job(silos);
        job.Elevator = elevator;
        return ImportArchive(job, SeriesSettings{}, progress);
    }

    THardConfig plant_;
};

TEST_P(ArchiveTransfer, ExportWritesARowPerPointWithOneBasedNumbersAndDayNumbers) {
    Create();
    TSilos* silo = Silo(1, 2);
    Fill(*silo->SensorAt(1), HourlyPoints(3, 20.5));
    const TExportResult result = Export({silo});
    EXPECT_EQ(result.Written, 3);
    EXPECT_FALSE(result.Failed || result.Stopped);

    // Silo(1, 2) sensor 1 becomes name "2-3", DevAddr 2, DevNo 3 and TIT 2, each index plus one.
    // FixTime is a day number whose fraction is the hour, so the point at 10 + i o'clock adds (10
    // + i) / 24. Values step by 0.5 from 20.5.
    const auto rows = Select("SELECT SilosName, DevAddr, DevNo, TIT, FixTime, Val FROM " + Table() + " ORDER BY FixTime");
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0].toString(), "2-3");
        EXPECT_EQ(rows[i][1].toInt(), 2);
        EXPECT_EQ(rows[i][2].toInt(), 3);
        EXPECT_EQ(rows[i][3].toInt(), 2);
        EXPECT_DOUBLE_EQ(rows[i][4].toDouble(), 45717.0 + (10.0 + i) / 24);
        EXPECT_DOUBLE_EQ(rows[i][5].toDouble(), 20.5 + 0.5 * i);
    }
}

TEST_P(ArchiveTransfer, ImportReplacesEverySeriesAndARenamedSiloFindsNothing) {
    Create();
    TSilos* kept = Silo(0, 0);
    TSilos* renamed = Silo(2, 3);
    for (TSilos* silo : {kept, renamed})
        for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(4, sensor->No * 10.0));
    // Two silos of three sensors with four points each give 24 rows.
    ASSERT_EQ(Export({kept, renamed}).Written, 24);

    // Points the table does not hold go; a sensor without rows ends empty.
    Fill(*kept->SensorAt(0), HourlyPoints(9, -5.0, 45000.0));
    // The rows stay under the old name, so after the rename this silo's sensors find none and end
    // up emptied.
    renamed->SilosName = "Новое имя";
    TArchiveProgress progress;
    const TImportResult result = Import({kept, renamed}, progress);
    EXPECT_EQ(result.Rows, 24);
    EXPECT_FALSE(result.Stopped);
    for (const auto& sensor : kept->Sensors()) {
        const auto points = PointsOf(*sensor);
        ASSERT_EQ(points.size(), 4u);
        // The nine refill points are gone and only the four exported ones remain, the last worth
        // No·10 + 3·0.5.
        EXPECT_EQ(points[3].UnixTime(), HourlyPoints(4, 0)[3].UnixTime());
        EXPECT_DOUBLE_EQ(points[3].Value, sensor->No * 10.0 + 1.5);
    }
    for (const auto& sensor : renamed->Sensors()) EXPECT_EQ(sensor->PointCount(), 0);
}

TEST_P(ArchiveTransfer, ExportingTwiceDoublesTheRowsAndTheImportGivesEachPointTwice) {
    Create();
    TSilos* silo = Silo(0, 1);
    Fill(*silo->SensorAt(2), HourlyPoints(5, 1.0));
    Export({silo});
    Export({silo});
    // The second export appends rather than replaces: 5 + 5 rows.
    EXPECT_EQ(Count(), 10);
    TArchiveProgress progress;
    Import({silo}, progress);
    const auto points = PointsOf(*silo->SensorAt(2));
    ASSERT_EQ(points.size(), 10u);
    // The two copies of each point land next to each other, so the pairs (0,1), (2,3) and so on
    // must match.
    for (size_t i = 0; i < 10; i += 2) {
        EXPECT_EQ(points[i].UnixTime(), points[i + 1].UnixTime());
        EXPECT_EQ(points[i].Value, points[i + 1].Value);
    }
}

TEST_P(ArchiveTransfer, ImportMaximumIsTheTableRowCount) {
    Create();
    TSilos* silo = Silo(1, 1);
    // 334 + 333 + 333 = 1000 points, which must equal both the table's row count and the plant's
    // point count.
    for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(sensor->No == 0 ? 334 : 333, 0));
    Export({silo});
    EXPECT_EQ(CountArchiveRows(Job({silo})), 1000);
    EXPECT_EQ(CountPoints(ArchiveSilos({silo})), 1000);
}

// Sensors come in the order of the query (name, unit, suspension, sensor):
// 1-1 sensors 1..3, then 1-2 sensors 1..3, 5 rows each.
TEST_P(ArchiveTransfer, StoppedImportKeepsWhatWasReadAndLeavesTheRest) {
    Create();
    std::vector<TSilos*> silos = {Silo(0, 0), Silo(0, 1)};
    for (TSilos* silo : silos)
        for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(5, 100.0 + sensor->No));
    Export(silos);
    for (TSilos* silo : silos)
        for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(2, -1.0, 40000.0));

    TArchiveProgress progress;
    progress.StopAfter(12);
    const TImportResult result = Import(silos, progress);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Rows, 12);
    const std::vector<size_t> expected = {5, 5, 2, 2, 2, 2};  // read, read, in hand (2 rows), old, old, old
    size_t k = 0;
    for (TSilos* silo : silos) {
        for (const auto& sensor : silo->Sensors()) {
            SCOPED_TRACE(k);
            const auto points = PointsOf(*sensor);
            ASSERT_EQ(points.size(), expected[k]);
            // The third sensor (k = 2) already holds the two rows read from the table, so its
            // first value is 100 + No; the sensors after it keep the -1 refill.
            EXPECT_EQ(points[0].Value, k < 3 ? 100.0 + sensor->No : -1.0);
            ++k;
        }
    }
}

TEST_P(ArchiveTransfer, StoppedExportKeepsTheCommittedBatches) {
    Create();
    TSilos* silo = Silo(2, 0);
    Fill(*silo->SensorAt(0), HourlyPoints(100, 0));
    TArchiveProgress progress;
    progress.StopAfter(25);
    TExportOptions options;
    options.BatchRows = 10;
    // The stop after 25 rows falls inside the third batch of 10; that batch still commits, so 30
    // rows are written and counted, and the summary reports 30.
    const TExportResult result = ExportArchive(Job({silo}), progress, options);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Written, 30);
    EXPECT_EQ(Count(), 30);
    EXPECT_NE(ExportSummary(result).find("записано строк 30"), std::string::npos);
}

// SQLite stores a NaN as NULL, which the NOT NULL column refuses;
// PostgreSQL refuses a name longer than varchar(30).
TEST_P(ArchiveTransfer, ARefusedRowIsARedLineAndTheExportGoesOn) {
    Create();
    RedLines red;
    TSilos* silo = Silo(0, 2);
    // On PostgreSQL the 31-character name is refused for every one of the silo's 30 rows; on
    // SQLite the name fits, and only the NaN row at index 7 is refused.
    silo->SilosName = GetParam() == TDbKind::SQLite ? "Силос" : std::string(31, 'x');
    auto points = HourlyPoints(30, 0);
    points[7].Value = std::numeric_limits<double>::quiet_NaN();
    Fill(*silo->SensorAt(0), points);
    Fill(*Silo(0, 3)->SensorAt(1), HourlyPoints(4, 0));
    TExportOptions options;
    // Batches of 8 put the refused row in a batch with other rows, and those rows must still be
    // written.
    options.BatchRows = 8;
    const TExportResult result = Export({silo, Silo(0, 3)}, options);
    // There are 30 + 4 = 34 rows in all, and the written count is 34 minus those refused.
    const int64_t refused = GetParam() == TDbKind::SQLite ? 1 : 30;
    EXPECT_EQ(result.Refused, refused);
    EXPECT_EQ(result.Written, 34 - refused);
    EXPECT_FALSE(result.Failed);
    EXPECT_EQ(Count(), 34 - refused);
    // One red line is expected for each refused row.
    ASSERT_EQ(red.Lines().size(), static_cast<size_t>(refused));
    EXPECT_NE(red.Lines()[0].find("строка не записана"), std::string::npos);
}

// A silo's name and a table's name go into statements: hostile ones neither
// break nor change them.
TEST_P(ArchiveTransfer, HostileNamesNeitherBreakNorChangeTheStatements) {
    Create();
    TSilos* a = Silo(0, 0);
    TSilos* b = Silo(0, 1);
    a->SilosName = "x\" or 1=1 --";
    b->SilosName = "');DROP TABLE x;--\t\\N\r\n";  // within varchar(30)
    Fill(*a->SensorAt(0), HourlyPoints(3, 1));
    Fill(*b->SensorAt(0), HourlyPoints(2, 2));
    ASSERT_EQ(Export({a, b}).Written, 5);
    TArchiveProgress progress;
    EXPECT_EQ(Import({a, b}, progress).Rows, 5);
    EXPECT_EQ(a->SensorAt(0)->PointCount(), 3);
    EXPECT_EQ(b->SensorAt(0)->PointCount(), 2);

    // Table names with quotes, semicolons, comment marks, a space, a leading digit, dots or 64
    // characters must each be refused with EArchiveError by export, import and count alike, before
    // any progress is made.
    for (const std::string& hostile : {table_ + "\"; DROP TABLE " + table_ + "; --", table_ + ";", table_ + "'",
                                       "\"" + table_ + "\"", table_ + " x", "1" + table_, std::string("a.b.c"), std::string(),
                                       table_ + "--", std::string(64, 'a')}) {
        SCOPED_TRACE(hostile);
        TArchiveProgress p;
        EXPECT_THROW(ExportArchive(Job({a}, hostile), p, {}), EArchiveError);
        EXPECT_THROW(ImportArchive(Job({a}, hostile), SeriesSettings{}, p), EArchiveError);
        EXPECT_THROW(CountArchiveRows(Job({a}, hostile)), EArchiveError);
        EXPECT_EQ(p.Done(), 0);
    }
    // None of those attempts touched the table or the sensor.
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(a->SensorAt(0)->PointCount(), 3);
}

TEST_P(ArchiveTransfer, AMissingTableFailsBeforeAnythingChanges) {
    // There is no Create() here, so the table does not exist.
    TSilos* silo = Silo(0, 0);
    Fill(*silo->SensorAt(0), HourlyPoints(3, 1));
    TArchiveProgress progress;
    EXPECT_THROW(ExportArchive(Job({silo}), progress), EArchiveError);
    EXPECT_THROW(ImportArchive(Job({silo}), SeriesSettings{}, progress), EArchiveError);
    // The failed import left the sensor's three points in place.
    EXPECT_EQ(silo->SensorAt(0)->PointCount(), 3);
    EXPECT_EQ(progress.Done(), 0);
}

// One table holds several elevators when it has the site column.
TEST_P(ArchiveTransfer, TheSiteColumnKeepsElevatorsApart) {
    Create(true);
    TSilos* silo = Silo(1, 0);
    Fill(*silo->SensorAt(0), HourlyPoints(3, 1));
    // Two sites share one table: 3 rows for the first, 5 for the second, 8 in all.
    Export({silo}, {}, "Элеватор Южный");
    Fill(*silo->SensorAt(0), HourlyPoints(5, 50));
    Export({silo}, {}, "Северный");
    EXPECT_EQ(Count(), 8);

    // Each site's job counts and imports only its own rows: 3 starting at 1.0, then 5 starting at
    // 50.0.
    for (const auto& [site, count, first] : {std::tuple{"Элеватор Южный", 3, 1.0}, {"Северный", 5, 50.0}}) {
        TArchiveProgress progress;
        TArchiveJob job = Job({silo});
        job.Elevator = site;
        EXPECT_EQ(CountArchiveRows(job), count);
        ImportArchive(job, SeriesSettings{}, progress);
        ASSERT_EQ(silo->SensorAt(0)->PointCount(), count);
        EXPECT_EQ(silo->SensorAt(0)->PointAt(0)->Value, first);
    }
    const auto sites = Select("SELECT DISTINCT " + QString::fromUtf8("\"Элеватор\"") + " FROM " + Table() + " ORDER BY 1");
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0][0].toString(), "Северный");
}

TEST_P(ArchiveTransfer, TheAutomaticExportAddsOnlyPointsNewerThanTheTableHolds) {
    Create();
    TSilos* silo = Silo(2, 2);
    Fill(*silo->SensorAt(0), HourlyPoints(6, 1));
    Fill(*silo->SensorAt(1), HourlyPoints(2, 1));
    TExportOptions onlyNew;
    onlyNew.OnlyNewPoints = true;
    // The first automatic export writes all 6 + 2 points; the second finds nothing newer.
    EXPECT_EQ(Export({silo}, onlyNew).Written, 8);
    EXPECT_EQ(Export({silo}, onlyNew).Written, 0);
    Fill(*silo->SensorAt(1), HourlyPoints(5, 1));
    // Sensor 1 now has 5 points, and the first 2 share their times with rows already in the table,
    // so only 3 are new: 8 + 3 = 11 rows.
    EXPECT_EQ(Export({silo}, onlyNew).Written, 3);
    EXPECT_EQ(Count(), 11);
}

// Every test above runs once for each database kind.
INSTANTIATE_TEST_SUITE_P(Databases, ArchiveTransfer, testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL), KindName);

}  // namespace
}  // namespace archivetest
