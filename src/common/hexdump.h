#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace silotherm {

// " DB 01 FA": a blank before every upper-case pair, the first included.
std::string HexDump(const uint8_t* data, size_t size);
inline std::string HexDump(const std::vector<uint8_t>& bytes) {
    return HexDump(bytes.data(), bytes.size());
}

}  // namespace silotherm
