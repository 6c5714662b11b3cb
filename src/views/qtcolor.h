// The program keeps colours as 0x00BBGGRR (red in the low byte), in memory
// and in the settings file. Widgets convert here, once, never by hand.
#pragma once

#include <QColor>
#include <cstdint>

namespace silotherm {

inline QColor ToQColor(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& colour);

}  // namespace silotherm
