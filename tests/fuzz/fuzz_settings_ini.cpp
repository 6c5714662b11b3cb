// Arbitrary bytes as the settings file: everything the program reads from it
// (settings, users, schedule, window properties) must load without a fault,
// and a key written into whatever was read must read back after a save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/appsettings.h"
#include "settings/describe.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/schedule.h"
#include "settings/users.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm;
    IniFile ini = IniFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));

    AppSettings settings;
    TUserList users;
    RestoreSettings(ini, settings, users, "/prog");
    const MainWindowProps window = ReadMainWindowProps(ini);
    ReadSiloPickerChoice(ini);
    TSchedule schedule;
    schedule.Load(ini);
    for (const ScheduleEntry& e : schedule.Entries()) ScheduleDisplayText(e);
    schedule.Pass(1709647200);
    DescribeSettings(settings, users, window, '.');
    if (users.Count() == 0) std::abort();  // there is always somebody to log in

    // Writing keeps the file readable; only the users' section is left out,
    // since saving it hashes passwords (slow by design).
    WriteGeneral(ini, settings);
    WriteConfiguration(ini, settings);
    WriteNotifications(ini, settings);
    schedule.Store(ini);
    ini.WriteString("fuzz", "k", "value 42");
    const IniFile back = IniFile::Parse(ini.Serialize());
    if (back.ReadString("fuzz", "k", "") != "value 42") std::abort();
    if (back.ReadInteger(kConfigSection, "Блоков", -1) != settings.Plant.Units) std::abort();
    return 0;
}
