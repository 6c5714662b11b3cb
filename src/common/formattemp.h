#pragma once

#include <string>

#include "notation.h"

namespace silotherm {

// Temperature text for views and reports: "%5.<n>f"; n above 3 selects the
// half-degree display (whole degrees and halves, one decimal).
std::string FormatTemp(int decimals, double value,
                       const Notation& notation = ProgramNotation());

}  // namespace silotherm
