// The configuration backup and its reminder.
#pragma once

#include <string>
#include <vector>

#include "common/datetime.h"

namespace silotherm {

struct AppSettings;

// |now - last| in days / 30.4375, truncated.
int WholeMonthsSince(TDateTime last, TDateTime now);
// Two whole months or more (from about 61 days; always on a first start).
bool BackupReminderDue(TDateTime last, TDateTime now);

// <chosen>/Tavrix_grain backup <date in the short-date format>
std::string BackupFolder(const std::string& chosenFolder, TDateTime now);

// Creates the folder and copies the files into it under their own names,
// overwriting; failures are ignored (as the operator expects of a reminder
// that must never stop the program). Returns the folder.
std::string CopyIntoBackup(const std::string& chosenFolder, TDateTime now, const std::vector<std::string>& files);

// "Сохранить" of the reminder: the settings file, the layout file and the data
// file copied, then "Последний бэкап" set to now (in memory). Returns the folder.
std::string BackupConfiguration(AppSettings& settings, const std::string& chosenFolder,
                                const std::string& programDir, TDateTime now);

}  // namespace silotherm
