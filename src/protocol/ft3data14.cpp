/*
 * Reads the fields of a data-request reply by fixed octet position. Each helper asks Extra whether
 * count code 15 moves the later fields one octet on. Every octet passes through At, which throws
 * rather than read past the reply.
 */
#include "protocol/ft3data14.h"

#include <string>

#include "common/errors.h"

namespace silotherm {

namespace {

constexpr size_t kCountOctet = 6;
constexpr uint8_t kCountInOctet7 = 15;

uint8_t At(const ByteBuffer& reply, size_t i) {
    if (i >= reply.size()) throw EShareFT3Exception("Выход за границы массива");
    return reply[i];
}

// 1 when the count stands in octet 7, shifting the rest by one.
size_t Extra(const ByteBuffer& reply) {
    // Only the low nibble counts. Octet 6 = 0x2F gives 1, so the address is octets 8-9 and the
    // format octet is 10; 0x23 gives 0.
    return (At(reply, kCountOctet) & 0x0F) == kCountInOctet7 ? 1 : 0;
}

uint8_t FormatOctet(const ByteBuffer& reply) { return At(reply, 9 + Extra(reply)); }

}  // namespace

uint8_t GetCountDT_14(const ByteBuffer& reply) {
    const int code = At(reply, kCountOctet) & 0x0F;
    switch (code) {
        case 1: return 1;
        case 2: return 8;
        case 3: return 16;
        case 4: return 32;
        case 5: return 64;
        case kCountInOctet7: return At(reply, 7);
        default:
            throw EShareFT3Exception("Код числа каналов " + std::to_string(code) +
                                     " не поддерживается");
    }
}

uint16_t GetAddrCH_14(const ByteBuffer& reply) {
    const size_t e = Extra(reply);
    const uint16_t high = At(reply, 8 + e);
    // The address is read low octet first, so 0x34 followed by 0x12 gives 0x1234.
    return static_cast<uint16_t>(At(reply, 7 + e) | (high << 8));
}

uint8_t GetFormatDT_14(const ByteBuffer& reply) { return FormatOctet(reply) & 0x0F; }

bool IsLastTrust_14(const ByteBuffer& reply) { return (FormatOctet(reply) & 0x20) != 0; }

bool IsFldPresent_14(const ByteBuffer& reply) { return (FormatOctet(reply) & 0x80) != 0; }

uint16_t GetPosDT_14(const ByteBuffer& reply) { return static_cast<uint16_t>(10 + Extra(reply)); }

}  // namespace silotherm
