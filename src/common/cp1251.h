// Code page 1251 <-> UTF-8 for the settings file and other files that keep
// the old encoding.
#pragma once

#include <string>
#include <string_view>

namespace silotherm {

std::string Cp1251ToUtf8(std::string_view text);
// Characters that code page 1251 lacks become '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace silotherm
