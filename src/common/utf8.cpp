/*
 * Counts and cuts UTF-8 text by characters, taking each byte that is not a continuation byte, and
 * the first byte always, as a character's start.
 */
#include "utf8.h"

namespace silotherm {

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i])) || i == 0) ++count;
    return count;
}

std::string Utf8Truncate(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != 0 && IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        // Reached at the start of character maxChars + 1, so the cut falls before its lead byte;
        // maxChars 0 gives an empty string.
        if (chars == maxChars) return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

}  // namespace silotherm
