#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_runner.h"
#include "testutil.h"

using clitest::RunCli;

namespace {

// Two suspensions of unit 1 (Addr 0) and one of unit 3: three sensors with
// points, one value missing, the name with a comma and quotes.
const char* const kData =
    "<?xml version=\"1.0\"?>\n"
    "<devices>\n"
    "\t<device Addr=\"0\" No=\"1\" SilosName=\"Силос &quot;А&quot;, север\">\n"
    "\t\t<tit No=\"0\">\n"
    "\t\t\t<point time=\"01.03.2024 10:20:30\" value=\"21,5\" unixtime=\"1709288430\" />\n"
    "\t\t\t<point time=\"02.03.2024\" value=\"-999\" unixtime=\"1709337600\" />\n"
    "\t\t</tit>\n"
    "\t\t<tit No=\"5\">\n"
    "\t\t\t<point time=\"28.02.2024 23:59:59\" value=\"-3,25\" unixtime=\"1709164799\" />\n"
    "\t\t</tit>\n"
    "\t</device>\n"
    "\t<device Addr=\"2\" No=\"0\" SilosName=\"3-1\">\n"
    "\t\t<tit No=\"1\">\n"
    "\t\t\t<point time=\"05.03.2024 06:00:00\" value=\"20,054296875\" unixtime=\"1709618400\" />\n"
    "\t\t</tit>\n"
    "\t</device>\n"
    "</devices>\n";

std::string Write(const testutil::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return dir.file(name);
}

}  // namespace

TEST(CliData, Stats) {
    testutil::TempDir dir;
    auto r = RunCli({"data-stats", Write(dir, "d.dxml", kData)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "devices 2 sensors 3 points 4 first 28.02.2024 23:59:59 last 05.03.2024 06:00:00\n");
    EXPECT_EQ(r.err, "");

    auto empty = RunCli({"data-stats", Write(dir, "e.dxml", "<?xml version=\"1.0\"?>\n<devices />\n")});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out, "devices 0 sensors 0 points 0 first - last -\n");

    // Beyond the largest plant there is: damage, refused at that element
    // (named with its line); what came before is read.
    std::string huge = kData;
    huge.replace(huge.find("Addr=\"2\""), 8, "Addr=\"9223372036854775807\"");
    const std::string h = Write(dir, "h.dxml", huge);
    auto beyond = RunCli({"data-stats", h});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_EQ(beyond.out, "devices 1 sensors 2 points 3 first 28.02.2024 23:59:59 last 02.03.2024 00:00:00\n");
    EXPECT_EQ(beyond.err, "При чтении файла \"" + h +
                              "\" ошибка: значение атрибута \"Addr\" элемента \"device\" вне пределов 0..255: "
                              "9223372036854775807 (строка 12, смещение 385)\n");
}

TEST(CliData, DamagedMissingAndUsage) {
    testutil::TempDir dir;
    const std::string text = kData;
    // Cut inside the second device: the first one is read, the error is said.
    const std::string cut = Write(dir, "cut.dxml", text.substr(0, text.find("<point time=\"05.03")));
    auto r = RunCli({"data-stats", cut});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "devices 1 sensors 2 points 3 first 28.02.2024 23:59:59 last 02.03.2024 00:00:00\n");
    EXPECT_EQ(r.err.rfind("При чтении файла \"" + cut + "\" ошибка: ", 0), 0u) << r.err;
    // A tool that only reads keeps nothing beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()), 1);

    auto missing = RunCli({"data-stats", dir.file("none.dxml")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Нет такого файла или каталога"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    auto folder = RunCli({"data-export", dir.path()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("не является обычным файлом"), std::string::npos) << folder.err;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"data-stats"}, {"data-stats", "a", "b"}, {"data-export"},
          {"data-export", cut, "--csv"}, {"data-export", cut, "--tsv", "x"}})
        EXPECT_EQ(RunCli(args).exitCode, 2) << args.size();
}

TEST(CliData, ExportAsCsv) {
    testutil::TempDir dir;
    const std::string data = Write(dir, "d.dxml", kData);
    auto r = RunCli({"data-export", data});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string expected =
        "unit,suspension,silo name,sensor,date-time,unix time,value\r\n"
        "1,2,\"Силос \"\"А\"\", север\",1,01.03.2024 10:20:30,1709288430,21.5\r\n"
        "1,2,\"Силос \"\"А\"\", север\",1,02.03.2024 00:00:00,1709337600,\r\n"
        "1,2,\"Силос \"\"А\"\", север\",6,28.02.2024 23:59:59,1709164799,-3.25\r\n"
        "3,1,3-1,2,05.03.2024 06:00:00,1709618400,20.054296875\r\n";
    EXPECT_EQ(r.out, expected);

    auto toFile = RunCli({"data-export", data, "--csv", dir.file("out.csv")});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(testutil::ReadFile(dir.file("out.csv")), expected);
    // A folder that does not exist: an error, nothing half-written.
    auto bad = RunCli({"data-export", data, "--csv", dir.file("no/out.csv")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}
