// The audit log, "audit.log" in the program folder: who changed what and
// when - set-points, colours, calibration, the procedure's text, the plant's
// counts, users, the schedule - and who acknowledged which alarm.
//
// One UTF-8 line per change: "dd.mm.yyyy hh:nn:ss<TAB>user<TAB>what<TAB>old → new".
// A tab, line break or backslash inside a field is written as \t, \n, \r, \\,
// so that no value can forge a line. Lines are appended with O_APPEND in one
// write and flushed to the disk (fsync) before AppendAudit returns: a log that
// is rewritten whole at each change would cost more every year.
//
// Threads: any; each append is one write() of whole lines, which O_APPEND
// keeps from interleaving with another program's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alarms/activealarms.h"
#include "common/datetime.h"

namespace silotherm {

inline constexpr char kAuditFileName[] = "audit.log";
std::string AuditFilePath(const std::string& programDir);

struct TAuditEntry {
    TDateTime Time = 0;
    std::string User;
    std::string What;
    std::string Old;
    std::string New;
};

// The line, with its line feed.
std::string AuditLine(const TAuditEntry& entry);

// Appends the lines in one write and flushes them. Throws EFileError naming
// the file.
void AppendAudit(const std::string& path, const std::vector<TAuditEntry>& entries);

// The time a line starts with; none for a line that does not.
std::optional<TDateTime> AuditLineTime(std::string_view line);

// The lines of the file (without line feeds) whose time is at or after
// `since` (all without it); a line without a time is kept when all are.
// A missing file has none. Throws EFileError when the file cannot be read.
std::vector<std::string> ReadAuditLines(const std::string& path, std::optional<TDateTime> since = std::nullopt);

// An acknowledgement's line: what = "Тревога <id>: <silo> ТД <n>, вид <k>
// (<caption>)", old → new = "не подтверждена → подтверждена[: <comment>]".
TAuditEntry AcknowledgementEntry(const TActiveAlarm& alarm);

}  // namespace silotherm
