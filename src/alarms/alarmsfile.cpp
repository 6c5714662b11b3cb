/*
 * Writes the active and cleared alarms as tab-separated text and reads them back. SerializeAlarms
 * puts a header carrying the next id before one line per alarm from Alarms(true). ParseAlarms
 * checks the header and every line, and only then replaces the model through Restore.
 * LoadAlarmsFile treats a missing file as no alarms. On a damaged file it empties the model while
 * keeping the id sequence from the header, and reports the damage.
 */
#include "alarms/alarmsfile.h"

#include <cerrno>
#include <charconv>
#include <sys/stat.h>

#include "common/errors.h"
#include "common/fileio.h"
#include "plant/damagedfile.h"

namespace silotherm {

namespace {

// The trailing space is part of the header; the next id follows it directly.
constexpr char kHeader[] = "silotherm-alarms 1 ";
// 23 data fields, each followed by a tab, then "end". A line cut short therefore splits into fewer
// fields, or its last field is not "end".
constexpr size_t kFields = 24;

void AppendEscaped(std::string& out, std::string_view s) {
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

// A backslash at the very end, or followed by any character other than t, n, r or a backslash,
// makes the field unreadable, and with it the whole line.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return false;
        }
    }
    return true;
}

// to_chars without a precision writes the shortest form that reads back to the same double, so
// values round-trip through ReadDouble.
void AppendNumber(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendInt(std::string& out, int64_t v) { out += std::to_string(v); }

// The whole field must be consumed. " 12", "12x" and "" are all rejected, because from_chars skips
// no spaces.
bool ReadInt(std::string_view s, int64_t& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool ReadDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Empty fields are kept. "a\t\tb" gives three fields, and a line without a tab gives one.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// The field order here must match the indices ParseAlarm reads; n[k] there is field k here.
void AppendAlarm(std::string& out, const TActiveAlarm& a) {
    const auto tab = [&out] { out += '\t'; };
    AppendInt(out, a.Id), tab();
    AppendInt(out, a.Key.Unit), tab();
    AppendInt(out, a.Key.Silos), tab();
    AppendInt(out, a.Key.Sensor), tab();
    AppendInt(out, a.Key.Kind), tab();
    AppendInt(out, a.Level), tab();
    AppendInt(out, DateTimeToUnix(a.FirstSeen)), tab();
    AppendInt(out, DateTimeToUnix(a.LastSeen)), tab();
    AppendInt(out, DateTimeToUnix(a.RaisedAt)), tab();
    AppendNumber(out, a.LastValue), tab();
    AppendNumber(out, a.WorstValue), tab();
    AppendInt(out, a.Raises), tab();
    AppendInt(out, a.Acknowledged ? 1 : 0), tab();
    // An unacknowledged alarm stores 0 as its time. ParseAlarm ignores that value when the flag is
    // 0.
    AppendInt(out, a.Acknowledged ? DateTimeToUnix(a.AckTime) : 0), tab();
    AppendInt(out, a.RefLevel), tab();
    AppendNumber(out, a.RefValue), tab();
    AppendInt(out, a.NormalPolls), tab();
    AppendInt(out, a.OverdueSent ? 1 : 0), tab();
    AppendInt(out, a.Cleared ? 1 : 0), tab();
    AppendInt(out, a.Cleared ? DateTimeToUnix(a.ClearedAt) : 0), tab();
    AppendEscaped(out, a.SilosName), tab();
    AppendEscaped(out, a.AckUser), tab();
    AppendEscaped(out, a.AckComment), tab();
    out += "end\n";
}

bool ParseAlarm(std::string_view line, TActiveAlarm& a) {
    const std::vector<std::string_view> f = SplitTabs(line);
    if (f.size() != kFields || f[23] != "end") return false;
    // Slots 9, 10 and 15 stay unused: those fields are doubles and go straight into the alarm.
    int64_t n[20];
    for (const size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 16, 17, 18, 19})
        if (!ReadInt(f[i], n[i])) return false;
    if (!ReadDouble(f[9], a.LastValue) || !ReadDouble(f[10], a.WorstValue) || !ReadDouble(f[15], a.RefValue))
        return false;
    // Numbers a plant can have (units 256, suspensions 72, sensors 12).
    if (n[0] < 1 || n[1] < 0 || n[1] > 255 || n[2] < 0 || n[2] > 1023 || n[3] < 0 || n[3] > 1023 || n[4] < 2 ||
        n[4] > 9 || n[5] < 1 || n[5] > 2 || n[14] < 1 || n[14] > 2 || n[11] < 1 || n[16] < 0)
        return false;
    a.Id = n[0];
    a.Key = TAlarmKey{static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3]), static_cast<int>(n[4])};
    a.Level = static_cast<int>(n[5]);
    a.FirstSeen = UnixToDateTime(n[6]);
    a.LastSeen = UnixToDateTime(n[7]);
    a.RaisedAt = UnixToDateTime(n[8]);
    // Counts are clamped so that a large stored number still fits in an int.
    a.Raises = static_cast<int>(std::min<int64_t>(n[11], 1'000'000'000));
    a.Acknowledged = n[12] != 0;
    a.AckTime = a.Acknowledged ? UnixToDateTime(n[13]) : 0;
    a.RefLevel = static_cast<int>(n[14]);
    a.NormalPolls = static_cast<int>(std::min<int64_t>(n[16], 1'000'000));
    a.OverdueSent = n[17] != 0;
    a.Cleared = n[18] != 0;
    a.ClearedAt = a.Cleared ? UnixToDateTime(n[19]) : 0;
    // The three text fields come last. A failure in any of them rejects the line, even though the
    // numbers were already stored in `a`.
    return Unescape(f[20], a.SilosName) && Unescape(f[21], a.AckUser) && Unescape(f[22], a.AckComment);
}

}  // namespace

std::string AlarmsFilePath(const std::string& programDir) { return programDir + "/" + kAlarmsFileName; }

std::string SerializeAlarms(const TActiveAlarms& alarms) {
    std::string out = kHeader + std::to_string(alarms.NextId()) + "\n";
    for (const TActiveAlarm& a : alarms.Alarms(true)) AppendAlarm(out, a);
    return out;
}

void ParseAlarms(std::string_view text, TActiveAlarms& alarms) {
    const size_t eol = text.find('\n');
    const std::string_view header = text.substr(0, eol);
    int64_t nextId = 0;
    // sizeof kHeader - 1 drops the terminating NUL. "silotherm-alarms 1 17" gives nextId 17, while
    // a different version or a trailing character throws.
    if (header.substr(0, sizeof kHeader - 1) != kHeader || !ReadInt(header.substr(sizeof kHeader - 1), nextId))
        throw EFileError("не файл тревог (строка 1)");
    std::vector<TActiveAlarm> list;
    // A text with no line feed at all is just a header and restores no alarms.
    size_t pos = eol == std::string_view::npos ? text.size() : eol + 1;
    for (int lineNo = 2; pos < text.size(); ++lineNo) {
        const size_t end = text.find('\n', pos);
        // Every alarm line must end in '\n'. A last line without one counts as cut off.
        if (end == std::string_view::npos) throw EFileError("строка " + std::to_string(lineNo) + " оборвана");
        TActiveAlarm a;
        if (!ParseAlarm(text.substr(pos, end - pos), a))
            throw EFileError("строка " + std::to_string(lineNo) + " не читается");
        list.push_back(std::move(a));
        pos = end + 1;
    }
    // The model changes only after every line has parsed, never half-filled.
    alarms.Restore(std::move(list), nextId);
}

void LoadAlarmsFile(const std::string& path, TActiveAlarms& alarms, std::vector<std::string>& redLines) {
    struct stat st;
    // Only ENOENT means missing. Any other stat failure goes on to the read.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        alarms.Restore({}, 1);
        return;
    }
    const std::string text = ReadFileLimited(path, kMaxAlarmsFileBytes);
    try {
        ParseAlarms(text, alarms);
    } catch (const EFileError& e) {
        // The ids go on from where the file left them: an audit line names
        // an alarm by its id, and no new alarm may take an old one's.
        int64_t nextId = 1;
        const std::string_view header = std::string_view(text).substr(0, text.find('\n'));
        // The id is taken from the header when the header reads, so the sequence continues even
        // though the lines are lost; otherwise ids restart at 1.
        if (header.substr(0, sizeof kHeader - 1) == kHeader) ReadInt(header.substr(sizeof kHeader - 1), nextId);
        alarms.Restore({}, nextId);
        redLines.push_back("Файл тревог \"" + path + "\" повреждён: " + e.what());
        KeepDamagedFileReporting(path, redLines);
    }
}

void SaveAlarmsFile(const std::string& path, const TActiveAlarms& alarms) {
    // The whole text is built before the write starts.
    WriteFileAtomic(path, SerializeAlarms(alarms));
}

}  // namespace silotherm
