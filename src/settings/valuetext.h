// How values are written as text in the settings file and read back.
//
// Integers and colours are decimal; booleans "1"/"0"; floating-point numbers
// with the program's decimal comma; date-times as "dd.mm.yyyy hh:nn:ss"
// (".zzz" added when there are milliseconds). Readers are tolerant of what a
// workstation or an editor may have written instead (a decimal point, hex
// integers, a date without the time, single-digit fields) and say "no value"
// for everything else, so the caller falls back to its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace silotherm {

// Decimal with an optional sign, or hex after "$" or "0x"; the whole text.
std::optional<int64_t> ParseIntegerValue(std::string_view text);

// Decimal comma or point, optional exponent; the whole text; finite only.
std::optional<double> ParseFloatValue(std::string_view text);
// The shortest text that reads back to the same double, with a decimal comma
// (or the given separator).
std::string FormatFloatValue(double value, char decimalSeparator = ',');

// "d.m.yyyy", "d.m.yy", optionally followed by " h:n", " h:n:s" or
// " h:n:s.z"; a two-digit year below 50 is in the 2000s.
std::optional<TDateTime> ParseDateTimeValue(std::string_view text);
std::string FormatDateTimeValue(TDateTime value);

}  // namespace silotherm
