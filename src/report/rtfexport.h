// RTF 1.x export of a prepared report, for word processors: every line of a
// band becomes a table row at the box positions (frames as cell borders,
// fills as cell shading), gaps as spacing paragraphs, a page break between
// pages; texts as \uN? escapes, so any word processor reads the Cyrillic
// whatever its code page; fonts and colours declared in their tables.
#pragma once

#include <string>

#include "report/prepared.h"

namespace silotherm::report {

std::string ExportRtf(const TPreparedReport& report);

// Text as RTF: ASCII as is (with \\, \{, \} escaped), line breaks as \line,
// every other character as \uN? (UTF-16 units, signed).
std::string RtfEscape(std::string_view utf8);

}  // namespace silotherm::report
