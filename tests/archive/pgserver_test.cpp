// Many elevators writing into one PostgreSQL table at the same time.
#include <thread>

#include "archive/exportworker.h"
#include "archivefixture.h"
#include "plant/mb.h"
#include "plant/silos.h"

namespace archivetest {
namespace {

// Instantiated below for SQLite and PostgreSQL, so the same concurrent export runs against each
// database.
class ArchiveServer : public DatabaseTest {};

// Each export in transactions of its own: neither waits for the other's
// locks, and no row is lost.
TEST_P(ArchiveServer, TwoExportsIntoOneTableAtOnceLoseNoRow) {
    // The true argument makes the table with the site column, so the two elevators' rows can be
    // counted apart below.
    Create(true);
    // Each plant gives 2·4·6 = 48 sensors; at 500 hourly points each, that is the 24000 rows each
    // export must write.
    THardConfig north(2, 4, 6), south(2, 4, 6);
    std::vector<TSilos*> northSilos, southSilos;
    for (THardConfig* plant : {&north, &south})
        for (const auto& unit : plant->Units())
            for (const auto& silo : unit->Silos()) {
                for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(500, sensor->No));
                (plant == &north ? northSilos : southSilos).push_back(silo.get());
            }
    TExportOptions options;
    options.BatchRows = 1000;
    TExportResult a, b;
    TArchiveJob northJob = Job(northSilos), southJob = Job(southSilos);
    northJob.Elevator = "Северный";
    southJob.Elevator = "Южный";
    {
        // Both threads start before either is joined; the std::jthread destructors join them at
        // the end of this block, so a and b are complete before the checks read them.
        std::jthread first([&] {
            TArchiveProgress p;
            a = ExportArchive(northJob, p, options);
        });
        std::jthread second([&] {
            TArchiveProgress p;
            b = ExportArchive(southJob, p, options);
        });
    }
    EXPECT_EQ(a.Written, 24000);
    EXPECT_EQ(b.Written, 24000);
    EXPECT_FALSE(a.Failed || b.Failed) << a.Error << b.Error;
    EXPECT_EQ(Count(), 48000);
    // Grouped by the site column, each elevator must own exactly its own 24000 rows.
    const auto perSite = Select("SELECT \"Элеватор\", Count(*) FROM " + Table() + " GROUP BY 1 ORDER BY 1");
    ASSERT_EQ(perSite.size(), 2u);
    EXPECT_EQ(perSite[0][1].toLongLong(), 24000);
    EXPECT_EQ(perSite[1][1].toLongLong(), 24000);
}

INSTANTIATE_TEST_SUITE_P(Databases, ArchiveServer, testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL), KindName);

}  // namespace
}  // namespace archivetest
