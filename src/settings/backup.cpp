#include "backup.h"

#include <cmath>
#include <filesystem>

#include "appsettings.h"
#include "programdir.h"

namespace silotherm {

int WholeMonthsSince(TDateTime last, TDateTime now) {
    const double months = std::trunc(std::fabs(now - last) / 30.4375);
    return months > 1e9 ? 1000000000 : static_cast<int>(months);
}

bool BackupReminderDue(TDateTime last, TDateTime now) { return WholeMonthsSince(last, now) >= 2; }

std::string BackupFolder(const std::string& chosenFolder, TDateTime now) {
    return chosenFolder + "/Tavrix_grain backup " + FormatDateTime(ProgramNotation().shortDateFormat, now);
}

std::string CopyIntoBackup(const std::string& chosenFolder, TDateTime now, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    const std::string folder = BackupFolder(chosenFolder, now);
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& f : files) {
        if (f.empty()) continue;
        fs::copy_file(f, fs::path(folder) / fs::path(f).filename(), fs::copy_options::overwrite_existing, ec);
    }
    return folder;
}

std::string BackupConfiguration(AppSettings& settings, const std::string& chosenFolder,
                                const std::string& programDir, TDateTime now) {
    const std::string folder =
        CopyIntoBackup(chosenFolder, now,
                       {SettingsFilePath(programDir), LayoutFilePath(settings, programDir),
                        DataFilePath(settings, programDir)});
    settings.LastBackup = now;
    return folder;
}

}  // namespace silotherm
