// Where the program keeps its files.
//
// The program's folder holds the settings file "silotherm.INI" and everything
// the program keeps "beside itself" (the layout file, "baza.dxml", the logs,
// "nocom.log"). It is, in this order: the folder named by the --dir option;
// the folder of the executable when the program may write there (a portable
// copy keeps its settings with it); otherwise the user's configuration folder
// $XDG_CONFIG_HOME/silotherm (~/.config/silotherm when the variable is unset or
// not absolute). The GUI and silotherm-cli resolve it the same way.
#pragma once

#include <string>

namespace silotherm {

inline constexpr char kProgramName[] = "silotherm";
inline constexpr char kSettingsFileName[] = "silotherm.INI";
inline constexpr char kDefaultLayoutFileName[] = "SiloBins.xml";
inline constexpr char kDefaultDataFileName[] = "baza.dxml";

// $XDG_CONFIG_HOME, or $HOME/.config (no trailing slash).
std::string XdgConfigHome();

// The program's folder as an absolute path (no trailing slash), resolved once
// at start: a relative --dir is taken in the folder the program was started
// from. dirOption is the value of --dir ("" when absent). The configuration folder is created when it is chosen and
// missing (a failure shows later, when a file is written there).
std::string ResolveProgramDir(const std::string& dirOption);

std::string SettingsFilePath(const std::string& programDir);

// A path as stored in the settings file, turned into the one to use here. A
// path that exists is used as it is. A path written on a Windows workstation
// (a drive letter or backslashes) that does not exist here becomes its file
// name in the program's folder. A relative path is taken in the program's
// folder, not in the folder the program was started from. Anything else is
// returned unchanged (empty stays empty).
std::string ResolveStoredPath(const std::string& stored, const std::string& programDir);

}  // namespace silotherm
