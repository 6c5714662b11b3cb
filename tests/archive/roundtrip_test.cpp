// The demonstration elevator's whole board out to the table and back.
#include <filesystem>

#include "archive/exportworker.h"
#include "archive/importworker.h"
#include "archivefixture.h"
#include "plant/layoutfile.h"
#include "plant/siloboard.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/users.h"

namespace archivetest {
namespace {

// The demo's plant and board as the program builds them from its folder.
struct DemoBoard {
    // RestoreSettings must run first because BuildHardConfig reads settings.Plant; the layout file
    // is then loaded onto the bins that CreateBins has just made from settings.SiloBuildings.
    DemoBoard() {
        const std::string demo = std::string(SILOTHERM_SOURCE_DIR) + "/data/demo";
        TUserList users;
        RestoreSettings(IniFile::Load(demo + "/silotherm.INI"), settings, users, demo);
        plant = BuildHardConfig(settings.Plant);
        board = std::make_unique<TSiloBoard>(*plant);
        board->CreateBins(settings.SiloBuildings);
        LoadLayout(*board, demo + "/SiloBins.xml");
    }
    AppSettings settings;
    std::unique_ptr<THardConfig> plant;
    std::unique_ptr<TSiloBoard> board;
};

class ArchiveRoundTrip : public DatabaseTest {};

TEST_P(ArchiveRoundTrip, TheDemoPlantComesBackPointForPoint) {
    Create();
    // Source and target are two separate boards built from the same folder, so the import fills
    // sensors that never held the exported points.
    DemoBoard source;
    const std::vector<TSilos*> silos = source.board->BoardSilos();
    ASSERT_GE(silos.size(), 40u);
    // Two days of polls at uneven seconds, values with many digits, one
    // point without value.
    int k = 0;
    for (TSilos* silo : silos)
        for (const auto& sensor : silo->Sensors()) {
            std::vector<TTITPoint> points;
            for (int i = 0; i < 48; ++i) {
                TTITPoint p;
                // Each point comes 3607 seconds (an hour and 7 s) after the one before, shifted by
                // k % 59 seconds per sensor; for k = 60 and i = 2 that is the base plus 7214 plus
                // 1.
                p.SetUnixTime(1740823200 + int64_t{3607} * i + k % 59);
                // Point 5 of every sensor carries kNoValue, which must also survive the round
                // trip.
                p.Value = i == 5 ? kNoValue : 12.345678901234 + k * 0.001 - i * 0.37;
                points.push_back(p);
            }
            Fill(*sensor, points);
            ++k;
        }
    TArchiveProgress progress;
    TArchiveJob job = Job(silos);
    // Counted before the export, so the written, progress and read totals are all checked against
    // the points that were filled.
    const int64_t total = CountPoints(job.Silos);
    const TExportResult written = ExportArchive(job, progress);
    ASSERT_EQ(written.Written, total);
    EXPECT_EQ(progress.Done(), total);

    DemoBoard target;
    TArchiveProgress back;
    const std::vector<TSilos*> targetSilos = target.board->BoardSilos();
    const TImportResult read = ImportArchive(Job(targetSilos), SeriesSettings{}, back);
    EXPECT_EQ(read.Rows, total);
    // Silos are matched by index, which relies on BoardSilos returning both boards' silos in the
    // same order.
    ASSERT_EQ(targetSilos.size(), silos.size());
    for (size_t s = 0; s < silos.size(); ++s)
        for (int n = 0; n < silos[s]->SensorCount(); ++n) {
            const auto want = PointsOf(*silos[s]->SensorAt(n));
            const auto got = PointsOf(*targetSilos[s]->SensorAt(n));
            ASSERT_EQ(got.size(), want.size()) << silos[s]->DisplayName() << " " << n;
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(got[i].UnixTime(), want[i].UnixTime()) << silos[s]->DisplayName() << " " << n << " " << i;
                // Values are compared exactly, not within a tolerance: every digit of each double
                // must come back.
                ASSERT_EQ(got[i].Value, want[i].Value);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Databases, ArchiveRoundTrip, testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL), KindName);

}  // namespace
}  // namespace archivetest
