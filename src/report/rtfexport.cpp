/*
 * Writes a prepared report as one RTF document. Writer first gathers every font family and colour
 * the boxes use, then writes each page's boxes as table rows, grouping boxes that share a band and
 * a top. Last it prepends the header with the font table, colour table, title, paper size and
 * margins, since the body uses the table indices that the header declares. RtfEscape turns all
 * text into ASCII for the stream.
 */
#include "report/rtfexport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace silotherm::report {

namespace {

constexpr double kTwipsPerUnit = 15;  // 1440 twips an inch, 96 units an inch
// Boxes closer than this share their edge in the table (the design leaves a
// hair's gap between ruled cells).
constexpr double kJoinGap = 4;
// Room left at a page's foot, so that a word processor's own rounding never
// pushes the footer onto a page of its own.
constexpr double kFootSlack = 30;

// Example: 96 units, an inch, give 1440 twips.
long Twips(double units) { return std::lround(units * kTwipsPerUnit); }

// The next code point of UTF-8 text; invalid bytes give U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    // Example: the bytes D0 94 give 0x10 << 6 | 0x14 = U+0414. A stray continuation byte or a
    // cut-off sequence gives U+FFFD and consumes only the bytes already read.
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return 0xFFFD;
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp > 0x10FFFF) return 0xFFFD;
    return cp;
}

void AppendUnit(std::string& out, uint32_t unit) {
    const int v = unit > 32767 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
    out += "\\u" + std::to_string(v) + "?";
}

class Writer {
public:
    explicit Writer(const TPreparedReport& r) : r_(r) {}

    std::string Run() {
        // Fonts and colours are gathered first, so their indices stay fixed while the body is
        // written and the header that follows lists them all.
        CollectTables();
        std::string body;
        for (size_t p = 0; p < r_.Pages.size(); ++p) {
            if (p > 0) body += "\\pard\\plain\\fs2\\page\\par\n";
            Page(r_.Pages[p], body);
        }
        std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + std::to_string(i) + "\\fswiss\\fcharset204 " + RtfEscape(fonts_[i]) + ";}";
        out += "}\n{\\colortbl;";
        // Colours are stored as 0xBBGGRR, with red in the low byte.
        for (uint32_t c : colours_)
            out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                   std::to_string((c >> 16) & 0xFF) + ";";
        out += "}\n{\\info{\\title " + RtfEscape(r_.Title) + "}}\n";
        const TPageSetup& pg = r_.Page;
        // Millimetres to twips at 1440 per 25.4 mm: 210 mm gives 11906.
        out += "\\paperw" + std::to_string(std::lround(pg.PageWidthMm() * 1440 / 25.4)) + "\\paperh" +
               std::to_string(std::lround(pg.PageHeightMm() * 1440 / 25.4));
        out += "\\margl" + std::to_string(Twips(MmToUnits(pg.MarginLeft))) + "\\margr" +
               std::to_string(Twips(MmToUnits(pg.MarginRight))) + "\\margt" +
               std::to_string(Twips(MmToUnits(pg.MarginTop))) + "\\margb" +
               std::to_string(Twips(MmToUnits(pg.MarginBottom)));
        if (pg.Landscape) out += "\\landscape";
        out += "\n\\sectd";
        if (pg.Landscape) out += "\\lndscpsxn";
        // A closing 1-point paragraph after the last table row ends the document.
        out += "\n" + body + "\\pard\\plain\\fs2\\par\n}\n";
        return out;
    }

private:
    void CollectTables() {
        for (const auto& page : r_.Pages)
            for (const TBox& b : page.Boxes) {
                FontIndex(b.Font.Family);
                ColourIndex(b.TextColour);
                if (b.Fill != kNoFill) ColourIndex(b.Fill);
            }
        // Black is added even when no box uses it.
        ColourIndex(0);
    }

    size_t FontIndex(const std::string& family) {
        auto it = std::find(fonts_.begin(), fonts_.end(), family);
        if (it != fonts_.end()) return static_cast<size_t>(it - fonts_.begin());
        fonts_.push_back(family);
        return fonts_.size() - 1;
    }

    size_t ColourIndex(uint32_t colour) {
        colour &= 0xFFFFFF;
        auto it = std::find(colours_.begin(), colours_.end(), colour);
        // Index 0 is the empty leading entry the header writes ("\colortbl;"), so the first colour
        // is 1.
        if (it != colours_.end()) return static_cast<size_t>(it - colours_.begin()) + 1;
        colours_.push_back(colour);
        return colours_.size();
    }

    void Page(const TPreparedPage& page, std::string& out) {
        // Lines: boxes of one band with one top.
        std::map<std::pair<long, int>, std::vector<const TBox*>> lines;
        // Tops are rounded to tenths of a unit, so boxes of one band whose tops differ by under
        // 0.05 form one row; the map orders rows by top, then by band.
        for (const TBox& b : page.Boxes) lines[{std::lround(b.Y * 10), static_cast<int>(b.Band)}].push_back(&b);
        std::vector<std::vector<const TBox*>> rows;
        for (auto& [key, boxes] : lines) {
            std::sort(boxes.begin(), boxes.end(), [](const TBox* a, const TBox* b) { return a->X < b->X; });
            rows.push_back(boxes);
        }
        double y = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TBox& first = *rows[i].front();
            double top = first.Y;
            // A footer row is pulled up by kFootSlack, but never above where the previous row
            // ended.
            if (first.Band == BandKind::PageFooter) top = std::max(y, top - kFootSlack);
            // A gap of half a unit or less is dropped rather than written as a spacer.
            if (top - y > 0.5) Spacer(top - y, out);
            // A line of ruled cells reaches down to the next line of its band
            // when that follows within the join gap, so the table is closed.
            double height = 0;
            for (const TBox* b : rows[i]) height = std::max(height, b->H);
            if (i + 1 < rows.size()) {
                const TBox& next = *rows[i + 1].front();
                const double gap = next.Y - (first.Y + height);
                // Example: a row at Y = 100 with boxes 20 high, and the next row of its band at Y
                // = 122, leaves a gap of 2, under kJoinGap, so the row becomes 22 high.
                if (next.Band == first.Band && gap >= 0 && gap < kJoinGap) height = next.Y - first.Y;
            }
            Row(rows[i], height, out);
            y = top + height;
        }
    }

    void Spacer(double units, std::string& out) {
        // A 1-point font with a negative \sl gives an exact line height, so the spacer is as tall
        // as asked whatever the font.
        out += "\\pard\\plain\\fs2\\sl-" + std::to_string(Twips(units)) + "\\slmult0\\par\n";
    }

    void Row(const std::vector<const TBox*>& boxes, double height, std::string& out) {
        struct CellSpec {
            const TBox* box;  // none: an empty gap cell
            double right;
        };
        std::vector<CellSpec> cells;
        const double left = boxes.front()->X;
        double x = left;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const TBox* b = boxes[i];
            // A gap of kJoinGap or more before a box becomes an empty cell, so the box keeps its
            // position.
            if (b->X - x >= kJoinGap) cells.push_back({nullptr, b->X});
            double right = b->X + b->W;
            if (i + 1 < boxes.size()) {
                const double nextX = boxes[i + 1]->X;
                // Example: boxes at X = 16, W = 60 and at X = 78 end at 76 and start at 78, 2
                // apart, so the first cell is stretched to 78.
                if (nextX - right < kJoinGap) right = nextX;
            }
            if (right - std::max(x, b->X) < 1) continue;  // hidden under its neighbour
            cells.push_back({b, right});
            x = right;
        }
        if (cells.empty()) return;
        // \trrh- fixes the row at exactly this height, and each \cellx is an absolute right edge
        // measured from the left margin, as box X is.
        out += "\\trowd\\trgaph30\\trleft" + std::to_string(Twips(left)) + "\\trrh-" + std::to_string(Twips(height));
        for (const CellSpec& c : cells) {
            out += "\\clvertalc";
            if (c.box) {
                const uint8_t f = c.box->Frames;
                if (f & kFrameTop) out += "\\clbrdrt\\brdrs\\brdrw10";
                if (f & kFrameLeft) out += "\\clbrdrl\\brdrs\\brdrw10";
                if (f & kFrameBottom) out += "\\clbrdrb\\brdrs\\brdrw10";
                if (f & kFrameRight) out += "\\clbrdrr\\brdrs\\brdrw10";
                if (c.box->Fill != kNoFill) out += "\\clcbpat" + std::to_string(ColourIndex(c.box->Fill));
            }
            out += "\\cellx" + std::to_string(Twips(c.right));
        }
        out += "\n";
        for (const CellSpec& c : cells) {
            out += "\\pard\\plain\\intbl";
            if (c.box) {
                const TBox& b = *c.box;
                out += b.HAlignment == HAlign::Center ? "\\qc" : (b.HAlignment == HAlign::Right ? "\\qr" : "\\ql");
                out += "\\f" + std::to_string(FontIndex(b.Font.Family)) + "\\fs" +
                       std::to_string(std::lround(b.Font.Size * 2)) + (b.Font.Bold ? "\\b" : "") + "\\cf" +
                       std::to_string(ColourIndex(b.TextColour)) + " " + RtfEscape(b.Text);
            } else {
                // A gap cell holds an empty 1-point paragraph, so it adds no height.
                out += "\\fs2 ";
            }
            out += "\\cell\n";
        }
        out += "\\row\n";
    }

    const TPreparedReport& r_;
    std::vector<std::string> fonts_;
    std::vector<uint32_t> colours_;
};

}  // namespace

std::string RtfEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    size_t i = 0;
    while (i < s.size()) {
        const uint32_t cp = NextCodePoint(s, i);
        // Backslash and braces are RTF's control characters and must be escaped.
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\line ";
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x20) {
            out += ' ';
        } else if (cp > 0xFFFF) {
            const uint32_t v = cp - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10));
            AppendUnit(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
    }
    return out;
}

std::string ExportRtf(const TPreparedReport& report) { return Writer(report).Run(); }

}  // namespace silotherm::report
