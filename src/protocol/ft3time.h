// The controller's date-time stamp: the 7-octet binary time of the IEC 60870-5
// companion standards (milliseconds within the minute, minute, hour, day,
// month, year - 2000) and its 5-octet short form without the milliseconds.
#pragma once

#include <array>
#include <cstdint>

#include "common/datetime.h"
#include "protocol/ft3frame.h"

namespace silotherm {

inline constexpr size_t kTime2aLen = 7;       // full form
inline constexpr size_t kTime2aShortLen = 5;  // minute, hour, day, month, year

using Time2a = std::array<uint8_t, kTime2aLen>;

// All seven octets zero is "no time" and gives 0. Bits outside the fields
// (day of week, flags) are ignored. Throws EConvertError for a stamp that
// names no real date or time (month 13, minute 60, 60000 ms and above).
TDateTime Time2aToDateTime(const Time2a& stamp);

// The stamp at buffer[pos]: 7 octets when full, otherwise the short form
// (seconds and milliseconds 0; five zero octets give 0). Throws
// EShareFT3Exception "Выход за границы массива" when the stamp does not lie
// wholly inside the buffer, EConvertError as Time2aToDateTime.
TDateTime DecodeTime_2a(const ByteBuffer& buffer, uint16_t pos, bool full);

// The years a written stamp tells apart: it carries the year modulo 100.
inline constexpr int kTime2aFirstYear = 2000;
inline constexpr int kTime2aLastYear = 2099;

// Whether the stamp the system writes holds the date-time (as rounded to the
// millisecond) without losing its century.
bool Time2aHolds(TDateTime dt);

// The stamp the system writes: second * 1000 + millisecond, minute, hour,
// day + 32 * day of week (1 = Sunday ... 7 = Saturday), month, year mod 100.
Time2a EncodeTime2a(TDateTime dt);

}  // namespace silotherm
