/*
 * Prepares the operator's procedure text for the compiler and keeps a map back to it. Wrap trims
 * the text, finds where the trimmed part starts, and may turn a bare expression into an
 * assignment. It then adds the function header and, if needed, begin and end, recording one
 * LineOrigin per compiled line. ToOperator reads that table to turn a compiler position into one
 * in the operator's text.
 */
#include "procedure/wrap.h"

#include <algorithm>

namespace silotherm::procedure {
namespace {

// Every control byte and the space count as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
// UTF-8 continuation bytes; CharCount skips them so columns count characters, not bytes.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Only ASCII letters are lowered; multi-byte UTF-8 passes unchanged.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits at CR LF, LF or a lone CR.
std::vector<std::string_view> SplitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            lines.push_back(s.substr(start, i - start));
            // CR LF is a single break: the LF is consumed with its CR.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // The last piece is always pushed, so even empty text yields one line, and a trailing break
    // yields an empty last line.
    lines.push_back(s.substr(start));
    return lines;
}

int CharCount(std::string_view s) {
    int n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

}  // namespace

WrappedText Wrap(std::string_view text) {
    WrappedText w;
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1])) --last;

    // Where the trimmed text starts in the operator's text.
    SourcePos start;
    for (size_t i = 0; i < first; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++start.line;
            start.col = 1;
        } else if (text[i] != '\r') {
            ++start.col;
        }
    }

    const std::string_view body = text.substr(first, last - first);
    std::vector<std::string_view> src = SplitLines(body);
    std::vector<std::string> out(src.begin(), src.end());
    std::vector<WrappedText::LineOrigin> origin(src.size());
    for (size_t k = 0; k < src.size(); ++k) {
        origin[k].line = start.line + static_cast<int>(k);
        // Only the first line can start mid-line.
        origin[k].colShift = k == 0 ? start.col - 1 : 0;
    }
    // One column past the trimmed text's last character; appended lines map here.
    w.end_ = {origin.back().line, CharCount(src.back()) + 1 + origin.back().colShift};

    if (Lowered(body).find("result") == std::string::npos) {
        w.expression_ = true;
        static constexpr std::string_view kPrefix = "result:=";
        out.front().insert(0, kPrefix);
        // Example: with start column 1, colShift becomes -8, so compiled column 9 maps to operator
        // column 1; minCol 9 sends columns inside the prefix to that same first character.
        origin.front().colShift -= static_cast<int>(kPrefix.size());
        origin.front().minCol = static_cast<int>(kPrefix.size()) + 1;
        out.back() += ';';
    }

    WrappedText::LineOrigin header;
    header.kind = WrappedText::LineOrigin::Header;
    out.insert(out.begin(), "function main : Variant;");
    origin.insert(origin.begin(), header);

    // Any case: a procedure that writes "Begin" must not get a second begin.
    std::string joined;
    for (const std::string& l : out) joined += l, joined += '\n';
    if (Lowered(joined).find("begin") == std::string::npos) {
        // The begin goes right after the header, before the body.
        out.insert(out.begin() + 1, "begin");
        origin.insert(origin.begin() + 1, header);
        out.push_back("end;");
        WrappedText::LineOrigin after;
        after.kind = WrappedText::LineOrigin::After;
        origin.push_back(after);
    }

    for (size_t k = 0; k < out.size(); ++k) {
        if (k) w.code_ += "\r\n";
        w.code_ += out[k];
    }
    w.lines_ = std::move(origin);
    return w;
}

SourcePos WrappedText::ToOperator(int line, int col) const {
    // Lines outside the table clamp to the text's start or end.
    if (line < 1) return {1, 1};
    if (static_cast<size_t>(line) > lines_.size()) return end_;
    const LineOrigin& o = lines_[line - 1];
    switch (o.kind) {
        case LineOrigin::Header: return {1, 1};
        case LineOrigin::After: return end_;
        case LineOrigin::Operator: break;
    }
    return {o.line, std::max(col, o.minCol) + o.colShift};
}

}  // namespace silotherm::procedure
