// The HTML pages: rendered here from the snapshot, one small script and one
// style sheet beside them (webassets.cpp). Nothing on a page can start a
// poll or change a setting: every form but the login's is a GET.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/datetime.h"
#include "plant/graphdata.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/webcontent.h"

namespace silotherm::web {

namespace {

std::string ShownTime(TDateTime t) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

// Text of a snapshot's alarm level: 0, 1 and 2 have their own words, and any other value shows as
// no data.
const char* LevelText(int level) {
    switch (level) {
        case 0: return "норма";
        case 1: return "предупреждение";
        case 2: return "авария";
        default: return "нет данных";
    }
}

// The head shared by all pages; the title is escaped here, so callers pass plain text. Every page
// loads the same style sheet and deferred script from /static, which the server serves without a
// login.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           Html(title) +
           "</title><link rel=\"stylesheet\" href=\"/static/style.css\">"
           "<script src=\"/static/app.js\" defer></script></head>\n";
}

// Opens the body with the snapshot's generation in a data attribute for the page's script to read.
// The logout form appears only for a non-empty user, so a caller known by token alone gets none.
std::string Nav(const SiteSnapshot& snap, const std::string& user) {
    std::string out = "<body data-generation=\"" + std::to_string(snap.generation) +
                      "\"><header><nav><a href=\"/\">Силосы</a> <a href=\"/alarms\">Нарушения</a> "
                      "<a href=\"/history\">История</a></nav>";
    if (!user.empty())
        out += "<form class=\"logout\" method=\"post\" action=\"/logout\"><span>" + Html(user) +
               "</span> <button>Выйти</button></form>";
    out += "</header>\n<main>";
    return out;
}

// Closes what Head and Nav open; LoginPage opens its own main and still ends with this.
const char* kTail = "</main></body></html>\n";

// Fixed decimals with a comma for the point, as the pages show numbers: Number(21.5, 2) gives
// "21.50" and then "21,50".
std::string Number(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// Distinct line colours for up to twelve sensors.
const char* const kLineColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                    "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000080", "#808000"};

// A background on which black text cannot be read (the short circuit's
// maroon, the stale black).
bool IsDark(uint32_t c) {
    // Colours are packed with red in the low byte, green next and blue above it, the same order
    // CssColour reads.
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // Weighted brightness with the usual 299/587/114 luma weights scaled by 1000: white sums to
    // 255000, and anything under 100000 gets white text. Pure red, r = 255 and the rest 0, gives
    // 76245 and counts as dark.
    return r * 299 + g * 587 + b * 114 < 100000;
}

}  // namespace

// Escapes the five characters that matter in element text and in quoted attributes; every other
// byte, multi-byte UTF-8 included, passes unchanged. Texts from the plant and from the user go
// through it before they reach a page.
std::string Html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string CssColour(uint32_t c) {
    char buf[8];
    // Bytes go out as red, green, blue: a value of 0x0000FF becomes "#ff0000". Seven characters
    // and the terminator fill the buffer exactly.
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// The silo board for the latest poll or, when values.past is set, for one taken from the history.
// For each silo index, values holds parallel vectors of numbers, colours and texts, one entry per
// band drawn in the cell.
std::string BoardPage(const SiteSnapshot& snap, const BoardValues& values, const std::string& user) {
    std::string out = Head("Силосы");
    out += Nav(snap, user);
    out += "<h1>Силосы</h1><p class=\"poll\">";
    if (values.hasTime)
        out += "Опрос: <time id=\"poll-time\">" + ShownTime(values.time) + "</time>";
    else
        out += "Опросов ещё не было";
    out += "</p>";
    // The alarm level describes the latest poll, so it is left out when a past poll is shown, and
    // a link back to the latest poll is offered instead.
    if (values.past)
        out += "<p class=\"past\">Показан опрос из истории. <a href=\"/\">Последний опрос</a></p>";
    else
        out += "<p class=\"level level" + std::to_string(snap.alarmLevel) + "\">Состояние: " +
               LevelText(snap.alarmLevel) + " — <a href=\"/alarms\">нарушения</a></p>";
    // A rough share of markup per silo, so the string grows in few steps.
    out.reserve(out.size() + snap.silos.size() * 400);
    for (const SnapshotBuilding& b : snap.buildings) {
        // The grid's CSS variable is kept at one or more, so a building without columns does not
        // produce a zero-column grid.
        out += "<section class=\"building\"><h2>" + Html(b.caption) + "</h2><div class=\"grid\" style=\"--cols:" +
               std::to_string(std::max(b.cols, 1)) + "\">";
        for (int r = 0; r < b.rows; ++r)
            for (int c = 0; c < b.cols; ++c) {
                // The plan is row-major, rows × cols indices into snap.silos; a negative index is
                // a place with no silo and keeps the grid's shape. With cols 4, row 1 and column 2
                // read cells[6].
                const int i = b.cells[static_cast<size_t>(r) * b.cols + c];
                if (i < 0) {
                    out += "<div class=\"cell empty\"></div>";
                    continue;
                }
                const SnapshotSilo& s = snap.silos[static_cast<size_t>(i)];
                // The link and data-silo use the 1-based number that the /silo/N route expects.
                out += "<a class=\"cell silo\" href=\"/silo/" + std::to_string(i + 1) + "\" data-silo=\"" +
                       std::to_string(i + 1) + "\"><span class=\"name\">" + Html(s.name) + "</span>";
                for (size_t k = 0; k < values.values[i].size(); ++k) {
                    const double v = values.values[i][k];
                    out += "<span class=\"band\" style=\"background:" + CssColour(values.colours[i][k]) +
                           (IsDark(values.colours[i][k]) ? ";color:#fff" : "") + "\" data-value=\"";
                    // The number for the script goes out with a point and up to 15 significant
                    // digits, unlike the comma text shown; a value of -999.0 leaves the attribute
                    // empty.
                    if (v != -999.0) {
                        char buf[32];
                        std::snprintf(buf, sizeof buf, "%.15g", v);
                        out += buf;
                    }
                    out += "\">" + Html(values.texts[i][k]) + "</span>";
                }
                out += "</a>";
            }
        out += "</div></section>\n";
    }
    out += kTail;
    return out;
}

// siloIndex is 0-based, and at() throws for one outside the snapshot. The page shows a sensor
// table, a day chooser with a CSV link, and an SVG graph of each sensor's averaged series.
std::string SiloPage(const SiteSnapshot& snap, int siloIndex, int days, const std::string& user) {
    const SnapshotSilo& silo = snap.silos.at(static_cast<size_t>(siloIndex));
    const std::string id = std::to_string(siloIndex + 1);
    std::string out = Head("Силос " + silo.name);
    out += Nav(snap, user);
    out += "<h1>Силос " + Html(silo.name) + "</h1><p>" + Html(snap.buildings[silo.building].caption) +
           ", КР " + std::to_string(silo.unit) + ", подвеска " + std::to_string(silo.suspension) + "</p>";
    if (snap.hasPoll) out += "<p class=\"poll\">Опрос: <time>" + ShownTime(snap.pollTime) + "</time></p>";

    out += "<table class=\"sensors\"><thead><tr><th>ТД</th><th>Значение</th><th>Скорость</th><th>Калибровка</th>"
           "</tr></thead><tbody>";
    for (size_t k = 0; k < silo.sensors.size(); ++k) {
        const SnapshotSensor& s = silo.sensors[k];
        // The swatch ties the row to its line in the graph below, which picks colours by the same
        // sensor index; past twelve sensors the colours repeat.
        out += "<tr><td><span class=\"swatch\" style=\"background:" + std::string(kLineColours[k % 12]) +
               "\"></span>" + std::to_string(k + 1) + "</td><td style=\"background:" + CssColour(s.colour) + "\">";
        out += !s.inUse ? std::string("не используется") : Html(s.text);
        out += "</td><td>" + std::string(s.rateAlarm ? "превышена" : "—") + "</td><td>";
        if (!s.setUp)
            out += "не откалиброван";
        else
            out += "Tk=" + Number(s.tk, 2) + " Mult=" + Number(s.mult, 4) + " Off=" + Number(s.off, 2);
        out += "</td></tr>";
    }
    out += "</tbody></table>";

    // The graph of the last days, cut down on the server as the window's is.
    static const int kChoices[] = {1, 3, 7, 30, 90, 365};
    // A GET form: a choice only reloads this page with ?days=, which the server checks to be
    // within 1..366.
    out += "<form class=\"days\" method=\"get\">График за <select name=\"days\" onchange=\"this.form.submit()\">";
    for (int d : kChoices)
        out += "<option value=\"" + std::to_string(d) + "\"" + (d == days ? " selected" : "") + ">" +
               std::to_string(d) + " сут.</option>";
    out += "</select> <noscript><button>Показать</button></noscript> <a href=\"/silo/" + id +
           "/csv\" download>CSV</a></form>";

    // Graph geometry in viewBox units: the plot is 800 − 44 − 8 = 748 wide and 320 − 8 − 24 = 288
    // high, and the margins hold the labels.
    const int width = 800, height = 320, left = 44, right = 8, top = 8, bottom = 24;
    const int plotW = width - left - right, plotH = height - top - bottom;
    // The window ends at the snapshot's poll, or at the current time before any poll, and reaches
    // back whole days, since TDateTime counts in days.
    const TDateTime to = snap.hasPoll ? snap.pollTime : Now();
    const TDateTime from = to - days;
    std::vector<std::vector<TChartPoint>> lines(silo.sensors.size());
    // Starts inverted so that the first kept value sets both ends; if no value is kept, lo stays
    // above hi.
    double lo = 1e9, hi = -1e9;
    // Only sensors present both in the snapshot and in the live silo object are read; lines left
    // empty draw nothing.
    for (size_t k = 0; k < silo.sensors.size() && k < silo.silo->Sensors().size(); ++k) {
        const TPointSeries::View v = silo.silo->Sensors()[k]->Averaged().Read();
        std::vector<TChartPoint> pts;
        DecimateForScreen(v, from, to, plotW, pts);
        // Values without a measurement or out of the sensor's range break the line.
        for (const TChartPoint& p : pts)
            if (p.Y > kShortLimit && p.Y < kBreakLimit) lo = std::min(lo, p.Y), hi = std::max(hi, p.Y);
        // The third argument is the span of one plot column, (to − from) / 748 days.
        AppendStepLine(pts, lines[k], (to - from) / plotW);
    }
    // Without any drawable value the graph gets a range of 0..30 rather than an inverted one.
    if (lo > hi) lo = 0, hi = 30;
    const auto [ylo, yhi] = AutoTemperatureRange(lo, hi);
    const double step = TemperatureTickStep(yhi - ylo, plotH, 14);
    // Maps time to x and temperature to y, with y growing downward so that yhi sits at the top
    // edge of the plot.
    auto X = [&](TDateTime t) { return left + (t - from) / (to - from) * plotW; };
    auto Y = [&](double v) { return top + (yhi - v) / (yhi - ylo) * plotH; };
    char buf[96];
    out += "<svg class=\"graph\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" role=\"img\" aria-label=\"График температуры\">";
    out += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(plotW) + "\" height=\"" + std::to_string(plotH) + "\" class=\"plot\"/>";
    // Horizontal ticks at each multiple of step within the range: with ylo −5, yhi 20 and step 5
    // they fall at −5, 0, 5, 10, 15 and 20. The 1e-9 lets the top tick through despite rounding in
    // the repeated sum.
    for (double t = std::ceil(ylo / step) * step; t <= yhi + 1e-9; t += step) {
        std::snprintf(buf, sizeof buf, "<line x1=\"%d\" x2=\"%d\" y1=\"%.1f\" y2=\"%.1f\" class=\"tick\"/>", left,
                      left + plotW, Y(t), Y(t));
        out += buf;
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%.1f\" class=\"ylab\">", left - 4, Y(t) + 4);
        out += buf + Number(t, step < 1 ? 1 : 0) + "</text>";
    }
    // Five time labels at the quarters of the window, the end ones classed first and last; a
    // one-day window shows clock times and longer ones show dates.
    for (int i = 0; i <= 4; ++i) {
        const TDateTime t = from + (to - from) * i / 4;
        std::snprintf(buf, sizeof buf, "<text x=\"%.1f\" y=\"%d\" class=\"xlab%s\">", X(t), height - 6,
                      i == 0 ? " first" : i == 4 ? " last" : "");
        out += buf + FormatDateTime(days <= 1 ? "hh:nn" : "dd.mm", t) + "</text>";
    }
    for (size_t k = 0; k < lines.size(); ++k) {
        std::string d;
        bool pen = false;
        for (const TChartPoint& p : lines[k]) {
            // A value at or beyond either limit lifts the pen, so the next good point starts a new
            // subpath with M instead of joining across the gap.
            if (p.Y <= kShortLimit || p.Y >= kBreakLimit) {
                pen = false;
                continue;
            }
            // x is clamped to the viewBox width, so a point outside the window cannot be drawn
            // outside the graph.
            std::snprintf(buf, sizeof buf, "%c%.1f %.1f", pen ? 'L' : 'M', std::clamp(X(p.X), 0.0, 1.0 * width),
                          Y(p.Y));
            d += buf;
            pen = true;
        }
        if (!d.empty())
            out += "<path d=\"" + d + "\" stroke=\"" + kLineColours[k % 12] + "\" class=\"line\"/>";
        // The newest point marked, so that a single poll shows too.
        for (auto p = lines[k].rbegin(); p != lines[k].rend(); ++p)
            if (p->Y > kShortLimit && p->Y < kBreakLimit && p->X >= from && p->X <= to) {
                std::snprintf(buf, sizeof buf, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>", X(p->X),
                              Y(p->Y), kLineColours[k % 12]);
                out += buf;
                break;
            }
    }
    out += "</svg>";
    out += kTail;
    return out;
}

// The alarm summary of the snapshot. A line that starts with four spaces is an entry under the
// line before it: the spaces are dropped and the item gets the entry class.
std::string AlarmsPage(const SiteSnapshot& snap, const std::string& user) {
    std::string out = Head("Нарушения");
    out += Nav(snap, user);
    out += "<h1>Нарушения</h1>";
    if (snap.hasPoll) out += "<p class=\"poll\">Опрос: <time>" + ShownTime(snap.pollTime) + "</time></p>";
    out += "<p class=\"level level" + std::to_string(snap.alarmLevel) + "\">Состояние: " +
           LevelText(snap.alarmLevel) + "</p>";
    // An empty summary is shown as "no poll since start", not as a poll without faults.
    if (snap.alarmLines.empty())
        out += "<p>Сводки нарушений нет: после запуска ещё не было опроса.</p>";
    else {
        out += "<ul class=\"alarms\">";
        for (const std::string& line : snap.alarmLines) {
            const bool entry = line.rfind("    ", 0) == 0;
            out += std::string("<li") + (entry ? " class=\"entry\"" : "") + ">" + Html(entry ? line.substr(4) : line) +
                   "</li>";
        }
        out += "</ul>";
    }
    out += kTail;
    return out;
}

// Polls grouped by calendar day into collapsible blocks, the first of them open. A new block
// starts whenever a poll's day differs from the one before it, so the order of snap.polls decides
// the grouping. Each time links to the board with that poll's key.
std::string HistoryPage(const SiteSnapshot& snap, const std::string& user) {
    std::string out = Head("История опросов");
    out += Nav(snap, user);
    out += "<h1>История опросов</h1>";
    if (snap.polls.empty()) out += "<p>Сохранённых опросов нет.</p>";
    std::string date;
    out.reserve(out.size() + snap.polls.size() * 90);
    for (const SnapshotPoll& p : snap.polls) {
        const std::string d = FormatDateTime("dd.mm.yyyy", p.time);
        if (d != date) {
            if (!date.empty()) out += "</p></details>";
            out += "<details" + std::string(date.empty() ? " open" : "") + "><summary>" + d + "</summary><p>";
            date = d;
        }
        out += "<a href=\"/?poll=" + std::to_string(p.key) + "\">" + FormatDateTime("hh:nn:ss", p.time) + "</a> ";
    }
    if (!date.empty()) out += "</p></details>";
    out += kTail;
    return out;
}

// Has no Nav, since it needs no snapshot. The message, if any, is escaped; the user field is
// marked required, the password field is not.
std::string LoginPage(const std::string& message) {
    std::string out = Head("Вход");
    out += "<body><main class=\"login\"><h1>Термометрия силосов</h1><form method=\"post\" action=\"/login\">"
           "<label>Пользователь <input name=\"user\" autocomplete=\"username\" required></label>"
           "<label>Пароль <input name=\"password\" type=\"password\" autocomplete=\"current-password\"></label>"
           "<button>Войти</button></form>";
    if (!message.empty()) out += "<p class=\"error\">" + Html(message) + "</p>";
    out += kTail;
    return out;
}

// A plain page for errors and notices with a link to the board; it has no Nav, so it needs no
// snapshot and works before the data are read.
std::string MessagePage(const std::string& title, const std::string& text) {
    return Head(title) + "<body><main><h1>" + Html(title) + "</h1><p>" + Html(text) +
           "</p><p><a href=\"/\">На главную</a></p>" + kTail;
}

}  // namespace silotherm::web
