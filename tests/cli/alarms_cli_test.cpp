// silotherm-cli alarms, alarms ack and audit on a program folder whose
// alarms file the core wrote: the list, the acknowledgement with its audit
// line, and every refusal with its message and exit code.
#include <gtest/gtest.h>

#include "alarms/activealarms.h"
#include "alarms/alarmsfile.h"
#include "cli_runner.h"
#include "settings/inifile.h"
#include "settings/notifications.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;
using clitest::Lines;
using clitest::RunCli;

namespace {

// Users "Главный" (administrator, "тайна"), "оператор" ("смена", listed under
// "Подтверждают") and "гость" ("гость", no right); two active alarms and one
// cleared.
class AlarmsCli : public ::testing::Test {
protected:
    // Builds the folder in two steps: first the settings file with three users and the
    // acknowledgers' list, then the alarms file from an alarm set fed by successive updates.
    AlarmsCli() {
        IniFile ini;
        TUserList users;
        users.Load(ini);  // the name key
        users.Remove(0);  // the built-in "Admin"
        users.Add(TUser("Главный", true, "тайна"));
        users.Add(TUser("оператор", false, "смена"));
        users.Add(TUser("гость", false, "гость"));
        users.Save(ini);
        ini.WriteString("Тревоги", "Подтверждают", "оператор; кто-то ещё");
        ini.Save(SettingsFilePath(dir.path()));

        const TDateTime t = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0);
        TActiveAlarms alarms;
        // The first update raises alarms 1 and 2 at t; the next one raises alarm 3 at t + 0.01
        // day, which is 10:14:24.
        alarms.Update({{{0, 1, 2, notify::kMaxT}, "1-2", 1, 40.25}, {{1, 0, 0, notify::kBreak}, "Силос 7", 2, 80}},
                      {}, t);
        alarms.Update({{{0, 0, 0, notify::kShort}, "1-1", 2, -40}}, {}, t + 0.01);
        // Two updates clear alarm 3; the listing shows it cleared at 10:43:12, the time of the
        // second one (0.03 day = 43 min 12 s after t).
        alarms.Update({}, {{0, 0, 0}}, t + 0.02);
        alarms.Update({}, {{0, 0, 0}}, t + 0.03);
        SaveAlarmsFile(AlarmsFilePath(dir.path()), alarms);
    }

    // Every run is pointed at the fixture's folder by an appended --dir; the input string becomes
    // the child's stdin, which is where the password is read.
    clitest::CliResult Run(std::vector<std::string> args, const std::string& input = "") {
        args.push_back("--dir");
        args.push_back(dir.path());
        return RunCli(args, input);
    }

    testutil::TempDir dir;
};

}  // namespace

// The columns are tab-separated; the active list holds alarms 1 and 2 only, and the cleared third
// appears only with --all.
TEST_F(AlarmsCli, ListsActiveAlarmsAndWithAllTheClearedOnes) {
    auto r = Run({"alarms"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "1\t1\t1-2\t3\t3\t13.12.2026 10:00:00\t40.25\n"
              "2\t2\tСилос 7\t1\t8\t13.12.2026 10:00:00\t80.00\n");
    // --all adds the cleared alarm as a third line that ends with its clearing time.
    r = Run({"alarms", "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 3u);
    EXPECT_EQ(Lines(r.out)[2], "3\t2\t1-1\t1\t9\t13.12.2026 10:14:24\t-40.00\tснята 13.12.2026 10:43:12");
    // A folder without alarms lists nothing.
    testutil::TempDir empty;
    // RunCli is called directly, since Run would append the fixture's own --dir.
    r = RunCli({"alarms", "--dir", empty.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(AlarmsCli, AcknowledgeAndTheAuditLine) {
    // The operator may acknowledge because the name is listed under Подтверждают; the password
    // comes on stdin.
    auto r = Run({"alarms", "ack", "2", "--user", "оператор", "--comment", "едем смотреть"}, "смена\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2\t2\tСилос 7\t1\t8\t13.12.2026 10:00:00\t80.00\tподтверждена оператор\n");
    EXPECT_EQ(Lines(Run({"alarms"}).out).at(1), "2\t2\tСилос 7\t1\t8\t13.12.2026 10:00:00\t80.00\tподтверждена оператор");

    r = Run({"audit"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    // The first 19 characters, the entry's date and time, are skipped.
    EXPECT_EQ(lines[0].substr(19),
              "\tоператор\tТревога 2: Силос 7 ТД 1, вид 8 (Состояние \"Обрыв\")\t"
              "не подтверждена → подтверждена: едем смотреть");
    // An administrator may acknowledge without being listed.
    EXPECT_EQ(Run({"alarms", "ack", "1", "--user", "Главный"}, "тайна\n").exitCode, 0);
    EXPECT_EQ(Lines(Run({"audit"}).out).size(), 2u);
    // --since keeps only the entries from that moment on: none from 2099, both from 2000.
    EXPECT_EQ(Run({"audit", "--since", "01.01.2099"}).out, "");
    EXPECT_EQ(Lines(Run({"audit", "--since", "01.01.2000 00:00:00"}).out).size(), 2u);
}

TEST_F(AlarmsCli, Refusals) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* password;
        int exitCode;
        const char* message;
    };
    // Refused requests exit 1 and malformed command lines exit 2; each expected text need only
    // appear somewhere in stderr. The wrong password differs from the right one only in its
    // capital letter.
    const Case cases[] = {
        {"an unknown alarm", {"alarms", "ack", "9", "--user", "Главный"}, "тайна\n", 1,
         "Нет активной тревоги с номером 9"},
        {"a cleared alarm", {"alarms", "ack", "3", "--user", "Главный"}, "тайна\n", 1, "Тревога 3 уже снята"},
        {"a wrong password", {"alarms", "ack", "1", "--user", "оператор"}, "Смена\n", 1, "Пароль не верен"},
        {"no password", {"alarms", "ack", "1", "--user", "оператор"}, "", 1, "Пароль не верен"},
        {"a user without the right", {"alarms", "ack", "1", "--user", "гость"}, "гость\n", 1,
         "нет права подтверждать тревоги"},
        {"an unknown user", {"alarms", "ack", "1", "--user", "Никто"}, "x\n", 1, "Нет пользователя Никто"},
        {"no user", {"alarms", "ack", "1"}, "тайна\n", 2, "--user"},
        {"no id", {"alarms", "ack", "--user", "Главный"}, "тайна\n", 2, "номер тревоги"},
        {"an id that is no number", {"alarms", "ack", "x1", "--user", "Главный"}, "тайна\n", 2, "номер тревоги"},
        {"an unknown operation", {"alarms", "clear"}, "", 2, "clear"},
        {"ack options without ack", {"alarms", "--user", "Главный"}, "", 2, "только для ack"},
        {"a date that is none", {"audit", "--since", "2026-12-13"}, "", 2, "--since"},
    };
    // Every case runs on the same fixture folder, so a case that wrongly acknowledged an alarm
    // would show in the checks after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Run(c.args, c.password);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing was acknowledged and nothing written to the audit log.
    for (const std::string& line : Lines(Run({"alarms"}).out)) EXPECT_EQ(line.find("подтверждена"), std::string::npos);
    EXPECT_EQ(Run({"audit"}).out, "");
}
