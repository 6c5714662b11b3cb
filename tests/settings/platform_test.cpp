// The program's folder, command line, autorun, backup and notification rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/logfile.h"
#include "settings/appsettings.h"
#include "settings/autorun.h"
#include "settings/backup.h"
#include "settings/commandline.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/notifications.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// Sets an environment variable for one test.
class ScopedEnv {
public:
    // Remembers any earlier value before overwriting it, so the destructor can put it back; when
    // the variable was unset, old_ stays empty.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the remembered value, or unsets the variable when there was none, so later tests
    // see the environment as it was. Nested instances undo in reverse order of construction.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the caller's pointer is kept. The tests pass string literals, which outlive the object.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// Switch names match in any letter case but otherwise exactly, so "no-com", "-debug" and
// "autosave2" set nothing. The word after "--dir" is the folder, not a switch. The program path
// itself is compared too: a lone "debug" sets Debug, while "/opt/debug" does not.
TEST(ProgramArgs, SwitchesInAnyCaseAndTheFolderOption) {
    struct Case {
        std::vector<std::string> args;
        bool debug, autosave, nocom;
        const char* dir;
    };
    const Case cases[] = {
        {{"/usr/bin/silotherm"}, false, false, false, ""},
        {{"silotherm", "DEBUG", "AutoSave", "No_Com"}, true, true, true, ""},
        {{"silotherm", "no-com", "-debug", "autosave2"}, false, false, false, ""},
        {{"silotherm", "--dir", "debug"}, false, false, false, "debug"},  // a folder named so is no switch
        {{"silotherm", "--dir=/srv/e", "debug"}, true, false, false, "/srv/e"},
        {{"/opt/debug"}, false, false, false, ""},
        {{"debug"}, true, false, false, ""},  // the program path is compared too
    };
    for (const Case& c : cases) {
        const ProgramArgs a = ParseProgramArgs(c.args);
        // Comparing the three flags as one vector shows all of them in one failure. The case's
        // last argument labels it.
        EXPECT_EQ((std::vector<bool>{a.Modes.Debug, a.Modes.AutoSave, a.Modes.NoCom}),
                  (std::vector<bool>{c.debug, c.autosave, c.nocom}))
            << c.args.back();
        EXPECT_EQ(a.Dir, c.dir);
    }
}

TEST(ProgramDir, OptionThenExecutableFolderThenConfigurationFolder) {
    // A trailing slash on the option is dropped.
    EXPECT_EQ(ResolveProgramDir("/srv/elevator/"), "/srv/elevator");
    EXPECT_EQ(SettingsFilePath("/srv/elevator"), "/srv/elevator/silotherm.INI");
    // Which branch runs depends on whether this machine lets the test write to the executable's
    // folder. Only when it does not, resolution falls back to XDG_CONFIG_HOME/silotherm and
    // creates that folder.
    if (::access(ExecutableDir().c_str(), W_OK) == 0) {
        EXPECT_EQ(ResolveProgramDir(""), ExecutableDir());
    } else {
        testutil::TempDir home;
        ScopedEnv xdg("XDG_CONFIG_HOME", home.file("cfg"));
        EXPECT_EQ(ResolveProgramDir(""), home.file("cfg/silotherm"));
        EXPECT_TRUE(std::filesystem::is_directory(home.file("cfg/silotherm")));
    }
    testutil::TempDir home;
    {
        // A relative XDG_CONFIG_HOME is ignored, and HOME/.config is used in its place.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/is/ignored");
        ScopedEnv h("HOME", home.path());
        EXPECT_EQ(XdgConfigHome(), home.file(".config"));
    }
    // A trailing slash on XDG_CONFIG_HOME is dropped as well.
    ScopedEnv xdg("XDG_CONFIG_HOME", home.file("x/"));
    EXPECT_EQ(XdgConfigHome(), home.file("x"));
}

// A relative --dir is taken in the folder the program was started from, once:
// the files the settings name beside the program are then found there, not
// in a folder of the same name inside it.
TEST(ProgramDir, ARelativeFolderIsResolvedOnce) {
    testutil::TempDir dir;
    const std::string started = std::filesystem::current_path().string();
    // The working folder is process-wide, so the start folder is saved above and restored after
    // the loop for the tests that follow.
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories("elevator/sub");
    std::ofstream("elevator/SiloBins.xml") << "layout";
    std::ofstream("elevator/baza.dxml") << "data";
    // These are four spellings of one folder: plain, with a trailing slash, with "./", and through
    // a ".." step. Each must become one absolute path with no trailing slash.
    for (const char* option : {"elevator", "elevator/", "./elevator", "elevator/sub/.."}) {
        const std::string programDir = ResolveProgramDir(option);
        EXPECT_EQ(programDir.front(), '/') << option;
        EXPECT_NE(programDir.back(), '/') << option;
        AppSettings s;
        TUserList users;
        // An empty IniFile leaves the layout and data names at their defaults. These must then be
        // found directly in programDir, not in a nested folder of the same name.
        RestoreSettings(IniFile(), s, users, programDir);
        const std::string layout = LayoutFilePath(s, programDir);
        const std::string data = DataFilePath(s, programDir);
        EXPECT_EQ(testutil::ReadFile(layout), "layout") << option << ": " << layout;
        EXPECT_EQ(testutil::ReadFile(data), "data") << option << ": " << data;
        EXPECT_EQ(SettingsFilePath(programDir).front(), '/') << option;
    }
    std::filesystem::current_path(started);
}

TEST(ProgramDir, StoredPaths) {
    testutil::TempDir dir;
    std::ofstream(dir.file("here.xml")) << "x";
    // Joined by a backslash, this path names no file on this system. Only its last part is kept
    // and looked up under /prog.
    const std::string windowsHere = dir.path() + "\\here.xml";  // a backslash joined it: not a file here
    struct Case {
        std::string stored, expected;
    };
    // Windows paths with a drive, a drive-relative prefix or a UNC share keep only their file name
    // under /prog. A POSIX absolute path is kept even when missing. Relative paths go under /prog.
    // A Windows path ending in a backslash has no file name and is returned as given. Empty stays
    // empty.
    const Case cases[] = {
        {"", ""},
        {dir.file("here.xml"), dir.file("here.xml")},
        {"C:\\Program Files\\Tavrox\\SiloBins.xml", "/prog/SiloBins.xml"},
        {"c:baza.dxml", "/prog/baza.dxml"},
        {"\\\\server\\share\\baza.dxml", "/prog/baza.dxml"},
        {"/srv/missing/baza.dxml", "/srv/missing/baza.dxml"},
        {"C:\\folder\\", "C:\\folder\\"},
        {windowsHere, "/prog/here.xml"},
        {"baza.dxml", "/prog/baza.dxml"},
        {"data/baza.dxml", "/prog/data/baza.dxml"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveStoredPath(c.stored, "/prog"), c.expected) << c.stored;
}

// Month boundaries fall between 30.4 and 30.5 days and between 60 and 60.9 days. The reminder is
// due from 2 whole months. The difference counts by its size, so a clock set 61 days back also
// gives 2 and makes it due.
TEST(Backup, ReminderAfterTwoWholeMonths) {
    const TDateTime last = EncodeDate(2024, 1, 10);
    struct Case {
        double days;
        int months;
        bool due;
    };
    const Case cases[] = {{0, 0, false},   {30.4, 0, false}, {30.5, 1, false}, {60, 1, false},
                          {60.9, 2, true}, {61, 2, true},    {-61, 2, true},   {400, 13, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(WholeMonthsSince(last, last + c.days), c.months) << c.days;
        EXPECT_EQ(BackupReminderDue(last, last + c.days), c.due) << c.days;
    }
    // A LastBackup of 0 means no backup yet, and the reminder is due.
    EXPECT_TRUE(BackupReminderDue(0, EncodeDate(2024, 1, 10)));  // never backed up
}

// A site that has not polled yet has no data file: the settings and the
// layout are backed up, the missing file is named, and the backup counts.
TEST(Backup, AFileNotCreatedYetIsSkippedNotFailed) {
    testutil::TempDir dir;
    const std::string prog = dir.file("prog");
    std::filesystem::create_directories(prog);
    std::ofstream(prog + "/silotherm.INI") << "ini";
    std::ofstream(prog + "/SiloBins.xml") << "layout";
    AppSettings s;
    const TDateTime now = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    // With default settings the data file is baza.dxml in prog, which is absent here. It is listed
    // in Skipped while the other two files are copied.
    const BackupResult result = BackupConfiguration(s, dir.file("backups"), prog, now);
    // A skipped file does not make the backup fail.
    EXPECT_TRUE(result.Done());
    ASSERT_EQ(result.Skipped.size(), 1u);
    EXPECT_NE(result.Skipped[0].find("baza.dxml"), std::string::npos) << result.Skipped[0];
    EXPECT_EQ(testutil::ReadFile(result.Folder + "/SiloBins.xml"), "layout");
    // The time is recorded because the backup counts.
    EXPECT_EQ(s.LastBackup, now);
}

TEST(Backup, CopiesTheThreeFilesAndRecordsTheTime) {
    testutil::TempDir dir;
    const std::string prog = dir.file("prog");
    std::filesystem::create_directories(prog);
    std::ofstream(prog + "/silotherm.INI") << "ini";
    std::ofstream(prog + "/SiloBins.xml") << "layout";
    std::ofstream(dir.file("data.dxml")) << "data";
    AppSettings s;
    s.DataFile = dir.file("data.dxml");
    // An empty LayoutFile means the default SiloBins.xml in prog.
    s.LayoutFile = "";  // the default beside the program
    const TDateTime now = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    const std::string target = dir.file("backups");
    // A folder for the same day already holds an older data.dxml. The backup reuses the folder,
    // named after the day as dd.mm.yyyy, and replaces the file.
    std::filesystem::create_directories(target + "/Tavrix_grain backup 01.07.2024");
    std::ofstream(target + "/Tavrix_grain backup 01.07.2024/data.dxml") << "old";

    const BackupResult result = BackupConfiguration(s, target, prog, now);
    EXPECT_EQ(result.Folder, target + "/Tavrix_grain backup 01.07.2024");
    EXPECT_TRUE(result.Done());
    const std::string folder = target + "/Tavrix_grain backup 01.07.2024/";
    EXPECT_EQ(testutil::ReadFile(folder + "silotherm.INI"), "ini");
    EXPECT_EQ(testutil::ReadFile(folder + "SiloBins.xml"), "layout");
    EXPECT_EQ(testutil::ReadFile(folder + "data.dxml"), "data");  // overwritten
    EXPECT_EQ(s.LastBackup, now);
}

// A backup that did not copy every file whole says which file and why, and
// the reminder stays due; an earlier copy of a file that failed stays whole.
TEST(Backup, AFailedBackupSaysSoAndDoesNotCount) {
    namespace fs = std::filesystem;
    const TDateTime now = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    struct Case {
        const char* what;
        // Spoils the program's folder (prog), the settings or the target.
        std::function<void(const std::string& prog, AppSettings& s, const std::string& target)> spoil;
        // This is a fragment the single failure message must contain.
        const char* named;  // in the one failure
    };
    const std::string day = "/Tavrix_grain backup 01.07.2024";
    const Case cases[] = {
        {"the folder cannot be made",
         [](const std::string&, AppSettings&, const std::string& target) {
             // Turning target into a plain file makes creating the day folder fail.
             fs::remove_all(target);
             std::ofstream(target) << "a file";
         },
         "Tavrix_grain backup 01.07.2024"},
        {"no file at all yet",
         [](const std::string& prog, AppSettings&, const std::string&) {
             // With none of the three files present, the backup fails instead of skipping. The
             // message must contain the phrase given here.
             for (const char* name : {"/baza.dxml", "/SiloBins.xml", "/silotherm.INI"}) fs::remove(prog + name);
         },
         "нет ни одного файла"},
        {"the layout is a folder",
         [](const std::string& prog, AppSettings& s, const std::string&) {
             fs::create_directory(prog + "/layouts");
             // The layout setting names a folder, which cannot be copied as a file.
             s.LayoutFile = prog + "/layouts";
         },
         "layouts"},
        // A file whose length is not what it said when opened (here one of
        // /proc, which says 0): the copy is not whole.
        {"the file is not copied whole",
         [](const std::string&, AppSettings& s, const std::string&) { s.LayoutFile = "/proc/self/status"; },
         "status"},
        {"the copy cannot replace what is there",
         [day](const std::string&, AppSettings&, const std::string& target) {
             // A non-empty folder sits where the settings copy goes, so the copy cannot replace
             // it.
             fs::create_directories(target + day + "/silotherm.INI/inside");
         },
         "silotherm.INI"},
    };
    for (const Case& c : cases) {
        testutil::TempDir dir;
        const std::string prog = dir.file("prog");
        fs::create_directories(prog);
        std::ofstream(prog + "/silotherm.INI") << "ini";
        std::ofstream(prog + "/SiloBins.xml") << "layout";
        std::ofstream(prog + "/baza.dxml") << "data";
        const std::string target = dir.file("backups");
        fs::create_directories(target + day);
        // This file has the name a copy of /proc/self/status would get. It must stay whole after
        // that copy fails.
        std::ofstream(target + day + "/status") << "an earlier copy";
        AppSettings s;
        const TDateTime last = EncodeDate(2024, 1, 10);
        s.LastBackup = last;
        // Each case spoils one thing in a fresh folder, so the cases do not affect each other.
        c.spoil(prog, s, target);

        const BackupResult result = BackupConfiguration(s, target, prog, now);
        EXPECT_FALSE(result.Done()) << c.what;
        ASSERT_EQ(result.Failures.size(), 1u) << c.what;
        // Every failure begins with the same fixed prefix, checked as a prefix through rfind at
        // position 0.
        EXPECT_EQ(result.Failures[0].rfind("Бэкап конфигурации не сделан: ", 0), 0u) << result.Failures[0];
        EXPECT_NE(result.Failures[0].find(c.named), std::string::npos) << c.what << ": " << result.Failures[0];
        // A failed backup leaves LastBackup at its earlier value, so the reminder for a January
        // backup is still due in July.
        EXPECT_EQ(s.LastBackup, last) << c.what;
        EXPECT_TRUE(BackupReminderDue(s.LastBackup, now)) << c.what;
        // The day folder is absent only in the first case. Where it exists, no file with a .tmp
        // extension may be left behind.
        if (fs::is_directory(target + day)) {
            EXPECT_EQ(testutil::ReadFile(target + day + "/status"), "an earlier copy") << c.what;
            for (const auto& e : fs::directory_iterator(target + day))
                EXPECT_NE(e.path().extension(), ".tmp") << c.what << ": " << e.path();
        }
    }
}

TEST(Autorun, EntryInTheAutostartFolderIsTheCheck) {
    testutil::TempDir home;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.path());
    // The entry lives in the autostart folder under XDG_CONFIG_HOME.
    EXPECT_EQ(AutorunEntryPath(), home.file("autostart/Tavrox_grain.desktop"));
    EXPECT_FALSE(AutorunRegistered());
    // The first toggle registers and returns true.
    EXPECT_TRUE(ToggleAutorun("/opt/Элеватор $1/silotherm", {"--dir", "/srv/a \"b\"", "50%"}));
    const std::string entry = testutil::ReadFile(AutorunEntryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("Name=Tavrox_grain\n"), std::string::npos);
    // Each Exec argument is double-quoted. A "$" or an inner quote gets a doubled backslash, and
    // "%" is doubled to "%%".
    EXPECT_NE(entry.find("Exec=\"/opt/Элеватор \\\\$1/silotherm\" \"--dir\" \"/srv/a \\\\\"b\\\\\"\" \"50%%\"\n"),
              std::string::npos)
        << entry;
    // Toggling again removes the entry and returns false, whatever arguments are passed.
    EXPECT_FALSE(ToggleAutorun("/x", {}));
    EXPECT_FALSE(AutorunRegistered());
    // Unregistering when nothing is registered does not throw.
    EXPECT_NO_THROW(UnregisterAutorun());
}

TEST(Notifications, KindsRelaysAndIndicatorStates) {
    // Kinds are numbered from 1, and kind 10 has no caption.
    EXPECT_EQ(NotificationCaption(1), "Нет ответа от коммутатора КР5");
    EXPECT_EQ(NotificationCaption(3), "Превышена уставка \"Максимально допустимая температура\"");
    EXPECT_EQ(NotificationCaption(9), "Состояние \"КЗ\"");
    EXPECT_EQ(NotificationCaption(10), "");

    NotificationSettings n;
    std::array<bool, kNotificationKindCount> occurred{};
    // The result is the worst state among kinds that both occurred and are set to be watched.
    // Occurred kinds that are not watched leave it green.
    EXPECT_EQ(FinishedPollState(n, occurred), indicator::kNormal);  // nothing watched: green
    occurred[notify::kCheckT1 - 1] = occurred[notify::kBreak - 1] = true;
    EXPECT_EQ(FinishedPollState(n, occurred), indicator::kNormal);
    n.Kinds[notify::kCheckT1 - 1] = {true, indicator::kWarning, false};
    EXPECT_EQ(FinishedPollState(n, occurred), indicator::kWarning);
    n.Kinds[notify::kBreak - 1] = {true, indicator::kError, false};
    EXPECT_EQ(FinishedPollState(n, occurred), indicator::kError);

    // Relay flags set on kinds 1 and 2 are ignored by Relay and AnyRelay. The flag on the kShort
    // kind does count.
    n.Kinds[0].Relay = n.Kinds[1].Relay = true;  // as a hand-edited file could say
    EXPECT_FALSE(n.Relay(1));
    EXPECT_FALSE(n.AnyRelay());
    n.Kinds[notify::kShort - 1].Relay = true;
    EXPECT_TRUE(n.AnyRelay());

    // States 3 and 4 have neither an icon nor a text.
    const char* icons[] = {"OVER_GREEN_STATE", "OVER_YELLOW_STATE", "OVER_RED_STATE", "", ""};
    const char* texts[] = {"OK", "Warning", "Error", "", ""};
    for (int state = 0; state <= 4; ++state) {
        EXPECT_STREQ(IndicatorIconName(state), icons[state]);
        EXPECT_STREQ(IndicatorDescription(state), texts[state]);
    }
}

TEST(MainWindowProps, PortAndWindowKeys) {
    IniFile ini;
    // An empty file gives the main window's port defaults.
    EXPECT_EQ(ReadMainWindowProps(ini).PortParams, TPortParametrs::MainWindowDefaults());
    MainWindowProps p;
    p.PortNumber = 101;
    p.PortParams.BaudRate = 115200;
    p.PortParams.Parity = 2;
    // This XON byte lies above 127 and must survive writing and reading back.
    p.PortParams.XonChar = static_cast<char>(0xF1);
    p.Is485 = p.Echo = true;
    p.ShowErrors = false;
    p.DetailWidth = 300;
    WriteMainWindowProps(ini, p);
    WriteSiloPickerChoice(ini, {3, 7});
    ini.WriteInteger("TfmMain", "Left", 40);  // the window's own placement, kept by the GUI
    // Serializing and parsing again checks what a saved file would give.
    const IniFile back = IniFile::Parse(ini.Serialize());
    const MainWindowProps q = ReadMainWindowProps(back);
    EXPECT_EQ(q.PortNumber, 101);
    EXPECT_EQ(q.PortParams, p.PortParams);
    EXPECT_TRUE(q.Is485 && q.Echo);
    EXPECT_FALSE(q.ShowErrors);
    EXPECT_EQ(q.DetailWidth, 300);
    EXPECT_EQ(ReadSiloPickerChoice(back).TUR, 7);
    // WriteMainWindowProps also stores Version=1.
    EXPECT_EQ(back.ReadInteger("TfmMain", "Version", 0), 1);

    // These values are out of range. The port number falls to 0, ByteSize to 8 and the detail
    // width to 120. A missing picker choice reads as -1.
    const IniFile odd = IniFile::Parse("[TfmMain]\nPort.Number=300\nPort.Param.ByteSize=-1\ngbDetal.Width=20\n");
    const MainWindowProps r = ReadMainWindowProps(odd);
    EXPECT_EQ(r.PortNumber, 0);
    EXPECT_EQ(r.PortParams.ByteSize, 8);
    EXPECT_EQ(r.DetailWidth, 120);
    EXPECT_EQ(ReadSiloPickerChoice(odd).MB, -1);
}
