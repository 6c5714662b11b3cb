/*
 * Maps the equipment dialog's parameter codes to the controller's parameter number and sub-index,
 * and to caption text. The six channel codes are kChannelCodeBase plus channel 1..6 and all map to
 * parameter 305; 332 takes its sub-index from the caller.
 */
#include "protocol/paramcode.h"

#include <algorithm>

namespace silotherm {

namespace {

constexpr int kChannelCodeBase = 3050;

// The lower bound is strict: 3050 itself is no channel code.
bool IsChannelCode(int code) { return code > kChannelCodeBase && code <= kChannelCodeBase + 6; }

}  // namespace

bool IsParamCode(int code) {
    return std::find(kAllParamCodes.begin(), kAllParamCodes.end(), code) != kAllParamCodes.end();
}

TParamRef ParamRefOfCode(int code, uint8_t port332) {
    if (IsChannelCode(code)) return {305, static_cast<uint8_t>(code - kChannelCodeBase)};
    if (code == 332) return {332, port332};
    return {static_cast<uint16_t>(code), 0};
}

std::string ParamCodeName(int code) {
    switch (code) {
        case 300: return "\"Сопротивление терморезистора\"";
        case 301: return "\"Сопротивление делителя R1\"";
        case 302: return "\"Сопротивление делителя R2\"";
        case 303: return "\"Сопротивление измерительного\nшунта\"";
        case 304: return "\"Коэффициент преобразования\"";
        case 332: return "\"Адрес порта\"";
        default: break;
    }
    // Example 3053 puts channel 3 into the caption.
    if (IsChannelCode(code))
        return "\"Коэффициент коррекции\nканал №" + std::to_string(code - kChannelCodeBase) + "\"";
    return {};
}

}  // namespace silotherm
