#include "notation.h"

#include <charconv>
#include <system_error>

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
    // to_chars ignores the C library's regional settings, which a GUI toolkit
    // switches to the workstation's: the notation alone decides the separator.
    char buf[400];
    if (decimals < 0) decimals = 0;
    if (decimals > 60) decimals = 60;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string("?");
    for (char& c : out)
        if (c == '.') c = notation.decimalSeparator;
    if (width > 0 && out.size() < static_cast<size_t>(width))
        out.insert(0, static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

}  // namespace silotherm
