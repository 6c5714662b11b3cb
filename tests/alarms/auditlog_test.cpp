// The audit log: lines appended and read back by time, and the settings
// changes a snapshot comparison writes.
#include <gtest/gtest.h>

#include "alarms/auditlog.h"
#include "alarms/settingsaudit.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/notifications.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;

namespace {
// The base moment for the log entries; +1 means one day later, since TDateTime counts in days.
const TDateTime kT0 = EncodeDateTime(2026, 12, 13, 10, 0, 0, 0);
}

// Tabs, newlines and backslashes inside values are written as \t, \n and \\, so each entry stays
// on one line of tab-separated fields. The old and new values are joined by " → ".
TEST(AuditLog, AppendsLinesThatNoValueCanBreakAndReadsThemSince) {
    testutil::TempDir dir;
    const std::string path = AuditFilePath(dir.path());
    AppendAudit(path, {{kT0, "Admin", "Общие/Тмах", "30", "35"}});
    AppendAudit(path, {{kT0 + 1, "Иванов\tX", "Конфигурация/Строка 1", "a\nb", "c\\d"},
                       {kT0 + 2, "Admin", "Общие/CheckT1", "0", "25"}});
    EXPECT_EQ(testutil::ReadFile(path),
              "13.12.2026 10:00:00\tAdmin\tОбщие/Тмах\t30 → 35\n"
              "14.12.2026 10:00:00\tИванов\\tX\tКонфигурация/Строка 1\ta\\nb → c\\\\d\n"
              "15.12.2026 10:00:00\tAdmin\tОбщие/CheckT1\t0 → 25\n");
    EXPECT_EQ(ReadAuditLines(path).size(), 3u);
    // With a start moment given, only lines at or after it are returned: two of the three here.
    const auto since = ReadAuditLines(path, kT0 + 1);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].substr(0, 10), "14.12.2026");
    // A log file that does not exist reads as no lines, not as an error.
    EXPECT_TRUE(ReadAuditLines(dir.file("none.log")).empty());
}

TEST(AuditLog, AnAcknowledgementNamesTheAlarmAndTheComment) {
    TActiveAlarm a;
    a.Id = 12;
    a.Key = {0, 2, 4, notify::kBreak};
    a.SilosName = "207";
    a.AckUser = "Петров";
    a.AckComment = "проверим линию";
    a.AckTime = kT0;
    // Sensor index 4 is shown one-based as ТД 5, and the kind is shown by number together with its
    // name.
    EXPECT_EQ(AuditLine(AcknowledgementEntry(a)),
              "13.12.2026 10:00:00\tПетров\tТревога 12: 207 ТД 5, вид 8 (Состояние \"Обрыв\")\t"
              "не подтверждена → подтверждена: проверим линию\n");
}

TEST(SettingsAudit, ALinePerChangedKey) {
    AppSettings settings;
    TUserList users;
    users.Add(TUser("Иванов", false, "1"));
    THardConfig plant(1, 1, 2);
    const TAuditSnapshot before = SettingsSnapshot(settings, &users, nullptr, &plant);
    // Comparing a snapshot with itself yields no changes.
    EXPECT_TRUE(SettingsChanges(before, before, kT0, "Admin").empty());

    settings.Series.MaxT = 35;
    settings.Notify.Kinds[notify::kBreak - 1].Level = 2;
    settings.Plant.Units = 20;
    users.At(0).SetPassword("2");
    users.Add(TUser("Петров", true, ""));
    plant.Units()[0]->Silos()[0]->Sensors()[1]->Tk = 1.5;
    // Each changed key yields one entry, and the order of entries is not checked. Numbers follow
    // the decimal comma (1,5). Passwords show only whether they were set or changed, never their
    // text, and a new user adds one entry for the user and one for the password.
    const auto changes = SettingsChanges(before, SettingsSnapshot(settings, &users, nullptr, &plant), kT0, "Admin");

    std::vector<std::string> lines;
    for (const TAuditEntry& e : changes) lines.push_back(e.What + ": " + e.Old + " → " + e.New);
    const std::vector<std::string> expected = {
        "Калибровка/1-1 (1:1) ТД 2: Tk=0 Mult=1 Off=0 → Tk=1,5 Mult=1 Off=0",
        "Общие/Тмах: 30 → 35",
        "Конфигурация/Блоков: 12 → 20",
        "Контроль уставок/Оверлей уставки 8: 0 → 2",
        "Пользователи/Иванов/пароль: задан → изменён",
        "Пользователи/Петров: нет → администратор",
        "Пользователи/Петров/пароль: нет → изменён",
    };
    for (const std::string& e : expected)
        EXPECT_NE(std::find(lines.begin(), lines.end(), e), lines.end()) << e;
    EXPECT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (const TAuditEntry& e : changes) EXPECT_EQ(e.User, "Admin");
}
