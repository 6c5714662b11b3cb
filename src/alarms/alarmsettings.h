// The settings of the active alarms, section "Тревоги" of the settings file,
// and who may acknowledge an alarm.
//
//   "Шаг повторной тревоги"  °C further into the alarm than at its
//                            acknowledgement that raise it again (default 2)
//   "Опросов до снятия"      polls in a row with a normal value that clear
//                            an alarm (default 2, 1..1000)
//   "Подтверждают"           the ordinary users who may acknowledge alarms,
//                            names separated by ";" (administrators always may)
//
// Read where the alarms are kept (the window, silotherm-cli); no dialog edits
// them yet, and the window writes the file back with them untouched.
#pragma once

#include <string>
#include <vector>

#include "alarms/activealarms.h"

namespace silotherm {

class IniFile;
class TUser;

inline constexpr char kAlarmsSection[] = "Тревоги";

struct TAlarmSettings {
    TActiveAlarms::Options Model;
    std::vector<std::string> Acknowledgers;
};

TAlarmSettings ReadAlarmSettings(const IniFile& ini);

// Administrators, and the users named under "Подтверждают".
bool MayAcknowledgeAlarms(const TUser& user, const TAlarmSettings& settings);

inline constexpr char kNoAckRightMessage[] = "У пользователя нет права подтверждать тревоги";

}  // namespace silotherm
