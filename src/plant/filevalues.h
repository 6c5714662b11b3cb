// How values are written in the layout and data files, and read back.
//
// Written in one fixed notation, the Russian regional defaults, so that files
// move between this program and Russian workstations: decimal comma, dates
// dd.mm.yyyy hh:nn:ss. Readers also take a decimal point. Nothing here
// depends on the C library's locale or allocates per value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace silotherm {

// Shortest form with up to 15 significant digits (as printf "%.15g"), with a
// decimal comma: 20,5  -999  20,054296875  1e-05. Appended to out.
void AppendFileFloat(std::string& out, double v);
std::string FormatFileFloat(double v);

// The date-time of whole local seconds since 1970 (a point's UnixTime):
// "dd.mm.yyyy hh:nn:ss"; the date alone at exactly midnight, the time alone on
// day 0 (30.12.1899). Appended to out.
void AppendFileDateTime(std::string& out, int64_t unixSeconds);
// A date-time rounded to the nearest second, written as above.
std::string FormatFileDateTime(TDateTime t);

// "True" / "False".
const char* FormatFileBool(bool v);

// The whole text (blanks around it allowed) as a decimal number with a comma
// or a point, an optional sign and exponent; false for anything else and for
// infinities and NaN.
bool ParseFileFloat(std::string_view text, double& out);
// A whole decimal number with an optional sign.
bool ParseFileInt(std::string_view text, int64_t& out);
// Unix seconds of a moment within the calendar (years 1 to 9999).
bool ParseFileUnixTime(std::string_view text, int64_t& out);
// "d.m.yyyy", "h:nn[:ss[.zzz]]" or both separated by blanks; false for any
// other form (another regional format) or a date that does not exist.
bool ParseFileDateTime(std::string_view text, TDateTime& out);
// "True"/"False" in any case, or a whole number (0 is false).
bool ParseFileBool(std::string_view text, bool& out);

}  // namespace silotherm
