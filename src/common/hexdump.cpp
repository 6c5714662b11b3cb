/*
 * Turns bytes into text, three characters per byte: a blank, then the high and low nibble as hex
 * digits.
 */
#include "hexdump.h"

namespace silotherm {

std::string HexDump(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(size * 3);
    for (size_t i = 0; i < size; ++i) {
        out[i * 3] = ' ';
        out[i * 3 + 1] = kDigits[data[i] >> 4];
        out[i * 3 + 2] = kDigits[data[i] & 0x0F];
    }
    return out;
}

}  // namespace silotherm
