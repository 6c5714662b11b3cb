// The answers of the web view and the API, made from a snapshot: HTML pages
// in Russian and JSON. Plain functions of their inputs, so that tests and
// benchmarks call them without a socket.
//
// Threads: any request thread; they only read the snapshot and the sensors'
// series through their views.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "server/sitesnapshot.h"

namespace silotherm::web {

// ISO 8601 with the zone of the machine: "2026-12-13T11:16:01+03:00".
std::string IsoTime(TDateTime localTime);
// "2026-12-13T11:16:01" (local), "...Z" or "...+03:00"; the local time, or
// none when the text does not read.
std::optional<TDateTime> ParseIsoTime(const std::string& text);

// The values a board shows: the snapshot's own poll, or an earlier poll of
// the history by its key (each sensor's stored point of that poll, -999
// where it has none).
struct BoardValues {
    bool found = true;        // false: no such poll
    bool past = false;        // a poll of the history
    TDateTime time = 0;
    bool hasTime = false;
    // silo index -> sensor values / colours / texts
    std::vector<std::vector<double>> values;
    std::vector<std::vector<uint32_t>> colours;
    std::vector<std::vector<std::string>> texts;
};
BoardValues ValuesOf(const SiteSnapshot& snap, std::optional<int64_t> pollKey);

// ---- JSON ----
std::string ApiBoard(const SiteSnapshot& snap, const BoardValues& values);
// The silo's averaged series between from and to (both included); with
// columns > 0 cut down for a plot that wide, as the window's graph does.
std::string ApiSeries(const SiteSnapshot& snap, int siloIndex, TDateTime from, TDateTime to, int columns);
std::string ApiAlarms(const SiteSnapshot& snap);
std::string ApiPolls(const SiteSnapshot& snap);
// What the pages' script asks every few seconds: the snapshot's generation.
std::string ApiState(const SiteSnapshot& snap);

// ---- CSV ----
// The silo's series as CSV: time, unix time, one column per sensor; a
// decimal point, an empty field for no value, CR LF line ends.
std::string SiloCsv(const SiteSnapshot& snap, int siloIndex, TDateTime from, TDateTime to);

// ---- HTML ----
std::string BoardPage(const SiteSnapshot& snap, const BoardValues& values, const std::string& user);
std::string SiloPage(const SiteSnapshot& snap, int siloIndex, int days, const std::string& user);
std::string AlarmsPage(const SiteSnapshot& snap, const std::string& user);
std::string HistoryPage(const SiteSnapshot& snap, const std::string& user);
std::string LoginPage(const std::string& message);
// The text of a page that says no (404, 400 ...).
std::string MessagePage(const std::string& title, const std::string& text);

// HTML-escaped text.
std::string Html(std::string_view text);
// "#RRGGBB" of a colour 0x00BBGGRR.
std::string CssColour(uint32_t colour);

// The static files, compiled in.
const std::string& ScriptFile();
const std::string& StyleFile();

}  // namespace silotherm::web
