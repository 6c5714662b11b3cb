// Texts of numbers as Free Pascal's SysUtils writes them: FloatToStr of each
// real precision, and Format with its %d %u %x %f %e %g %s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "procedure/value.h"

namespace silotherm::procedure {

inline constexpr const char* kErrFormatIndex = "Invalid argument index in format";
inline constexpr const char* kErrFormatSpecifier = "Invalid format specifier :";

// FloatToStr: up to 15 significant digits (a Single: 10), exponent form below
// 1E-5 or from 1E15 (a Single: 1E10) up, both judged after the rounding.
std::string FloatToStrPascal(double v, char decimalSeparator);
std::string FloatToStrSingle(float v, char decimalSeparator);
std::string FloatToStrExtended(long double v, char decimalSeparator);

// One element of Format's array of constants, as the compiler passes it: an
// integer of up to 32 bits (a Cardinal too) as its 32-bit pattern, an Int64, a
// QWord, a real of any precision as an Extended, a text, a Char, a Boolean or
// a Variant.
struct FormatArg {
    enum class Kind : uint8_t { Int32, Int64, UInt64, Real, String, Char, Bool, Variant } kind = Kind::Int32;
    int64_t i = 0;
    long double r = 0.0L;
    std::string s;
    Value v;
};

// Throws PascalError with Free Pascal's texts when a specifier is malformed or
// does not fit its argument.
std::string FormatPascal(const std::string& fmt, const std::vector<FormatArg>& args, char decimalSeparator);

}  // namespace silotherm::procedure
