/*
 * Reads the alarm section of the settings file into TAlarmSettings and decides whether a user may
 * acknowledge alarms. Out-of-range numbers keep the defaults of TActiveAlarms::Options.
 */
#include "alarms/alarmsettings.h"

#include <algorithm>

#include "settings/inifile.h"
#include "settings/users.h"

namespace silotherm {

TAlarmSettings ReadAlarmSettings(const IniFile& ini) {
    TAlarmSettings s;
    const double step = ini.ReadFloat(kAlarmsSection, "Шаг повторной тревоги", s.Model.ReraiseStep);
    // A value outside 0..1000, for example -1, leaves the default 2.0.
    if (step >= 0 && step <= 1000) s.Model.ReraiseStep = step;
    const int polls = ini.ReadInteger(kAlarmsSection, "Опросов до снятия", s.Model.ClearAfterPolls);
    if (polls >= 1 && polls <= 1000) s.Model.ClearAfterPolls = polls;
    const std::string names = ini.ReadString(kAlarmsSection, "Подтверждают", "");
    size_t start = 0;
    // The `<=` lets the piece after the last ';' be read. For "a; b;" this gives "a", "b" and an
    // empty piece that is dropped. start then passes size and the loop ends.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) s.Acknowledgers.push_back(std::move(name));
        start = end + 1;
    }
    return s;
}

bool MayAcknowledgeAlarms(const TUser& user, const TAlarmSettings& settings) {
    // Names are compared exactly, with case and inner spaces as stored.
    return user.Administrator() ||
           std::find(settings.Acknowledgers.begin(), settings.Acknowledgers.end(), user.Name()) !=
               settings.Acknowledgers.end();
}

}  // namespace silotherm
