// silotherm-cli db-export and db-import on a program folder: the round trip
// through SQLite (the default file beside the data file) and PostgreSQL, and
// the failures that must end with exit code 1 and a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;
using clitest::RunCli;

namespace {

// A 2 x 2 x 3 plant on one building; with points, every sensor has `points`
// hourly points.
void WriteFolder(const std::string& dir, int points, const std::function<void(AppSettings&)>& tweak = {}) {
    AppSettings s;
    s.SiloBuildings = 1;
    s.Plant.Units = 2;
    s.Plant.SilosPerUnit = 2;
    s.Plant.SensorsPerSilos = 3;
    if (tweak) tweak(s);
    IniFile ini;
    TUserList users;
    SaveSettings(ini, s, users);
    ini.Save(SettingsFilePath(dir));
    const auto plant = BuildHardConfig(s.Plant);
    TSiloBoard board(*plant);
    board.CreateBins(1);
    board.BinAt(0)->Resize(2, 2);
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 2; ++k) {
            TSilos* silo = plant->UnitAt(u)->SilosAt(k);
            board.BinAt(0)->PlaceSilo(u, k, silo);
            for (const auto& t : silo->Sensors()) {
                std::vector<TTITPoint> series;
                for (int i = 0; i < points; ++i) {
                    TTITPoint p;
                    p.SetUnixTime(1740823200 + 3600 * i);
                    p.Value = u * 10 + k + t->No * 0.25 + i;
                    series.push_back(p);
                }
                t->LoadPoints(series, SeriesSettings{});
            }
        }
    SaveLayout(board, dir + "/" + kDefaultLayoutFileName);
    SaveDataFile(*plant, dir + "/" + kDefaultDataFileName);
}

int64_t SavedPoints(const std::string& dir) {
    THardConfig plant(2, 2, 3);
    LoadDataFile(plant, dir + "/" + kDefaultDataFileName, SeriesSettings{});
    int64_t n = 0;
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& t : silo->Sensors()) n += t->PointCount();
    return n;
}

TEST(DbCli, ExportAndImportRoundTripOnEachDatabase) {
    testutil::TempDir site, other;
    WriteFolder(site.path(), 5);
    std::vector<std::string> connections = {""};  // the SQLite file beside the data file
    const char* pg = std::getenv("SILOTHERM_TEST_PG");
    if (pg && *pg) connections.push_back(pg);
    const std::string table = "cli_roundtrip_" + std::to_string(::getpid());
    for (const std::string& db : connections) {
        SCOPED_TRACE(db);
        std::vector<std::string> dbArgs = {"--table", table};
        if (!db.empty()) dbArgs.insert(dbArgs.end(), {"--db", db});
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), dbArgs.begin(), dbArgs.end());
            return args;
        };
        const auto exported = RunCli(with({"db-export", "--dir", site.path(), "--create"}));
        EXPECT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(exported.out, "Экспорт: записано строк 60\n");
        EXPECT_EQ(exported.err, "") << "no progress line when stderr is not a terminal";

        // The other folder has the same board and no points; it reads the
        // site's table (SQLite: the site's file).
        WriteFolder(other.path(), 0);
        std::vector<std::string> importArgs = {"db-import", "--dir", other.path(), "--table", table, "--db",
                                               db.empty() ? "sqlite:" + site.file("baza.sqlite") : db};
        const auto imported = RunCli(importArgs);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(imported.out, "Импорт: прочитано строк 60\n");
        EXPECT_EQ(SavedPoints(other.path()), 60);

        // Without --create the table must exist; with it, an existing one is kept.
        EXPECT_EQ(RunCli(with({"db-export", "--dir", site.path(), "--create"})).exitCode, 0);
        const auto twice = RunCli(importArgs);
        EXPECT_EQ(twice.out, "Импорт: прочитано строк 120\n");
    }
}

TEST(DbCli, FailuresExitOneWithAMessage) {
    testutil::TempDir site;
    WriteFolder(site.path(), 2, [](AppSettings& s) {
        s.Database = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Elevator\\arc.mdb";
        s.DatabaseTable = "Archive";
    });
    const std::string sqlite = "sqlite:" + site.file("a.sqlite");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"db-export", "--dir", site.path()}, 1, "OLE DB"},
        {{"db-import", "--dir", site.path()}, 1, "OLE DB"},
        {{"db-export", "--dir", site.path(), "--db", sqlite}, 1, "не открыта"},
        {{"db-import", "--dir", site.path(), "--db", sqlite}, 1, "не открыта"},
        {{"db-export", "--dir", site.path(), "--db", sqlite, "--table", "a;drop table b", "--create"}, 1,
         "Недопустимое имя таблицы"},
        {{"db-export", "--dir", site.path(), "--db", "postgresql://u:secret@127.0.0.1:1/x"}, 1, "PGPASSWORD"},
        {{"db-export", "--dir", site.path(), "--db", "postgresql://127.0.0.1:1/x"}, 1, "Не установлена связь с БД"},
        {{"db-export", "--dir", site.path(), "extra"}, 2, "лишний аргумент"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(SavedPoints(site.path()), 24) << "a failed import saves nothing";
}

}  // namespace
