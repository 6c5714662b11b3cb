// "Программа в автозагрузке": the program started at the user's log-on, as an
// XDG autostart entry "Tavrox_grain.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart). The action is checked exactly while the entry exists.
#pragma once

#include <string>
#include <vector>

namespace silotherm {

inline constexpr char kAutorunName[] = "Tavrox_grain";

std::string AutorunEntryPath();
bool AutorunRegistered();
// Writes the entry that starts the program with the arguments (for example
// --dir D, so the log-on start uses the same folder). Throws EFileError.
void RegisterAutorun(const std::string& programPath, const std::vector<std::string>& args);
// Removes the entry; nothing when there is none. Throws EFileError.
void UnregisterAutorun();
// The action: removes the entry when it exists, writes it otherwise; returns
// whether it exists afterwards (the new check).
bool ToggleAutorun(const std::string& programPath, const std::vector<std::string>& args);

// The Exec value: each word quoted as desktop entries require.
std::string AutorunExecLine(const std::string& programPath, const std::vector<std::string>& args);

}  // namespace silotherm
