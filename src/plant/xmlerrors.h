// Russian texts of the XML reader's errors, and where in a file a reader
// stopped, for the red lines of the file readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace silotherm {

// No place in the file: the file as a whole is the problem.
inline constexpr uint64_t kNoOffset = UINT64_MAX;

// The reader's status code (pugi::xml_parse_status): what went wrong.
std::string XmlErrorText(int status);

// " (строка L, смещение N)": the 1-based line and the byte offset; empty
// for kNoOffset.
std::string FileLocation(uint64_t offset, int64_t line);

// The 1-based line of a byte offset: in a text, and in a file (read again
// up to the offset; 0 when it cannot be read).
int64_t LineAt(std::string_view text, uint64_t offset);
int64_t LineInFile(const std::string& path, uint64_t offset);

}  // namespace silotherm
