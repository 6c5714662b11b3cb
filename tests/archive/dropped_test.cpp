// The PostgreSQL server stopped in the middle of an export. It stops the
// whole private server, so this program runs alone (RUN_SERIAL).
#include <chrono>
#include <thread>

#include "archive/exportworker.h"
#include "archivefixture.h"
#include "plant/mb.h"
#include "plant/silos.h"

namespace archivetest {
namespace {

class ArchiveDroppedConnection : public DatabaseTest {};

TEST_P(ArchiveDroppedConnection, IsARedLineLeavesNoHalfBatchAndTheNextExportRuns) {
    const std::string control = Env("SILOTHERM_TEST_PG_CTL");
    if (control.empty()) GTEST_SKIP() << "not the private server of tools/pgcluster.sh";
    Create();
    // Every row costs the server half a millisecond, so that the stop falls
    // inside a batch the server is still writing.
    Select(QStringLiteral("CREATE FUNCTION %1_slow() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(0.0005); "
                          "RETURN NEW; END $$ LANGUAGE plpgsql")
               .arg(QString::fromStdString(table_)));
    Select(QStringLiteral("CREATE TRIGGER slow BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2_slow()")
               .arg(Table(), QString::fromStdString(table_)));

    THardConfig plant(1, 4, 5);
    std::vector<TSilos*> silos;
    for (const auto& silo : plant.UnitAt(0)->Silos()) {
        for (const auto& sensor : silo->Sensors()) Fill(*sensor, HourlyPoints(1000, 1));
        silos.push_back(silo.get());
    }
    RedLines red;
    TArchiveProgress progress;
    TExportOptions options;
    options.BatchRows = 1000;
    TExportResult result;
    const TArchiveJob job = Job(silos);
    std::jthread exporter([&] { result = ExportArchive(job, progress, options); });
    const auto t0 = std::chrono::steady_clock::now();
    while (progress.Done() < 2500 && testutil::MsSince(t0) < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(std::system((control + " restart-server").c_str()), 0);
    exporter.join();

    EXPECT_TRUE(result.Failed);
    EXPECT_NE(result.Error.find("связь с БД потеряна"), std::string::npos) << result.Error;
    EXPECT_GE(result.Written, 2000);
    EXPECT_LT(result.Written, 20000);
    ASSERT_FALSE(red.Lines().empty());
    EXPECT_EQ(red.Lines().back().rfind("Экспорт прерван, связь с БД потеряна (записано строк: " +
                                           std::to_string(result.Written) + "): ", 0),
              0u)
        << red.Lines().back();

    // A new connection: what was committed is there, the batch in hand not.
    db_ = std::make_unique<TArchiveDb>(Spec(), TArchiveDb::Use::Dialog);
    EXPECT_EQ(Count(), result.Written);
    Select(QStringLiteral("DROP TRIGGER slow ON %1").arg(Table()));
    dropAtEnd_.clear();
    TArchiveProgress again;
    const TExportResult second = ExportArchive(job, again, options);
    EXPECT_FALSE(second.Failed) << second.Error;
    EXPECT_EQ(second.Written, 20000);
    EXPECT_EQ(Count(), result.Written + 20000);
    Select(QStringLiteral("DROP FUNCTION %1_slow()").arg(QString::fromStdString(table_)));
}

INSTANTIATE_TEST_SUITE_P(Databases, ArchiveDroppedConnection, testing::Values(TDbKind::PostgreSQL), KindName);

}  // namespace
}  // namespace archivetest
