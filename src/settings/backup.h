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

struct BackupResult {
    std::string Folder;
    // One message per failure, naming the folder or the file and the reason.
    std::vector<std::string> Failures;
    // Files that do not exist yet (no poll saved yet, a first start): there is
    // nothing of them to lose, so they do not fail the backup. One message each.
    std::vector<std::string> Skipped;
    bool Done() const { return Failures.empty(); }
};

// Creates the folder and copies the files into it under their own names.
// Each copy is written to a temporary file beside its target, checked to be
// as long as its source and only then renamed over a file of that name, so a
// copy that failed half way neither counts nor spoils an earlier backup of
// the same day. A file that does not exist yet is skipped, not failed: a
// fresh site has no data file until its first poll. A backup that would hold
// no file at all is a failure.
BackupResult CopyIntoBackup(const std::string& chosenFolder, TDateTime now, const std::vector<std::string>& files);

// "Сохранить" of the reminder: the settings file, the layout file and the data
// file copied; "Последний бэкап" is set to now (in memory) only when all three
// were copied whole, so that the reminder comes again after a failed backup.
BackupResult BackupConfiguration(AppSettings& settings, const std::string& chosenFolder,
                                 const std::string& programDir, TDateTime now);

}  // namespace silotherm
