// Small UTF-8 helpers: limits are counted in characters, never in bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace silotherm {

// Number of characters (code points; a stray continuation byte counts as one).
size_t Utf8Length(std::string_view text);
// The first maxChars characters; never cuts a character in two.
std::string Utf8Truncate(std::string_view text, size_t maxChars);

}  // namespace silotherm
