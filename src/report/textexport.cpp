/*
 * Turns a prepared report into plain text by reading where its boxes sit. Title and data boxes are
 * taken from every page, but page-header boxes only from the first page. Unframed title and header
 * boxes become plain lines. Framed header cells and data cells go into columns keyed by their
 * rounded x. Each column is padded to its widest text, counted with Utf8Length.
 */
#include "report/textexport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "common/utf8.h"

namespace silotherm::report {

namespace {

// Empty text gives one empty line, and a trailing newline gives a trailing empty line: "a\nb"
// yields {"a","b"}, "a\n" yields {"a",""}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Strips only blanks, not tabs or newlines; a text of blanks alone becomes empty.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// A row of boxes that share their top (one band's line).
struct Row {
    std::vector<const TBox*> boxes;  // by x
};

// Groups boxes by their top rounded to a whole unit, so tops 9.6 and 10.4 share row 10. The map
// hands rows back from top to bottom, and boxes from different pages with the same top fall into
// one row.
std::vector<Row> RowsOf(const std::vector<const TBox*>& boxes) {
    std::map<long, Row> byTop;
    for (const TBox* b : boxes) byTop[std::lround(b->Y)].boxes.push_back(b);
    std::vector<Row> rows;
    for (auto& [y, row] : byTop) {
        std::sort(row.boxes.begin(), row.boxes.end(), [](const TBox* a, const TBox* b) { return a->X < b->X; });
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::string ExportText(const TPreparedReport& report) {
    std::vector<const TBox*> title, header, data;
    for (size_t p = 0; p < report.Pages.size(); ++p)
        for (const TBox& b : report.Pages[p].Boxes) {
            if (b.Band == BandKind::Title) title.push_back(&b);
            else if (b.Band == BandKind::PageHeader && p == 0) header.push_back(&b);
            else if (b.Band == BandKind::Data) data.push_back(&b);
        }

    std::string out;
    // Title and the header's own lines (those without frames) as plain lines.
    const auto plainLines = [&](const std::vector<const TBox*>& boxes) {
        for (const Row& row : RowsOf(boxes)) {
            std::string line;
            for (const TBox* b : row.boxes) {
                // Framed boxes are the table's header cells, handled by the table below.
                if (b->Frames) continue;
                const std::string t = Trim(b->Text);
                if (t.empty()) continue;
                if (!line.empty()) line += "    ";
                line += t;
            }
            if (!line.empty()) out += line + "\n";
        }
    };
    plainLines(title);
    plainLines(header);

    // The ruled table: columns by x of the framed header cells and the data
    // cells; widths from the longest text of each column.
    std::vector<const TBox*> headCells;
    for (const TBox* b : header)
        if (b->Frames) headCells.push_back(b);
    std::vector<long> xs;
    for (const TBox* b : headCells) xs.push_back(std::lround(b->X));
    for (const TBox* b : data) xs.push_back(std::lround(b->X));
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // With no framed header cell and no data box there is no table, so only the plain lines are
    // returned.
    if (xs.empty()) return out;
    const auto column = [&](const TBox* b) {
        // Every box's rounded x was put into xs, so lower_bound lands on it exactly and gives its
        // column index.
        return static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), std::lround(b->X)) - xs.begin());
    };

    // Header lines: a cell's text may have several lines.
    size_t headLines = 0;
    std::vector<std::vector<std::string>> headText(xs.size());
    for (const TBox* b : headCells) {
        auto lines = SplitLines(b->Text);
        for (auto& l : lines) l = Trim(l);
        headLines = std::max(headLines, lines.size());
        headText[column(b)] = std::move(lines);
    }
    // Data rows: one per record (a two-column line holds two records but is
    // one line, as printed).
    std::vector<std::vector<std::string>> rows;
    {
        // The running order leads the key, so rows keep the order the boxes were collected in,
        // page after page, even when a later page reuses an earlier top.
        std::map<std::pair<size_t, long>, std::vector<std::string>> byRow;  // (order, top)
        size_t order = 0;
        long lastTop = -1;
        const TBox* prev = nullptr;
        for (const TBox* b : data) {
            const long top = std::lround(b->Y);
            // A new row starts when the top or the record changes. Two boxes at top 120 of record
            // 5 share one row; a third at top 120 of record 6 opens the next.
            if (!prev || top != lastTop || b->Record != prev->Record) ++order;
            lastTop = top;
            prev = b;
            auto& cells = byRow[{order, top}];
            cells.resize(xs.size());
            std::string t = b->Text;
            std::replace(t.begin(), t.end(), '\n', ' ');
            cells[column(b)] = Trim(t);
        }
        for (auto& [key, cells] : byRow) rows.push_back(std::move(cells));
    }
    std::vector<size_t> width(xs.size(), 0);
    for (size_t c = 0; c < xs.size(); ++c)
        for (const auto& l : headText[c]) width[c] = std::max(width[c], Utf8Length(l));
    for (const auto& r : rows)
        for (size_t c = 0; c < xs.size(); ++c) width[c] = std::max(width[c], Utf8Length(r[c]));

    const auto emit = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t c = 0; c < xs.size(); ++c) {
            // A column that no header or data text ever filled has width zero and is left out,
            // together with its separator.
            if (width[c] == 0) continue;
            const std::string& t = c < cells.size() ? cells[c] : std::string();
            if (!line.empty()) line += "  ";
            line += t;
            // The width is the column's maximum length, so it is never below this cell's length
            // and the padding count cannot wrap.
            line.append(width[c] - Utf8Length(t), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    };
    for (size_t i = 0; i < headLines; ++i) {
        std::vector<std::string> cells(xs.size());
        for (size_t c = 0; c < xs.size(); ++c)
            if (i < headText[c].size()) cells[c] = headText[c][i];
        emit(cells);
    }
    for (const auto& r : rows) emit(r);
    return out;
}

}  // namespace silotherm::report
