// Russian texts of the XML reader's errors, for the red lines of the file
// readers.
#pragma once

#include <cstdint>
#include <string>

namespace silotherm {

// The reader's status code (pugi::xml_parse_status) and the byte offset in
// the file where it stopped: "<what went wrong> (смещение <offset>)".
std::string XmlErrorText(int status, uint64_t offset);

}  // namespace silotherm
