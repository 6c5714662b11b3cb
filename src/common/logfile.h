// Dated log files beside the program ("debug", "Error", "speed") and the alarm
// log "overlay.log".
#pragma once

#include <string>
#include <string_view>

namespace silotherm {

inline constexpr long kLogRotateBytes = 1024000;
inline constexpr size_t kAlarmLogMaxLines = 1000;

// The folder of the running executable (no trailing slash).
std::string ExecutableDir();

// Where the logs go; the executable's folder unless redirected (empty resets).
void SetLogDir(std::string dir);
std::string LogDir();

// Appends "ddddd hh:mm:ss.zzz : <text>" CR LF to <name>.log. Above 1024000
// bytes the file first becomes <name>0.log. Throws EFileError when the file
// cannot be written, also when another writer holds it: it never waits.
void WriteLog(std::string_view name, std::string_view text);

// Appends "<date> <time>: <text>" to overlay.log; a log of more than 1000 lines
// first moves whole to overlay.old.log. Throws EFileError on failure.
void WriteAlarmLog(std::string_view text);

}  // namespace silotherm
