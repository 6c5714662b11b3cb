/*
 * Converts between the controller's 7- and 5-octet binary time stamps and TDateTime. Decoding
 * masks each field to its bit width and takes the year as 2000 plus its low 7 bits. An all-zero
 * stamp means no time and decodes to 0. Encoding packs the day of week into the day octet and
 * keeps only the year's last two digits, which is what Time2aHolds checks.
 */
#include "protocol/ft3time.h"

#include "common/errors.h"

namespace silotherm {

namespace {

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// ms: milliseconds within the minute; p: minute, hour, day, month, year.
TDateTime DecodeFields(unsigned ms, const uint8_t* p) {
    // Example: year octet 0x98 gives 2000 + 24; day octet 69 (day 5 plus 32 times weekday 2) gives
    // day 5.
    return EncodeDateTime(2000 + (p[4] & 0x7F), p[3] & 0x0F, p[2] & 0x1F, p[1] & 0x1F,
                          p[0] & 0x3F, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000));
}

}  // namespace

TDateTime Time2aToDateTime(const Time2a& stamp) {
    if (AllZero(stamp.data(), stamp.size())) return 0.0;
    // Milliseconds are little-endian in the first two octets; example 0x30 0x75 is 30000 ms,
    // second 30, millisecond 0.
    return DecodeFields(stamp[0] | (stamp[1] << 8), stamp.data() + 2);
}

TDateTime DecodeTime_2a(const ByteBuffer& buffer, uint16_t pos, bool full) {
    const size_t len = full ? kTime2aLen : kTime2aShortLen;
    if (size_t{pos} + len > buffer.size()) throw EShareFT3Exception("Выход за границы массива");
    const uint8_t* p = buffer.data() + pos;
    if (full) {
        Time2a stamp;
        std::copy(p, p + kTime2aLen, stamp.begin());
        return Time2aToDateTime(stamp);
    }
    if (AllZero(p, len)) return 0.0;
    return DecodeFields(0, p);
}

bool Time2aHolds(TDateTime dt) {
    const int year = DecodeDateTime(dt).year;
    return year >= kTime2aFirstYear && year <= kTime2aLastYear;
}

Time2a EncodeTime2a(TDateTime dt) {
    const DateTimeParts t = DecodeDateTime(dt);
    // Example 12:34:56.789 gives 56789 ms, written as 0xD5 then 0xDD.
    const unsigned ms = static_cast<unsigned>(t.second * 1000 + t.msec);
    return Time2a{static_cast<uint8_t>(ms & 0xFF),
                  static_cast<uint8_t>(ms >> 8),
                  static_cast<uint8_t>(t.minute),
                  static_cast<uint8_t>(t.hour),
                  static_cast<uint8_t>(t.day + 32 * t.dayOfWeek),
                  static_cast<uint8_t>(t.month),
                  static_cast<uint8_t>(t.year % 100)};
}

}  // namespace silotherm
