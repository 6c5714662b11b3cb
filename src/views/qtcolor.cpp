/*
 * Packs a QColor into 0x00BBGGRR after toRgb converts any other colour spec, dropping alpha: red
 * 0x12, green 0x34 and blue 0x56 give 0x563412.
 */
#include "views/qtcolor.h"

namespace silotherm {

uint32_t FromQColor(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8) |
           (static_cast<uint32_t>(rgb.blue()) << 16);
}

}  // namespace silotherm
