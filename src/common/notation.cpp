#include "notation.h"

#include <cstdio>

namespace silotherm {

const Notation& ProgramNotation() {
    static const Notation russian{};
    return russian;
}

const Notation& MachineNotation() {
    static const Notation machine = [] {
        Notation n;
        n.decimalSeparator = '.';
        return n;
    }();
    return machine;
}

std::string FormatFixed(double value, int decimals, int width, const Notation& notation) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    std::string out(buf);
    if (notation.decimalSeparator != '.') {
        for (char& c : out)
            if (c == '.') c = notation.decimalSeparator;
    }
    return out;
}

}  // namespace silotherm
