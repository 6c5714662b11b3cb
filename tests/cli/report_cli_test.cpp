// silotherm-cli report: the protocol and the silo map of a program folder
// as text, RTF and PDF; choosing the poll; what it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "cli_runner.h"
#include "common/datetime.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/users.h"
#include "testutil.h"

using clitest::RunCli;
using namespace silotherm;

namespace {

// Every sensor gets one point at each of these two times, so the folder holds exactly two polls.
// Without --at, a report takes kSecond as the newest poll, which is why the summaries expect
// "05.03.2024 08:00:00".
const TDateTime kFirst = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
const TDateTime kSecond = EncodeDateTime(2024, 3, 5, 8, 0, 0, 0);

// The demonstration elevator's settings and board (40 silos of 6 sensors)
// with two polls: every sensor 12 + silo/10 at the first, and at the
// second the same but silo 103's top sensor at 31 and 408's first shorted.
class ReportFolder : public ::testing::Test {
protected:
    // The demo INI is copied with its "@NOW@" marker replaced by a fixed time. The 5 in replace is
    // the marker's length. If the marker were missing, find would return npos and replace would
    // throw std::out_of_range.
    void SetUp() override {
        const std::string demo = std::string(SILOTHERM_SOURCE_DIR) + "/data/demo/";
        std::string ini = testutil::ReadFile(demo + "silotherm.INI");
        ini.replace(ini.find("@NOW@"), 5, "05.03.2024 09:00:00");
        std::ofstream(dir.file("silotherm.INI"), std::ios::binary) << ini;
        std::ofstream(dir.file("SiloBins.xml"), std::ios::binary) << testutil::ReadFile(demo + "SiloBins.xml");
        AppSettings s;
        TUserList users;
        // The settings are read back from the copied file, so the plant built below has the demo's
        // units, silos and sensors. Their series settings also go into LoadPoints.
        RestoreSettings(IniFile::Load(dir.file("silotherm.INI")), s, users, dir.path());
        const std::unique_ptr<THardConfig> plant = BuildHardConfig(s.Plant);
        for (const auto& unit : plant->Units())
            for (const auto& silo : unit->Silos())
                for (const auto& tit : silo->Sensors()) {
                    // For example, a silo with No 2 gets 12 + 2 / 10 = 12.2 at both polls unless
                    // one of the two overrides below applies.
                    const double base = 12 + silo->No / 10.0;
                    double second = base;
                    // These two checks pick the sensors the class comment calls 103's top and
                    // 408's first. The -60 is what the reports show as "КЗ".
                    if (unit->Addr == 0 && silo->No == 2 && tit->No == 5) second = 31;
                    if (unit->Addr == 3 && silo->No == 7 && tit->No == 0) second = -60;
                    std::vector<TTITPoint> points = {TTITPoint(kFirst, base), TTITPoint(kSecond, second)};
                    tit->LoadPoints(points, s.Series);
                }
        // The reports read only this file and the settings. The CLI is given just the folder
        // through --dir.
        SaveDataFile(*plant, dir.file("baza.dxml"));
    }

    std::string Out(const char* name) const { return dir.file(name); }

    testutil::TempDir dir;
};

}  // namespace

TEST_F(ReportFolder, ProtocolOfTheNewestPollAsText) {
    // Without --at or a filter the protocol lists the newest poll. That gives 40 records, one per
    // silo, over 2 pages.
    const auto r = RunCli({"report", "--dir", dir.path(), "--protocol", "--txt", Out("p.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Out("p.txt") + ": Протокол температур 05.03.2024 08:00:00, записей 40, страниц 2\n");
    const std::string text = testutil::ReadFile(Out("p.txt"));
    // The text report writes temperatures with a decimal comma, so 31 appears as " 31,0".
    for (const char* s : {"Протокол температур на 05.03.24 08:00:00", "Силос", "ТД №6", "103", " 31,0", "КЗ", "408"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST_F(ReportFolder, VariantsAndAnOlderPoll) {
    const struct {
        std::vector<std::string> args;
        const char* summary;
    } cases[] = {
        {{"--errors"}, "записей 1, страниц 1"},  // only 103 is over 30
        {{"--range", "12", "12"}, "записей 4, страниц 1"},  // the first silo of every unit
        {{"--at", "04.03.2024 08:00:00"}, "04.03.2024 08:00:00, записей 40"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"report", "--dir", dir.path(), "--protocol", "--rtf", Out("p.rtf")};
        // Index 4 is just after "--protocol", so each case's options go before "--rtf". Every case
        // overwrites the same p.rtf, and only its RTF header is checked.
        args.insert(args.begin() + 4, c.args.begin(), c.args.end());
        const auto r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        EXPECT_EQ(testutil::ReadFile(Out("p.rtf")).rfind("{\\rtf1", 0), 0u);
    }
}

TEST_F(ReportFolder, NoSuchPollListsTheNearest) {
    // 09:00 on 4 March matches no poll exactly. The error lists the polls next to it.
    const auto r = RunCli({"report", "--dir", dir.path(), "--protocol", "--at", "04.03.2024 09:00:00", "--txt",
                           Out("p.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "Опроса 04.03.2024 09:00:00 нет. Ближайшие опросы:\n  04.03.2024 08:00:00\n  05.03.2024 08:00:00\n");
    // A refused report must not leave a file behind.
    EXPECT_FALSE(std::ifstream(Out("p.txt")).good());
}

TEST_F(ReportFolder, SiloMapAsPdf) {
    const auto r = RunCli({"report", "--dir", dir.path(), "--silo-map", "--pdf", Out("m.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Силос карта 05.03.2024 08:00:00, записей 40, страниц 2"), std::string::npos) << r.out;
    EXPECT_EQ(testutil::ReadFile(Out("m.pdf")).rfind("%PDF", 0), 0u);
    // The PDF's own text and page count, when poppler's tools are there
    // (the test script installs them).
    if (std::system("command -v pdftotext > /dev/null") != 0) GTEST_SKIP() << "no pdftotext";
    // pdftotext's -layout option keeps the page's columns, so the cell values can be searched as
    // text.
    ASSERT_EQ(std::system(("pdftotext -layout " + Out("m.pdf") + " " + Out("m.txt")).c_str()), 0);
    const std::string text = testutil::ReadFile(Out("m.txt"));
    for (const char* s : {"Наименование", "Страница № 1", "Страница № 2", "12,0", "КЗ", "НВ"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
    // The absence of a third page confirms the "страниц 2" printed on stdout.
    EXPECT_EQ(text.find("Страница № 3"), std::string::npos);
}

TEST(ReportCli, UsageErrors) {
    // Each of these is refused as a usage error with exit code 2. The cases are both report kinds
    // at once, an output path with no format flag, and two formats. They also include --errors
    // with --range, --errors with the silo map, a --range with too few values after it, an
    // unparsable --at date, and --txt with no path.
    const std::vector<std::string> cases[] = {
        {"report", "--protocol", "--silo-map", "--txt", "x"},
        {"report", "--protocol", "x"},
        {"report", "--protocol", "--txt", "--rtf", "x"},
        {"report", "--protocol", "--errors", "--range", "1", "2", "--txt", "x"},
        {"report", "--silo-map", "--errors", "--txt", "x"},
        {"report", "--protocol", "--range", "1", "--txt"},
        {"report", "--protocol", "--at", "вчера", "--txt", "x"},
        {"report", "--protocol", "--txt"},
    };
    for (const auto& args : cases) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.size() << ": " << r.err;
    }
}
