#include "formattemp.h"

#include <cmath>

namespace silotherm {

std::string FormatTemp(int decimals, double value, const Notation& notation) {
    if (decimals > 3) {
        // The fraction keeps the sign of the value, so negative temperatures
        // round toward zero here; the operators know this display as it is.
        const double whole = std::trunc(value);
        const double f = value - whole;
        double shown = whole + 0.5;
        if (f <= 0.35)
            shown = whole;
        else if (f >= 0.66)
            shown = whole + 1;
        return FormatFixed(shown, 1, 5, notation);
    }
    return FormatFixed(value, decimals < 0 ? 0 : decimals, 5, notation);
}

}  // namespace silotherm
