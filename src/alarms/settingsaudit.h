// What the audit log records of the settings: a snapshot of everything an
// operator can change that the audit covers (set-points, colours, the
// procedure's lines, the plant's counts and the rest of the settings file's
// sections, the users, the schedule, each sensor's calibration), and the
// lines for the keys that differ between two snapshots.
//
// The window takes a snapshot after the restore and compares after every
// action it runs (and at its save step), so that every dialog is covered
// without each one knowing of the audit.
//
// Threads: the owner of the settings (the main thread).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "alarms/auditlog.h"

namespace silotherm {

struct AppSettings;
class TUserList;
class ScheduleRunner;
class THardConfig;

// what → value, in the order of the keys. A key whose name ends in
// kSecretSuffix is compared but its values never written.
using TAuditSnapshot = std::map<std::string, std::string>;
inline constexpr char kSecretSuffix[] = "/пароль";

// The settings sections as "<section>/<key>" (without the keys the program
// keeps itself: the data and layout files in force, the last backup, the
// history's order), the users as
// "Пользователи/<name>" (administrator or user) and "Пользователи/<name>/пароль",
// the schedule as "Расписание/<key>", each sensor's calibration as
// "Калибровка/<silo> ТД <n>" ("Tk=... Mult=... Off=..." and whether in use).
// Any of the sources may be absent.
TAuditSnapshot SettingsSnapshot(const AppSettings& settings, const TUserList* users, const ScheduleRunner* schedule,
                                const THardConfig* plant);

// A line per key added, removed or changed: old → new ("нет" for a key that
// was not there; a secret as "задан" → "изменён"). A sensor's calibration
// only when it changed: sensors that come or go with the plant's counts, or
// with a silo's new name, are not written one by one.
std::vector<TAuditEntry> SettingsChanges(const TAuditSnapshot& before, const TAuditSnapshot& after, TDateTime time,
                                         const std::string& user);

}  // namespace silotherm
