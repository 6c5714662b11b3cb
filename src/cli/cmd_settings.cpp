#include <cstdio>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "settings/appsettings.h"
#include "settings/describe.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/programdir.h"
#include "settings/schedule.h"
#include "settings/users.h"

namespace silotherm::cli {

// settings [--dir D]: every setting in effect, one "section/key=value" line
// each, then the schedule entries ("Расписание/key=value", a tab, the display
// text). Users by name only, their control characters escaped. What is wrong
// with a damaged procedure goes to stderr.
int CmdSettings(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir"}, {});
    if (!opt.positional.empty()) throw UsageError("лишний аргумент " + opt.positional.front());
    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    const IniFile ini = IniFile::Load(SettingsFilePath(dir));

    AppSettings settings;
    TUserList users;
    RestoreSettings(ini, settings, users, dir);
    if (!settings.ProcedureDamage.empty()) std::fprintf(stderr, "%s\n", settings.ProcedureDamage.c_str());
    TSchedule schedule;
    schedule.Load(ini);

    for (const std::string& line : DescribeSettings(settings, users, ReadMainWindowProps(ini), '.'))
        std::printf("%s\n", line.c_str());
    const auto entries = schedule.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
        std::printf("%s/%s=%lld\t%s\n", kScheduleSection, ScheduleKey(i, entries[i].Kind).c_str(),
                    static_cast<long long>(entries[i].Value), ScheduleDisplayText(entries[i]).c_str());
    return kExitOk;
}

}  // namespace silotherm::cli
