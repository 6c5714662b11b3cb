/*
 * Tests the round trip of AppSettings through an IniFile: SaveSettings writes every field as keys,
 * and RestoreSettings reads them back. The text is compared after converting between code page
 * 1251 and UTF-8. Unusual, SavedText and Restored build a fully non-default value, serialize it
 * together with a user list, and parse it back against a fixed folder. The remaining tests cover
 * several areas: the temperature procedure stored one line per key, and its damage reports and
 * bounds; fallback to defaults for damaged or impossible values; line styles; plant model
 * conversion; data and layout path fallback; and the key list from DescribeSettings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/cp1251.h"
#include "plant/hardconfig.h"
#include "procedure/psexpress.h"
#include "settings/appsettings.h"
#include "settings/backup.h"
#include "settings/describe.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// Program folder given to RestoreSettings by Restored; tests that check real files use a TempDir
// instead.
constexpr char kDir[] = "/opt/silotherm";

// Every stored field away from its default.
AppSettings Unusual() {
    // The round trip test compares a second SavedText with the first, so a field left at its
    // default could hide a key that is written but never read.
    AppSettings s;
    s.LastBackup = EncodeDateTime(2024, 5, 17, 9, 30, 15, 0);
    SeriesSettings& v = s.Series;
    v.MaxT = 27;
    v.CheckT1 = 20;
    v.CheckT2 = 22;
    v.CheckT3 = 24;
    // Distinct colours, so two colour keys swapped on write or read change the saved text.
    v.ColorMaxT = 0x0000FE;
    v.ColorCheckT1 = 0x00AA00;
    v.ColorCheckT2 = 0x00BB00;
    v.ColorCheckT3 = 0x00CC00;
    v.ColorX = 0x101010;
    v.ColorKz = 0x202020;
    v.ColorSpeed = 0x303030;
    v.UseCheckSpeed = true;
    v.CheckSpeed = 0.75;
    v.KzText = "замыкание";
    v.BreakText = "обрыв";
    v.TempDigits = 5;
    s.Print = {1, 2, 3, 4, 5, 6, 7};
    s.Print2Column = true;
    s.DataFile = "/var/lib/elevator/2024.dxml";
    s.Site = {"Тверская", "Калининский", "Тверь", "Элеватор «Заря»"};
    s.SiloBuildings = 4;
    // Order is units, silos per unit, sensors per silo, period, then the air sensor's unit, silo
    // and sensor, as PlantModelCarriesTheKeptValues shows; 7 sensors means only the first seven
    // line style positions are written.
    s.Plant = {8, 9, 7, 1200, 2, 3, 4};
    s.ColourPrint = true;
    s.ReportTimeManual = true;
    s.Sort = ReportSort::ByTehAddr;
    // Three lines, so the file holds a line count of 3; the second line is stored after a dot and
    // keeps its two leading blanks.
    s.Procedure = "begin\r\n  result := U1 * 0.5;\r\nend;";
    s.Controller = 1;
    s.U1k = 1.25;
    s.U2k = 0.8;
    // The last member is ArchiveControllerAddress, checked directly after the round trip.
    s.Timing = {3, 2, 100, 200, 150, 400, 500, 30, 4, 17};
    s.GraphMinT = -10.5;
    s.GraphMaxT = 45;
    // The first member is the width: position 2 gets width 4, which
    // LineStylesCoverTheSensorsOfASuspensionUpToThirteen reads back.
    for (int i = 0; i < kGraphLinePositions; ++i)
        s.LineStyles[static_cast<size_t>(i)] = {i + 2, 0x010101u * static_cast<uint32_t>(i + 1), true, i + 1};
    s.Database = "Provider=X;Data Source=/srv/archive.db";
    s.DatabaseTable = "Температуры";
    s.DatabaseAutoExport = true;
    s.LayoutFile = "/var/lib/elevator/SiloBins.xml";
    s.HistorySort = 1;
    s.Page = {10, 11, 12, 13, 1, 2, 9};
    // Level k % 3 gives kind 5 level 2, checked after the round trip; the relay flag is set only
    // where KindMaySwitchRelay allows it.
    for (int k = 1; k <= kNotificationKindCount; ++k)
        s.Notify.Kinds[static_cast<size_t>(k - 1)] = {true, k % 3, KindMaySwitchRelay(k)};
    s.Notify.RelayDuration = 15;
    // The fifth value is the jump, written as "Скачок=4,5".
    s.Health = {30, 4, 2, 8, 4.5, 5};
    s.Forecast = {21, 10.5};
    // Tls is stored as "Шифрование=2"; the recipient list is kept as one string with its
    // separator.
    s.Mail = {true, "smtp.elevator.example", 465, MailSecurity::Tls, "silotherm@elevator.example",
              "a@elevator.example; b@elevator.example", "/etc/silotherm/mail.login", 30, 45};
    return s;
}

// Serializes s into a fresh IniFile holding the user list loaded from that empty file, and returns
// UTF-8 so tests can search for Cyrillic text.
std::string SavedText(AppSettings& s) {
    IniFile ini;
    TUserList users;
    users.Load(ini);
    SaveSettings(ini, s, users);
    return Cp1251ToUtf8(ini.Serialize());
}

// The user list read alongside is dropped; only the settings are returned.
AppSettings Restored(const IniFile& ini) {
    AppSettings s;
    TUserList users;
    RestoreSettings(ini, s, users, kDir);
    return s;
}

}  // namespace

// IniFile::Load of a path that does not exist gives an empty file rather than an error, so every
// value here is a default.
TEST(AppSettings, AFirstStartWithoutAFileGivesTheDefaults) {
    testutil::TempDir dir;
    const IniFile ini = IniFile::Load(dir.file("silotherm.INI"));
    AppSettings s;
    TUserList users;
    RestoreSettings(ini, s, users, dir.path());

    // The default plant is 12 units of 12 silos with 6 sensors, polled every 2400, with no air
    // sensor.
    const auto plant = BuildHardConfig(s.Plant);
    EXPECT_EQ(plant->UnitCount(), 12);
    EXPECT_EQ(plant->SilosPerUnit(), 12);
    EXPECT_EQ(plant->SensorsPerSilos(), 6);
    EXPECT_EQ(plant->Period, 2400);
    EXPECT_EQ(plant->AirSensorObj(), nullptr);
    EXPECT_EQ(s.SiloBuildings, 0);
    EXPECT_EQ(s.Procedure, DefaultProcedure());
    EXPECT_EQ(s.Ri, 51);
    // With nothing stored, both paths resolve to fixed names in the program folder.
    EXPECT_EQ(DataFilePath(s, dir.path()), dir.file("baza.dxml"));
    EXPECT_EQ(LayoutFilePath(s, dir.path()), dir.file("SiloBins.xml"));
    EXPECT_EQ(s.Sort, ReportSort::BySilos);
    EXPECT_EQ(s.LineStyles[10].Colour, 0xFFFF00u);
    EXPECT_EQ(s.LineStyles[11].Colour, 0x0000FFu);  // the palette starts again
    EXPECT_EQ(s.Notify.RelayDuration, 1);
    // With no stored backup time, the reminder is due at once.
    EXPECT_TRUE(BackupReminderDue(s.LastBackup, Now()));

    // A first start creates a single administrator account that logs in without a dialog.
    ASSERT_EQ(users.Count(), 1u);
    EXPECT_EQ(users.At(0).Name(), "Admin");
    EXPECT_TRUE(users.LoginWithoutDialog());
    EXPECT_TRUE(users.IsAdministrator());
}

// Equal bytes from the second save prove that each key written is read into the same field; the
// text goes back to code page 1251 before Parse, as it would be on disk.
TEST(AppSettings, EveryKeyWrittenReadsBackEqual) {
    AppSettings s = Unusual();
    const std::string first = SavedText(s);
    AppSettings back = Restored(IniFile::Parse(Utf8ToCp1251(first)));
    EXPECT_EQ(SavedText(back), first);

    // A few fields directly, in case a key were both written and read wrongly.
    EXPECT_EQ(back.Site.Elevator, "Элеватор «Заря»");
    EXPECT_EQ(back.Series.CheckSpeed, 0.75);
    EXPECT_EQ(back.Timing.ArchiveControllerAddress, 17);
    EXPECT_EQ(back.Procedure, s.Procedure);
    EXPECT_EQ(back.LastBackup, s.LastBackup);
    EXPECT_EQ(back.Notify.Level(5), 2);
    EXPECT_EQ(back.Series.AveragingPeriod, 0);
    // The values as the file holds them.
    for (const char* line : {"CheckSpeed=0,75\r\n", "Последний бэкап=17.05.2024 09:30:15\r\n",
                             "Резистор=51\r\n", "Сортировка в отчете по №=0\r\n", "Cтрок в процедуре=3\r\n",
                             "Процедура1=.  result := U1 * 0.5;\r\n", "Реле 2=0\r\n", "Реле 3=1\r\n",
                             "[Состояние датчиков]\r\n", "Скачок=4,5\r\n", "Горизонт прогноза=10,5\r\n",
                             "[Почта]\r\n", "Шифрование=2\r\n", "Получатели=a@elevator.example; b@elevator.example\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
}

// Lone CR, lone LF and CR LF all split lines; reading joins them with CR LF. A final break adds no
// line, so "a\rb\nc\r\n" counts 3.
TEST(AppSettings, ProcedureLinesKeepTheirBlanksAndLineBreaksOfAnyKind) {
    struct Case {
        std::string text;
        std::string readBack;
        size_t lines;
    };
    const Case cases[] = {
        {"begin\r\n\r\n    result := U1;\r\n\r\nend", "begin\r\n\r\n    result := U1;\r\n\r\nend", 5},
        {"a\rb\nc\r\n", "a\r\nb\r\nc", 3},  // a final line break adds no empty line
        {".dot\r\n  ", ".dot\r\n", 2},      // blanks at a line's end are not kept
        {"\r\n\r\nx", "\r\n\r\nx", 3},
    };
    for (const Case& c : cases) {
        IniFile ini;
        WriteProcedure(ini, c.text);
        // The default -1 makes a missing count key fail the check instead of matching zero lines.
        EXPECT_EQ(ini.ReadInteger(kConfigSection, "Cтрок в процедуре", -1), static_cast<int>(c.lines));
        // Parsing the serialized bytes tests the file text rather than the in-memory entries.
        const StoredProcedure back = ReadProcedure(IniFile::Parse(ini.Serialize()));
        EXPECT_EQ(back.Text, c.readBack);
        EXPECT_EQ(back.Damage, "");
    }
}

// The default procedure is for a file that never held one; a procedure the
// file cannot give back whole is damaged, never replaced by the default.
TEST(AppSettings, AProcedureReadBackWholeOrReportedDamaged) {
    // Each "ж" is two bytes in UTF-8, so cyrillicLine passes only if the limit counts characters.
    const std::string longLine(kMaxProcedureLineLength, 'x');
    std::string cyrillicLine;  // as long as allowed, in characters, not bytes
    for (size_t i = 0; i < kMaxProcedureLineLength; ++i) cyrillicLine += "ж";
    struct Case {
        std::string keys;
        std::string text;    // "*": the default procedure
        std::string damage;  // a part of the message; empty: whole
    };
    // A count of 0 gives the default even with an old line key present; stale keys beyond the
    // count are ignored. A missing middle key yields damage, with an empty line in its place. An
    // unreadable, negative or oversized count, a missing count key, or an overlong line yields
    // damage with empty text.
    const Case cases[] = {
        {"", "*", ""},
        {"Cтрок в процедуре=0\r\nПроцедура0=.old\r\n", "*", ""},  // an emptied editor; old lines stay
        {"Cтрок в процедуре=2\r\nПроцедура0=.a\r\nПроцедура1=b\r\nПроцедура2=.stale\r\n", "a\r\nb", ""},
        {"Cтрок в процедуре=1\r\nПроцедура0=." + longLine + "\r\n", longLine, ""},
        {"Cтрок в процедуре=1\r\nПроцедура0=." + cyrillicLine + "\r\n", cyrillicLine, ""},
        {"Cтрок в процедуре=3\r\nПроцедура0=.a\r\nПроцедура2=.c\r\n", "a\r\n\r\nc",
         "нет строки «Процедура1» из 3"},
        {"Cтрок в процедуре=3\r\n", "\r\n\r\n", "нет 3 строк из 3, первая — «Процедура0»"},
        {"Строк в процедуре=1\r\nПроцедура0=.result := 7;\r\n", "", "с русской С вместо латинской C"},
        {"Процедура0=.result := 7;\r\n", "", "ключа «Cтрок в процедуре» нет"},
        {"Cтрок в процедуре=много\r\nПроцедура0=.x\r\n", "", "число строк «много» не читается"},
        {"Cтрок в процедуре=-1\r\n", "", "не читается"},
        {"Cтрок в процедуре=2000000000\r\nПроцедура0=.result := 1;\r\n", "",
         "в ней 2000000000 строк, допустимо не больше 1000"},
        {"Cтрок в процедуре=2\r\nПроцедура0=.a\r\nПроцедура1=." + longLine + "x\r\n", "",
         "строка «Процедура1» длиннее 500 символов"},
    };
    for (const Case& c : cases) {
        // Each case gets a section header and code page 1251, as a real file would.
        const StoredProcedure p = ReadProcedure(IniFile::Parse(Utf8ToCp1251("[Конфигурация]\r\n" + c.keys)));
        EXPECT_EQ(p.Text, c.text == "*" ? DefaultProcedure() : c.text) << c.keys.substr(0, 80);
        if (c.damage.empty()) {
            EXPECT_EQ(p.Damage, "") << c.keys.substr(0, 80);
        } else {
            // rfind with position 0 checks that the message starts with the common prefix.
            EXPECT_EQ(p.Damage.rfind("Процедура расчета температуры в настройках повреждена: ", 0), 0u) << p.Damage;
            EXPECT_NE(p.Damage.find(c.damage), std::string::npos) << p.Damage;
        }
    }
}

// The save step leaves a damaged procedure's keys as they are, for the
// operator to repair; the procedure saved from the editor replaces them.
TEST(AppSettings, ADamagedProcedureIsKeptInTheFileUntilTheEditorSavesOne) {
    // Процедура1 is missing, so the count of 3 cannot be met and the stored procedure is damaged.
    const std::string stored = "[Конфигурация]\r\nCтрок в процедуре=3\r\nПроцедура0=.begin\r\nПроцедура2=.end;\r\n";
    IniFile ini = IniFile::Parse(Utf8ToCp1251(stored));
    AppSettings s = Restored(ini);
    ASSERT_NE(s.ProcedureDamage, "");
    TUserList users;
    // While ProcedureDamage is set, saving rewrites neither the count nor the line keys, so
    // reading again still reports damage.
    SaveSettings(ini, s, users);
    const std::string saved = Cp1251ToUtf8(ini.Serialize());
    EXPECT_NE(saved.find("Cтрок в процедуре=3\r\nПроцедура0=.begin\r\nПроцедура2=.end;\r\n"), std::string::npos)
        << saved;
    EXPECT_NE(Restored(IniFile::Parse(ini.Serialize())).ProcedureDamage, "");

    s.Procedure = "begin\r\n  result := 1;\r\nend;";
    // Clearing the damage is what lets SaveSettings write the editor's procedure over the old
    // keys.
    s.ProcedureDamage.clear();
    SaveSettings(ini, s, users);
    const AppSettings back = Restored(IniFile::Parse(ini.Serialize()));
    EXPECT_EQ(back.ProcedureDamage, "");
    EXPECT_EQ(back.Procedure, s.Procedure);
}

TEST(AppSettings, ProcedureBounds) {
    std::string lines;
    for (size_t i = 0; i < kMaxProcedureLines; ++i) lines += "x;\r\n";
    std::string cyrillic;
    for (size_t i = 0; i < kMaxProcedureLineLength; ++i) cyrillic += "ж";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", ""},
        {lines, ""},                  // the last line break adds no line
        {lines + "y", "Процедура расчета температуры длиннее 1000 строк"},
        {std::string(kMaxProcedureLines, '\n'), ""},
        {std::string(kMaxProcedureLines + 1, '\r'), "Процедура расчета температуры длиннее 1000 строк"},
        {"a\r\n" + cyrillic + "\nb", ""},
        {"a\r\n" + cyrillic + "ж\nb", "Строка 2 процедуры расчета температуры длиннее 500 символов"},
        {std::string(10 << 20, 'x'), "Строка 1 процедуры расчета температуры длиннее 500 символов"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProcedureBoundsError(c.text), c.error) << c.text.substr(0, 40);
}

// Writing 5 lines then 2 leaves Процедура2 to Процедура4 in the file; ReadProcedure stops at the
// count, so they do not come back.
TEST(AppSettings, ShrunkProcedureLeavesItsKeysButReadsOnlyTheCount) {
    IniFile ini;
    WriteProcedure(ini, "1\r\n2\r\n3\r\n4\r\n5");
    WriteProcedure(ini, "x\r\ny");
    EXPECT_TRUE(ini.HasKey(kConfigSection, "Процедура4"));
    EXPECT_EQ(ReadProcedure(IniFile::Parse(ini.Serialize())).Text, "x\r\ny");
}

TEST(AppSettings, DamagedValuesLoadAsTheirDefaults) {
    // Every value here is unreadable or out of range, except ColorMaxT=12, CheckSpeed with a dot,
    // and "Оверлей уставки 5=2", which read as written.
    const IniFile ini = IniFile::Parse(Utf8ToCp1251(
        "[Общие]\r\nТмах=жарко\r\nColorMaxT=12\r\nCheckSpeed=1.5\r\nПоследний бэкап=вчера\r\n"
        "[Конфигурация]\r\nСортировка отчета=7\r\nПауза включения модуля=70000\r\n"
        "Силосов в одном запросе ПИПа=-1\r\nCтрок в процедуре=2000000000\r\nПроцедура0=.result := 1;\r\n"
        "[Контроль уставок]\r\nРеле 1=1\r\nРеле 2=1\r\nРеле 3=1\r\nОверлей уставки 4=7\r\n"
        "Оверлей уставки 5=2\r\nРеле длительность=x\r\n"
        "[Состояние датчиков]\r\nСкачок=-1\r\nЗалипание опросов=1\r\n[Прогноз]\r\nДней для прогноза=500\r\n"
        "Горизонт прогноза=-3\r\n[Почта]\r\nПорт=70000\r\nШифрование=5\r\n"));
    const AppSettings s = Restored(ini);
    EXPECT_EQ(s.Series.MaxT, 30);
    EXPECT_EQ(s.Series.ColorMaxT, 12u);
    EXPECT_EQ(s.Print.MaxT, 12u);  // the print colour follows the screen colour just read
    EXPECT_EQ(s.Print.X, 8421504u);
    EXPECT_EQ(s.Series.CheckSpeed, 1.5);
    // An unreadable backup date gives 0.
    EXPECT_EQ(s.LastBackup, 0.0);
    EXPECT_EQ(s.Sort, ReportSort::BySilos);
    EXPECT_EQ(s.Timing.PauseModuleOn, 300);
    EXPECT_EQ(s.Timing.SilosPerArchiveRequest, 5);
    EXPECT_NE(s.ProcedureDamage, "");  // a count no procedure has is damage, not a default
    // Relays 1 and 2 read as off although the file sets them to 1, while relay 3 stays on.
    EXPECT_FALSE(s.Notify.Relay(1));
    EXPECT_FALSE(s.Notify.Relay(2));
    EXPECT_TRUE(s.Notify.Relay(3));
    EXPECT_TRUE(s.Notify.AnyRelay());
    // Level 7 for kind 4 is out of range and gives 0; level 2 for kind 5 is kept.
    EXPECT_EQ(s.Notify.Level(4), 0);
    EXPECT_EQ(s.Notify.Level(5), 2);
    EXPECT_EQ(s.Notify.RelayDuration, 1);
    EXPECT_EQ(s.Health.Jump, 5.0);
    EXPECT_EQ(s.Health.StuckPolls, 6);
    EXPECT_EQ(s.Forecast.Days, 14);  // Theil-Sen's pairs stay bounded
    EXPECT_EQ(s.Forecast.Horizon, 7.0);
    EXPECT_EQ(s.Mail.Port, 587);
    EXPECT_EQ(s.Mail.Security, MailSecurity::StartTls);
}

TEST(AppSettings, PlantCountsThatCannotBeARealPlantLoadAsTheDefaults) {
    struct Case {
        const char* keys;
        int units, silos, sensors;
    };
    // 256 x 72 x 1 is accepted as stored, and Units 0 is taken while the other counts keep their
    // defaults. Negative, too large or overflowing counts put the whole plant back to 12 x 12 x 6,
    // even where a single count was valid.
    const Case cases[] = {
        {"Блоков=256\r\nТУРов=72\r\nТД в ТУР=1\r\n", 256, 72, 1},
        {"Блоков=0\r\n", 0, 12, 6},
        {"Блоков=-3\r\n", 12, 12, 6},
        {"Блоков=100000\r\nТУРов=1000\r\nТД в ТУР=12\r\n", 12, 12, 6},
        {"Блоков=2000000000\r\n", 12, 12, 6},
    };
    for (const Case& c : cases) {
        const AppSettings s = Restored(IniFile::Parse(Utf8ToCp1251(std::string("[Конфигурация]\r\n") + c.keys)));
        EXPECT_EQ((std::vector<int>{s.Plant.Units, s.Plant.SilosPerUnit, s.Plant.SensorsPerSilos}),
                  (std::vector<int>{c.units, c.silos, c.sensors}))
            << c.keys;
    }
}

// Style keys are written only for positions up to the sensor count, with names counted from 0, and
// never past position 12.
TEST(AppSettings, LineStylesCoverTheSensorsOfASuspensionUpToThirteen) {
    AppSettings s = Unusual();
    s.Plant.SensorsPerSilos = 3;
    const std::string three = SavedText(s);
    EXPECT_NE(three.find("Тип точек линии 2="), std::string::npos);
    EXPECT_EQ(three.find("Толщина линии 3="), std::string::npos);

    s.Plant.SensorsPerSilos = 20;
    const std::string twenty = SavedText(s);
    EXPECT_NE(twenty.find("Толщина линии 12="), std::string::npos);
    EXPECT_EQ(twenty.find("Толщина линии 13="), std::string::npos);
    // Sensor 15 shares position 2, that is 15 - 13, with sensor 2.
    EXPECT_EQ(&s.LineStyleFor(15), &s.LineStyles[2]);

    // Positions beyond the count keep their defaults when read.
    const AppSettings back = Restored(IniFile::Parse(Utf8ToCp1251(three)));
    // Width 4 came from Unusual; position 3 was not written, so it keeps the default width 1.
    EXPECT_EQ(back.LineStyles[2].Width, 4);
    EXPECT_EQ(back.LineStyles[3].Width, 1);
}

TEST(AppSettings, PlantModelCarriesTheKeptValues) {
    // The air sensor fields 1, 2, 3 make BuildHardConfig create an air sensor object, and
    // PlantSettingsOf recovers all seven values.
    const PlantSettings p{2, 3, 4, 1800, 1, 2, 3};
    const auto config = BuildHardConfig(p);
    EXPECT_NE(config->AirSensorObj(), nullptr);
    const PlantSettings back = PlantSettingsOf(*config);
    EXPECT_EQ((std::vector<int>{back.Units, back.SilosPerUnit, back.SensorsPerSilos, back.Period, back.AirUnit,
                                back.AirSilos, back.AirSensor}),
              (std::vector<int>{2, 3, 4, 1800, 1, 2, 3}));
}

TEST(AppSettings, StoredPathsFromAWindowsWorkstationFallBackToTheProgramsFolder) {
    testutil::TempDir dir;
    // This file exists, so a stored path to it is kept.
    std::ofstream(dir.file("real.dxml")) << "x";
    AppSettings s;
    struct Case {
        std::string data, layout;
        std::string dataPath, layoutPath;
    };
    // Drive-letter paths fall back to the default names. A layout path with forward slashes keeps
    // only its file name in the program folder. A missing Unix data file falls back to baza.dxml,
    // but a missing layout path is kept as stored.
    const Case cases[] = {
        {"C:\\Элеватор\\baza2024.dxml", "D:\\conf\\SiloBins.xml", dir.file("baza.dxml"), dir.file("SiloBins.xml")},
        {dir.file("real.dxml"), "C:/x/Bins.xml", dir.file("real.dxml"), dir.file("Bins.xml")},
        {"", "", dir.file("baza.dxml"), dir.file("SiloBins.xml")},
        {"/nowhere/a.dxml", "/nowhere/b.xml", dir.file("baza.dxml"), "/nowhere/b.xml"},
    };
    for (const Case& c : cases) {
        s.DataFile = c.data;
        s.LayoutFile = c.layout;
        EXPECT_EQ(DataFilePath(s, dir.path()), c.dataPath) << c.data;
        EXPECT_EQ(LayoutFilePath(s, dir.path()), c.layoutPath) << c.layout;
    }
}

TEST(AppSettings, DescriptionNamesStoredKeysAndNoSecret) {
    AppSettings s = Unusual();
    IniFile ini;
    TUserList users;
    users.Load(ini);
    users.Add(TUser("Оператор", false, "секрет"));
    MainWindowProps window;
    WriteMainWindowProps(ini, window);
    SaveSettings(ini, s, users);
    // '.' is the decimal separator for the description, so values read 0.75 and 4.5 where the file
    // holds commas.
    const std::vector<std::string> lines = DescribeSettings(s, users, window, '.');
    for (const std::string& line : lines) {
        const size_t slash = line.find('/');
        const size_t eq = line.find('=');
        ASSERT_NE(slash, std::string::npos);
        ASSERT_NE(eq, std::string::npos);
        // Each line is "section/key=value"; the section and key must name a key SaveSettings or
        // WriteMainWindowProps actually wrote.
        EXPECT_TRUE(ini.HasKey(line.substr(0, slash), line.substr(slash + 1, eq - slash - 1))) << line;
        // No line may contain "Psw" or "argon", so the added user's password entry is left out.
        EXPECT_EQ(line.find("Psw"), std::string::npos);
        EXPECT_EQ(line.find("argon"), std::string::npos);
    }
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Общие/CheckSpeed=0.75"));
    // The described procedure line has no stored leading dot.
    EXPECT_TRUE(has("Конфигурация/Процедура1=  result := U1 * 0.5;"));
    EXPECT_TRUE(has("Пользователи/Name1=Оператор"));
    EXPECT_TRUE(has("TfmMain/Port.Param.BaudRate=19200"));
    EXPECT_TRUE(has("Состояние датчиков/Скачок=4.5"));
    EXPECT_TRUE(has("Прогноз/Дней для прогноза=21"));
    EXPECT_TRUE(has("Почта/Файл учетных данных=/etc/silotherm/mail.login"));
}
