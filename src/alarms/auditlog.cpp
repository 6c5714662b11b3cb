/*
 * Appends change records to the audit log and reads them back. Each record is one tab-separated
 * line that begins with its time. AuditLine formats an entry; AppendAudit joins all entries into
 * one buffer, appends it in one open and fsyncs it. ReadAuditLines returns the lines, and with
 * `since` keeps only those whose leading time, parsed by AuditLineTime, is not earlier.
 * AcknowledgementEntry turns an acknowledged alarm into an entry.
 */
#include "alarms/auditlog.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/fileio.h"
#include "settings/notifications.h"

namespace silotherm {

namespace {

// 19 characters, whose separators AuditLineTime checks by position. A change here must be matched
// there.
constexpr char kTimeFormat[] = "dd.mm.yyyy hh:nn:ss";

// Escaping keeps every record on one line with a fixed number of tabs. Old and New share one
// field, joined by " → ".
void AppendField(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
}

// Returns -1 for a non-digit or a string too short. At most 4 digits are read, so v cannot
// overflow.
int Digits(std::string_view s, size_t at, size_t count) {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

std::string AuditFilePath(const std::string& programDir) { return programDir + "/" + kAuditFileName; }

std::string AuditLine(const TAuditEntry& e) {
    std::string out = FormatDateTime(kTimeFormat, e.Time);
    out += '\t';
    AppendField(out, e.User);
    out += '\t';
    AppendField(out, e.What);
    out += '\t';
    AppendField(out, e.Old);
    out += " → ";
    AppendField(out, e.New);
    out += '\n';
    return out;
}

void AppendAudit(const std::string& path, const std::vector<TAuditEntry>& entries) {
    // An empty list opens nothing, so it never creates the log file.
    if (entries.empty()) return;
    std::string text;
    for (const TAuditEntry& e : entries) text += AuditLine(e);
    // O_APPEND puts each write at the current end of the file. 0644 applies only when the file is
    // created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw EFileError(SystemErrorMessage("Журнал изменений \"" + path + "\"", errno));
    size_t done = 0;
    int err = 0;
    // write may take part of the buffer, so the loop resumes at `done`. EINTR retries the same
    // write.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // fsync runs only after a complete write. The descriptor is closed before any error is thrown,
    // so nothing leaks.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err != 0) throw EFileError(SystemErrorMessage("Журнал изменений \"" + path + "\"", err));
}

std::optional<TDateTime> AuditLineTime(std::string_view line) {
    // dd.mm.yyyy hh:nn:ss
    if (line.size() < 19 || line[2] != '.' || line[5] != '.' || line[10] != ' ' || line[13] != ':' ||
        line[16] != ':')
        return std::nullopt;
    const int d = Digits(line, 0, 2), m = Digits(line, 3, 2), y = Digits(line, 6, 4);
    const int h = Digits(line, 11, 2), n = Digits(line, 14, 2), s = Digits(line, 17, 2);
    TDateTime t = 0;
    // Fields that are all digits can still fail, for example month 13 or hour 25, when
    // TryEncodeDateTime rejects them.
    if (d < 0 || m < 0 || y < 0 || h < 0 || n < 0 || s < 0 || !TryEncodeDateTime(y, m, d, h, n, s, 0, t))
        return std::nullopt;
    return t;
}

std::vector<std::string> ReadAuditLines(const std::string& path, std::optional<TDateTime> since) {
    std::vector<std::string> out;
    struct stat st;
    // A missing log reads as no lines. Every other stat failure throws.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return out;
        throw EFileError(SystemErrorMessage("Журнал изменений \"" + path + "\"", errno));
    }
    if (!S_ISREG(st.st_mode)) throw EFileError("Журнал изменений \"" + path + "\" - не обычный файл");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFileError(SystemErrorMessage("Журнал изменений \"" + path + "\"", errno));
    // A second before `since` rounds nothing away: times are whole seconds.
    const int64_t from = since ? DateTimeToUnix(*since) : 0;
    std::string line;
    while (std::getline(in, line)) {
        // Dropping a trailing '\r' lets lines written with CR LF parse by their time.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // With `since`, a line without a readable leading time is skipped. Without it, every line
        // is returned.
        if (since) {
            const std::optional<TDateTime> t = AuditLineTime(line);
            if (!t || DateTimeToUnix(*t) < from) continue;
        }
        out.push_back(std::move(line));
    }
    return out;
}

TAuditEntry AcknowledgementEntry(const TActiveAlarm& a) {
    TAuditEntry e;
    e.Time = a.AckTime;
    e.User = a.AckUser;
    // The sensor is shown 1-based: Key.Sensor 0 appears as "ТД 1".
    e.What = "Тревога " + std::to_string(a.Id) + ": " + a.SilosName + " ТД " + std::to_string(a.Key.Sensor + 1) +
             ", вид " + std::to_string(a.Key.Kind) + " (" + NotificationCaption(a.Key.Kind) + ")";
    e.Old = "не подтверждена";
    // A comment, when present, follows a colon in the New part.
    e.New = a.AckComment.empty() ? "подтверждена" : "подтверждена: " + a.AckComment;
    return e;
}

}  // namespace silotherm
