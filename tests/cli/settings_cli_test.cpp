/*
 * Tests for the settings subcommand, which prints a program folder's silotherm.INI as
 * "section/key=value" lines. IndexOf returns a line's position and records a failure if the line
 * is absent. Calling it alone therefore asserts presence, and comparing two results asserts order.
 * The tests cover the defaults with no file, a stored CP1251 file, an unreadable file, usage
 * errors and a procedure with lost lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_runner.h"
#include "common/cp1251.h"
#include "testutil.h"

using clitest::Lines;
using clitest::RunCli;

namespace {

// Returns SIZE_MAX on a miss. If the first line of an EXPECT_LT pair is missing, the comparison
// fails too. If the second is missing, ADD_FAILURE has already failed the test.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    ADD_FAILURE() << "no line " << line;
    return SIZE_MAX;
}

}  // namespace

TEST(CliSettings, AFirstStartPrintsTheDefaultsInTableOrder) {
    testutil::TempDir dir;
    const auto r = RunCli({"settings", "--dir", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // With no file, the last-backup time prints as 30.12.1899 00:00:00.
    EXPECT_EQ(lines.front(), "Общие/Последний бэкап=30.12.1899 00:00:00");
    // Table order: "КЗ" before "Обрыв" (the save step writes them the other way).
    EXPECT_LT(IndexOf(lines, "Общие/КЗ=КЗ"), IndexOf(lines, "Общие/Обрыв=X"));
    EXPECT_LT(IndexOf(lines, "Общие/Температура число знаков=1"), IndexOf(lines, "Реквизиты/Область="));
    EXPECT_LT(IndexOf(lines, "Конфигурация/Блоков=12"), IndexOf(lines, "Конфигурация/ТД в ТУР=6"));
    IndexOf(lines, "Общие/CheckSpeed=0.5");  // a decimal point for machines
    IndexOf(lines, "Конфигурация/Процедура2=begin");
    // The bins file defaults to a path inside the --dir folder.
    IndexOf(lines, "Конфигурация/файл конфигурации силкорпусов=" + dir.file("SiloBins.xml"));
    IndexOf(lines, "Пользователи/Count=1");
    IndexOf(lines, "Пользователи/Name0=Admin");
    IndexOf(lines, "Контроль уставок/Реле длительность=1");
    IndexOf(lines, "TfmMain/Port.Param.BaudRate=19200");
    EXPECT_EQ(r.out.find("Период усреднения"), std::string::npos);  // written only, never read
    EXPECT_FALSE(std::filesystem::exists(dir.file("silotherm.INI")));  // reading writes nothing
}

TEST(CliSettings, AStoredFileWithProcedureUsersAndSchedule) {
    testutil::TempDir dir;
    // The file is CP1251 with CRLF line ends. Each procedure line starts with ".", which the
    // printout drops, and the decimal comma in "-5,5" comes out as "-5.5". The "2_once=bad" entry
    // is not printed at all, since 1_period is the last line.
    std::ofstream(dir.file("silotherm.INI"), std::ios::binary) << silotherm::Utf8ToCp1251(
        "[Конфигурация]\r\nCтрок в процедуре=3\r\nПроцедура0=.  result := U1;\r\nПроцедура1=.\r\nПроцедура2=.//\r\n"
        "Мин шкалы Т=-5,5\r\n"
        "[Пользователи]\r\nCount=1\r\nName0=\\xB6\\xD4\\xD3\\xDD\r\n"
        "Psw0=1$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\r\n"
        "[Расписание]\r\n0_everyday=-2209132800\r\n1_period=3600\r\n2_once=bad\r\n");
    const auto r = RunCli({"settings", "--dir", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    IndexOf(lines, "Конфигурация/Cтрок в процедуре=3");
    IndexOf(lines, "Конфигурация/Процедура0=  result := U1;");
    IndexOf(lines, "Конфигурация/Процедура1=");
    IndexOf(lines, "Конфигурация/Мин шкалы Т=-5.5");
    IndexOf(lines, "Пользователи/Count=1");
    // A schedule entry prints its stored number, then a tab and its meaning.
    IndexOf(lines, "Расписание/0_everyday=-2209132800\tКаждый день в 08:00:00");
    IndexOf(lines, "Расписание/1_period=3600\tС периодом в 60 мин.");
    EXPECT_EQ(lines.back(), "Расписание/1_period=3600\tС периодом в 60 мин.");
    // Neither the password hash nor its key may appear in the output.
    EXPECT_EQ(r.out.find("argon"), std::string::npos);
    EXPECT_EQ(r.out.find("Psw"), std::string::npos);
}

TEST(CliSettings, AFileThatCannotBeReadAndUsage) {
    testutil::TempDir dir;
    // A folder standing where the INI should be makes reading fail. The command exits 1, names the
    // file on stderr and prints nothing.
    std::filesystem::create_directory(dir.file("silotherm.INI"));
    const auto r = RunCli({"settings", "--dir", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("silotherm.INI"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // An extra argument, or --dir with no value, is a usage error with exit code 2.
    EXPECT_EQ(RunCli({"settings", "--dir", dir.path(), "extra"}).exitCode, 2);
    EXPECT_EQ(RunCli({"settings", "--dir"}).exitCode, 2);
}

// A procedure the file lost lines of is said on stderr, not replaced by the
// default one.
TEST(CliSettings, ADamagedProcedureIsSaid) {
    testutil::TempDir dir;
    std::ofstream(dir.file("silotherm.INI"), std::ios::binary) << silotherm::Utf8ToCp1251(
        "[Конфигурация]\r\nCтрок в процедуре=17\r\n");
    const auto r = RunCli({"settings", "--dir", dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "Процедура расчета температуры в настройках повреждена: нет 17 строк из 17, первая — «Процедура0»\n");
    // Neither the default procedure in its place nor a count the next save would not write.
    EXPECT_EQ(r.out.find("Процедура"), std::string::npos);
    EXPECT_EQ(r.out.find("трок в процедуре"), std::string::npos);
}
