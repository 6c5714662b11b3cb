/*
 * Reads the replay file once into lines and answers each data request from the first matching
 * line. The scan starts at a position shared by every instance in the process. Load splits the
 * text. Find builds the channel's pattern, moves the shared position and hands the rest of the
 * line to ParsePairs.
 */
#include "polling/nocomreplay.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "common/fileio.h"
#include "common/msgline.h"

namespace silotherm {

namespace {

// Only one poll runs at a time, but the position outlives each poll.
std::atomic<size_t> gNextLine{0};

constexpr char kReplyMarker[] = "->:  ";
constexpr size_t kMaxReplyOctets = 18;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Pairs of hex digits from `pos`, each followed by one blank (the last may
// end the line), at most 18.
ByteBuffer ParsePairs(const std::string& line, size_t pos) {
    ByteBuffer out;
    // Example: "0A 1B" gives {0x0A, 0x1B}. A pair followed by anything but a blank is kept and
    // ends the parse; a non-hex digit ends it before that pair.
    while (out.size() < kMaxReplyOctets && pos + 1 < line.size()) {
        const int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        pos += 2;
        if (pos < line.size() && line[pos] != ' ') break;
        ++pos;
    }
    return out;
}

}  // namespace

TNoComReplay::TNoComReplay(std::string path) : path_(std::move(path)) {}

void TNoComReplay::ResetPosition() { gNextLine.store(0); }

void TNoComReplay::Load() {
    // Set before reading, so an unreadable file is posted once and every later search finds no
    // lines.
    loaded_ = true;
    std::string text;
    try {
        text = ReadFileLimited(path_, kMaxNoComFileBytes);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        // Lines are split at '\n' with a trailing '\r' dropped; a final newline adds no empty
        // line, while empty lines in between are kept.
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines_.emplace_back(text, start, stop - start);
        start = end + 1;
    }
}

bool TNoComReplay::Find(uint16_t channel, ByteBuffer& reply) {
    if (!loaded_) Load();
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "94 10 %.2X %.2X", channel & 0xFF, channel >> 8);
    for (size_t i = gNextLine.load(); i < lines_.size(); ++i) {
        if (lines_[i].find(pattern) == std::string::npos) continue;
        // The matching line itself, not the one after it, is where the next search starts, so the
        // same line can answer again.
        gNextLine.store(i);
        const size_t marker = lines_[i].find(kReplyMarker);
        reply = marker == std::string::npos ? ByteBuffer{}
                                            : ParsePairs(lines_[i], marker + sizeof kReplyMarker - 1);
        return true;
    }
    gNextLine.store(0);
    return false;
}

}  // namespace silotherm
