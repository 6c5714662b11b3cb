// The active alarms' file, "alarms.txt" in the program folder, so that an
// alarm nobody has acknowledged is still there after a restart (or after
// silotherm-cli poll, which runs and ends).
//
// UTF-8 text, one alarm per line after a header "silotherm-alarms 1 <next id>",
// fields separated by tabs; times as local Unix seconds, values with a decimal
// point; tab, line feed, carriage return and backslash inside a name or a
// comment written as \t \n \r \\. Saved through the atomic writer, so a crash
// leaves the old file or the new one whole.
//
// Threads: the alarms' owner thread (activealarms.h).
#pragma once

#include <string>
#include <vector>

#include "alarms/activealarms.h"

namespace silotherm {

inline constexpr char kAlarmsFileName[] = "alarms.txt";
// Years of cleared alarms stay far below this.
inline constexpr uint64_t kMaxAlarmsFileBytes = 16ull << 20;

std::string AlarmsFilePath(const std::string& programDir);

std::string SerializeAlarms(const TActiveAlarms& alarms);
// Throws EFileError (naming the line) for a text that is not such a file.
void ParseAlarms(std::string_view text, TActiveAlarms& alarms);

// A missing file gives no alarms. A damaged one is kept beside itself
// (damagedfile.h) and what could not be read reported in redLines; the
// model is then empty rather than half-read, and the kept copy is there to
// look into. Throws EFileError when the file cannot be read at all.
void LoadAlarmsFile(const std::string& path, TActiveAlarms& alarms, std::vector<std::string>& redLines);
// Throws EFileError.
void SaveAlarmsFile(const std::string& path, const TActiveAlarms& alarms);

}  // namespace silotherm
