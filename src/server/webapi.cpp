// The JSON and CSV answers, and the times they carry.
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "common/formattemp.h"
#include "plant/graphdata.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/json.h"
#include "server/webcontent.h"

namespace silotherm::web {

namespace {

// tm_isdst = -1 lets mktime decide from the zone whether summer time applies at that moment.
std::tm LocalParts(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    return tm;
}

// The C library's zone state is one for the process: its time functions are
// called under this lock on every request thread.
std::mutex gZoneMutex;

// Reads the live silo's sensors, which may be fewer than the snapshot's, and gives null past the
// end; s.silo must be set.
const TTIT* SensorOf(const SnapshotSilo& s, size_t k) {
    return k < s.silo->Sensors().size() ? s.silo->Sensors()[k].get() : nullptr;
}

}  // namespace

// Prints the wall-clock fields as asked, not the fields mktime normalises. The offset comes from
// tm_gmtoff, so 10800 prints "+03:00" and -12600 prints "-03:30". If mktime fails, tm is reset to
// the zero-initialised copy and the offset prints as "+00:00".
std::string IsoTime(TDateTime t) {
    std::tm tm = LocalParts(WholeSeconds(t));
    const std::tm asked = tm;
    // mktime settles the zone's offset at that moment (summer time included).
    {
        std::lock_guard lock(gZoneMutex);
        if (std::mktime(&tm) == -1) tm = asked;
    }
    const long off = tm.tm_gmtoff;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", asked.tm_year + 1900,
                  asked.tm_mon + 1, asked.tm_mday, asked.tm_hour, asked.tm_min, asked.tm_sec, off < 0 ? '-' : '+',
                  (off < 0 ? -off : off) / 3600, ((off < 0 ? -off : off) % 3600) / 60);
    return buf;
}

// The date is required. A time may follow after 'T' or a blank, with optional seconds. The zone
// may be "Z" or exactly "+hh:mm" / "-hh:mm". Without a zone the text is taken as local time as it
// stands.
std::optional<TDateTime> ParseIsoTime(const std::string& text) {
    int y, mo, d, h = 0, mi = 0, s = 0, n = 0;
    // %n stores how many characters were read and is not counted in the result, so 3 means all
    // three date fields were read.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3) return std::nullopt;
    size_t pos = static_cast<size_t>(n);
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        int m = 0;
        if (std::sscanf(text.c_str() + pos + 1, "%2d:%2d%n", &h, &mi, &m) != 2) return std::nullopt;
        pos += 1 + m;
        if (pos < text.size() && text[pos] == ':') {
            if (std::sscanf(text.c_str() + pos + 1, "%2d%n", &s, &m) != 1) return std::nullopt;
            pos += 1 + m;
        }
    }
    TDateTime local;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, 0, local)) return std::nullopt;
    if (pos == text.size()) return local;
    long offset = 0;
    const std::string zone = text.substr(pos);
    // Any other trailing text is rejected, for example "+0300" or fractional seconds such as ".5".
    if (zone != "Z") {
        int zh, zm;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d", &zh, &zm) != 2 || zh > 23 || zm > 59)
            return std::nullopt;
        // "+03:00" gives 10800, which is subtracted below: 12:00+03:00 becomes 09:00 UTC before
        // being turned into the machine's local time.
        offset = (zh * 3600L + zm * 60L) * (zone[0] == '-' ? -1 : 1);
    }
    // The moment in UTC seconds, then the machine's local time of it.
    const time_t utc = static_cast<time_t>(DateTimeToUnix(local) - offset);
    std::tm tm{};
    {
        std::lock_guard lock(gZoneMutex);
        // localtime_r writes into our own tm, but it reads the process-wide zone state, so it is
        // called under the same lock as mktime.
        if (!localtime_r(&utc, &tm)) return std::nullopt;
    }
    TDateTime out;
    if (!TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0, out))
        return std::nullopt;
    return out;
}

// Without a key, it copies the values, colours and texts stored in the snapshot. With a key, it
// looks the poll up in snap.polls and reads each sensor's averaged point at that unix time. It
// then derives the colour and the text the way the board does.
BoardValues ValuesOf(const SiteSnapshot& snap, std::optional<int64_t> pollKey) {
    BoardValues b;
    const size_t n = snap.silos.size();
    b.values.resize(n);
    b.colours.resize(n);
    b.texts.resize(n);
    if (!pollKey) {
        b.hasTime = snap.hasPoll;
        b.time = snap.pollTime;
        for (size_t i = 0; i < n; ++i)
            for (const SnapshotSensor& s : snap.silos[i].sensors) {
                b.values[i].push_back(s.value);
                b.colours[i].push_back(s.colour);
                b.texts[i].push_back(s.text);
            }
        return b;
    }
    // For an unknown key, found is false and each silo's vectors stay empty.
    b.found = false;
    b.past = true;
    // The scan does not stop at a match; with duplicate keys, the time of the last match wins.
    for (const SnapshotPoll& p : snap.polls)
        if (p.key == *pollKey) {
            b.found = true;
            b.hasTime = true;
            b.time = p.time;
        }
    if (!b.found) return b;
    for (size_t i = 0; i < n; ++i) {
        const SnapshotSilo& silo = snap.silos[i];
        for (size_t k = 0; k < silo.sensors.size(); ++k) {
            double v = kNoValue;
            if (const TTIT* t = SensorOf(silo, k)) {
                const TPointSeries::View view = t->Averaged().Read();
                const int64_t at = view.FindUnix(*pollKey);
                // FindUnix gives a negative index when the sensor has no point at that time, and
                // the value then stays kNoValue.
                if (at >= 0) v = view[at].Value();
            }
            const SnapshotSensor& s = silo.sensors[k];
            // A sensor out of use or not set up gets its state colour, whatever value was found.
            uint32_t colour = !s.inUse ? statecolour::kNotInUse
                              : !s.setUp ? statecolour::kNotSetUp
                                         : ValueColour(v, snap.series);
            std::string text;
            if (s.inUse && v != kNoValue)
                text = v < kShortLimit ? snap.series.KzText
                       : v > kBreakLimit ? snap.series.BreakText
                                         : CellText(FormatTemp(snap.series.TempDigits, v));
            b.values[i].push_back(s.inUse ? v : kNoValue);
            b.colours[i].push_back(colour);
            b.texts[i].push_back(std::move(text));
        }
    }
    return b;
}

// values must come from ValuesOf on the same snapshot, with one entry per silo. Ids are 1-based
// positions in board order.
std::string ApiBoard(const SiteSnapshot& snap, const BoardValues& values) {
    JsonWriter j;
    j.BeginObject();
    j.Key("poll");
    if (values.hasTime) j.String(IsoTime(values.time));
    else j.Null();
    j.Key("site").String(snap.site);
    j.Key("alarm_level").Int(snap.alarmLevel);
    j.Key("silos").BeginArray();
    for (size_t i = 0; i < snap.silos.size(); ++i) {
        const SnapshotSilo& s = snap.silos[i];
        j.BeginObject();
        j.Key("id").Int(static_cast<int64_t>(i) + 1);
        j.Key("building").String(snap.buildings[s.building].caption);
        j.Key("name").String(s.name);
        j.Key("unit").Int(s.unit);
        j.Key("suspension").Int(s.suspension);
        j.Key("values").BeginArray();
        for (double v : values.values[i]) j.Temperature(v);
        j.EndArray();
        j.Key("colours").BeginArray();
        for (uint32_t c : values.colours[i]) j.String(CssColour(c));
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    return j.Take();
}

std::string ApiSeries(const SiteSnapshot& snap, int siloIndex, TDateTime from, TDateTime to, int columns) {
    // at() throws std::out_of_range for an index outside the silos.
    const SnapshotSilo& silo = snap.silos.at(static_cast<size_t>(siloIndex));
    JsonWriter j;
    j.BeginObject();
    j.Key("id").Int(siloIndex + 1);
    j.Key("building").String(snap.buildings[silo.building].caption);
    j.Key("name").String(silo.name);
    j.Key("from").String(IsoTime(from));
    j.Key("to").String(IsoTime(to));
    j.Key("sensors").BeginArray();
    std::vector<TChartPoint> points;
    for (size_t k = 0; k < silo.sensors.size(); ++k) {
        j.BeginObject();
        j.Key("sensor").Int(static_cast<int64_t>(k) + 1);
        j.Key("points").BeginArray();
        points.clear();
        if (const TTIT* t = SensorOf(silo, k)) {
            const TPointSeries::View v = t->Averaged().Read();
            // Without columns, every point from LowerBound(from) up to UpperBound(to) is sent. A
            // sensor with no live counterpart gets an empty points array.
            if (columns > 0) {
                DecimateForScreen(v, from, to, columns, points);
            } else {
                for (int64_t i = v.LowerBound(from), end = v.UpperBound(to); i < end; ++i)
                    points.push_back({v[i].Time(), v[i].Value()});
            }
        }
        for (const TChartPoint& p : points) {
            j.BeginArray().String(IsoTime(p.X)).Temperature(p.Y).EndArray();
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    return j.Take();
}

std::string ApiAlarms(const SiteSnapshot& snap) {
    JsonWriter j;
    j.BeginObject();
    j.Key("poll");
    if (snap.hasPoll) j.String(IsoTime(snap.pollTime));
    else j.Null();
    j.Key("alarm_level").Int(snap.alarmLevel);
    j.Key("lines").BeginArray();
    for (const std::string& line : snap.alarmLines) j.String(line);
    j.EndArray();
    j.EndObject();
    return j.Take();
}

std::string ApiPolls(const SiteSnapshot& snap) {
    JsonWriter j;
    j.BeginObject();
    j.Key("polls").BeginArray();
    // Ids are the poll keys that ValuesOf takes.
    for (const SnapshotPoll& p : snap.polls) j.BeginObject().Key("id").Int(p.key).Key("time").String(IsoTime(p.time)).EndObject();
    j.EndArray();
    j.EndObject();
    return j.Take();
}

std::string ApiState(const SiteSnapshot& snap) {
    JsonWriter j;
    j.BeginObject();
    // Pages compare this number, as a string, with their own data-generation.
    j.Key("generation").Int(snap.generation);
    j.Key("poll");
    if (snap.hasPoll) j.String(IsoTime(snap.pollTime));
    else j.Null();
    j.EndObject();
    return j.Take();
}

std::string SiloCsv(const SiteSnapshot& snap, int siloIndex, TDateTime from, TDateTime to) {
    const SnapshotSilo& silo = snap.silos.at(static_cast<size_t>(siloIndex));
    const size_t n = silo.sensors.size();
    // Sensors' points merged by their poll (unix time).
    std::map<int64_t, std::pair<TDateTime, std::vector<double>>> rows;
    for (size_t k = 0; k < n; ++k) {
        const TTIT* t = SensorOf(silo, k);
        if (!t) continue;
        const TPointSeries::View v = t->Averaged().Read();
        for (int64_t i = v.LowerBound(from), end = v.UpperBound(to); i < end; ++i) {
            auto& row = rows[v[i].UnixTime()];
            // A row seen for the first time still has an empty vector. It gets n kNoValue slots,
            // and a sensor with no point at that time leaves its field empty. If t1 has 12:00 and
            // 13:00 but t2 has only 12:00, the 13:00 row ends with an empty t2 field.
            if (row.second.empty()) row = {v[i].Time(), std::vector<double>(n, kNoValue)};
            row.second[k] = v[i].Value();
        }
    }
    std::string out = "time,unixtime";
    for (size_t k = 0; k < n; ++k) out += ",t" + std::to_string(k + 1);
    out += "\r\n";
    char buf[32];
    for (const auto& [unix, row] : rows) {
        out += IsoTime(row.first);
        out += ',';
        out += std::to_string(unix);
        for (double v : row.second) {
            out += ',';
            if (v != kNoValue) {
                std::snprintf(buf, sizeof buf, "%.15g", v);
                out += buf;
            }
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace silotherm::web
