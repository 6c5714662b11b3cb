// How numbers and dates are written. Everything the operator sees, prints or
// finds in the program's files uses ProgramNotation() (Russian regional
// defaults); machine-readable command-line output uses MachineNotation().
#pragma once

#include <string>

namespace silotherm {

struct Notation {
    char decimalSeparator = ',';
    char dateSeparator = '.';
    char timeSeparator = ':';
    std::string shortDateFormat = "dd.mm.yyyy";
    std::string longDateFormat = "d mmmm yyyy 'г.'";
    std::string shortTimeFormat = "hh:nn";
    std::string longTimeFormat = "hh:nn:ss";
    std::string timeAmString;  // empty: 24-hour clock
    std::string timePmString;
};

const Notation& ProgramNotation();
const Notation& MachineNotation();

// printf "%<width>.<decimals>f" with the notation's decimal separator.
std::string FormatFixed(double value, int decimals, int width, const Notation& notation);

}  // namespace silotherm
