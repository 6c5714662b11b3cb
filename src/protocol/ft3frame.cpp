/*
 * Builds and checks FT3 frames in a caller-owned buffer. A table-driven CRC covers each block;
 * MakePackageFT3 lays user octets after A0 26 and the length octet, TestPackageCRC_FT3 recomputes
 * every block's CRC, and CollectUserOctetsFT3 reads the user octets back out. Positions are a
 * block start plus an index within the block. NextPosFT3 moves that pair and, while building,
 * closes each full 16-octet block by writing its CRC behind it, so a full block occupies 18
 * octets. Every bounds failure throws EShareFT3Exception with the one shared text.
 */
#include "ft3frame.h"

#include <array>
#include <cstdio>

#include "common/errors.h"

namespace silotherm {

namespace {

constexpr const char* kOutOfRange = "Выход за границы массива";

// For each possible top octet of the running CRC, precomputes the eight MSB-first shift-and-XOR
// steps with the polynomial, so CrcFT3Of handles a whole octet with one lookup.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x3D65 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

[[noreturn]] void OutOfRange() { throw EShareFT3Exception(kOutOfRange); }

}  // namespace

// Each step XORs the table entry for (top CRC octet XOR data octet) into the CRC shifted left by
// 8; the complement is applied only once, at the end.
uint16_t CrcFT3Of(const uint8_t* data, size_t count) {
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return static_cast<uint16_t>(~crc);
}

uint32_t CRC_FT3(ByteBuffer& buffer, uint16_t start, uint16_t count) {
    // The sum is done in size_t, so start + count cannot wrap in 16 bits; end + 2 must fit because
    // the CRC goes to end and end + 1.
    const size_t end = static_cast<size_t>(start) + count;
    if (end + 2 > buffer.size()) OutOfRange();
    const uint16_t crc = CrcFT3Of(buffer.data() + start, count);
    buffer[end] = static_cast<uint8_t>(crc >> 8);
    buffer[end + 1] = static_cast<uint8_t>(crc & 0xFF);
    return static_cast<uint32_t>(end);
}

// The length octet counts itself as the first octet of block 0, so a frame holds L + 1 octets
// padded to at least 16, plus the two start octets and two CRC octets per started block; example L
// = 20 gives n = 21 and 21 + 2 + 2*2 = 27.
uint16_t CalcLenPackageFT3(uint8_t length) {
    const unsigned n = length + 1u < 16u ? 16u : length + 1u;
    return static_cast<uint16_t>(n + 2 + 2 * ((n + 15) / 16));
}

void NextPosFT3(ByteBuffer& buffer, uint16_t& blockStart, uint16_t& index, bool withCrc) {
    // The index is advanced first and the new position is checked, so the caller may write at the
    // returned position; a full block (index 16) puts its CRC at blockStart + 16 and + 17.
    ++index;
    // The empty test guards buffer.size() - 1, which would otherwise wrap to the largest size_t.
    if (buffer.empty() || static_cast<size_t>(blockStart) + index > buffer.size() - 1) OutOfRange();
    if (index >= 16) {
        // The next block would start beyond the 16-bit position: it would
        // wrap round to the front of the buffer.
        if (blockStart + 18u > kFT3MaxPosition) OutOfRange();
        if (withCrc) CRC_FT3(buffer, blockStart, 16);
        blockStart = static_cast<uint16_t>(blockStart + 18);
        index = 0;
    }
}

// The frame is built in a zeroed work area of kFT3WorkArea octets and swapped in only at the end,
// so on a throw the caller's buffer still holds its user data.
void MakePackageFT3(ByteBuffer& buffer, uint16_t withoutLength) {
    ByteBuffer work(kFT3WorkArea, 0);
    work[0] = kFT3Start0;
    work[1] = kFT3Start1;
    uint16_t blockStart = 2;
    uint16_t index = 0;
    // With withoutLength = 0 the count goes to position 2 and the user octets start at index 1;
    // otherwise the first user octet lands at position 2 as the length octet.
    if (withoutLength == 0) {
        work[2] = static_cast<uint8_t>(buffer.size() & 0xFF);
        index = 1;
    }
    for (uint8_t octet : buffer) {
        const size_t pos = static_cast<size_t>(blockStart) + index;
        if (pos >= work.size()) OutOfRange();
        work[pos] = octet;
        // Each full block gets its CRC here as it closes, so after the loop only a partial last
        // block still needs one.
        NextPosFT3(work, blockStart, index, true);
    }
    // Example: a length octet and three user octets leave blockStart 2, index 4; 6 < 20, so index
    // becomes 16 and block 0 is padded with the work area's zeros.
    if (blockStart + index < 20) index = 16;  // block 0 is always padded to 16 octets
    // Index 0 means the last octet exactly filled a block whose CRC NextPosFT3 already wrote.
    if (index > 0) {
        CRC_FT3(work, blockStart, index);
        index = static_cast<uint16_t>(index + 2);
    }
    // Trims the work area to the last block's start plus its octets and CRC.
    work.resize(static_cast<size_t>(blockStart) + index);
    buffer.swap(work);
}

// An empty buffer is wrapped without touching a control octet.
void MakePackageFT31(ByteBuffer& buffer, uint16_t withoutLength) {
    if (!buffer.empty()) buffer[0] |= 0x80;
    MakePackageFT3(buffer, withoutLength);
}

void TestPackageCRC_FT3(ByteBuffer& buffer, uint16_t length) {
    // Block starts are 16-bit: beyond that they would wrap round, leave
    // blocks unchecked and write recomputed CRCs over earlier octets.
    if (length == 0 && buffer.size() > kFT3MaxPosition) OutOfRange();
    // A block is 16 octets while 18 more fit within len, otherwise what is left less two CRC
    // octets; example len 27 gives a 16-octet block at 2 and a 5-octet block at 20 with its CRC at
    // 25 and 26.
    const long len = length == 0 ? static_cast<long>(buffer.size()) : length;
    long blockStart = 2;
    while (blockStart < len) {
        const long blockLen = blockStart + 18 <= len ? 16 : len - blockStart - 2;
        // A remainder of two octets or fewer gives blockLen below 1 and is refused, as is a block
        // whose CRC lies past the buffer.
        if (blockLen < 1 || static_cast<long>(buffer.size()) < blockStart + blockLen + 2)
            OutOfRange();
        const size_t crcPos = static_cast<size_t>(blockStart + blockLen);
        // CRC_FT3 overwrites the stored pair with the recomputed one, so the received pair is
        // saved first and compared after.
        const uint8_t got0 = buffer[crcPos], got1 = buffer[crcPos + 1];
        CRC_FT3(buffer, static_cast<uint16_t>(blockStart), static_cast<uint16_t>(blockLen));
        const uint8_t want0 = buffer[crcPos], want1 = buffer[crcPos + 1];
        if (want0 != got0 || want1 != got1) {
            if (buffer.size() > 7) buffer[7] = 0xF3;
            char text[96];
            // Shown as 16-bit numbers whose low byte is the first CRC octet.
            std::snprintf(text, sizeof text, "Ошибка CRC.\rНадо : %4.4X\rПолучили : %4.4X",
                          static_cast<unsigned>(want0 | (want1 << 8)),
                          static_cast<unsigned>(got0 | (got1 << 8)));
            throw EErrCRC(text);
        }
        blockStart += blockLen + 2;
    }
}

bool TestNew(uint8_t control) { return (control & 0x80) != 0; }

// Starts at index 1, past the length octet, and after each 16th position jumps 18 octets on so the
// CRC pair is skipped; example: the 15th user octet is at position 17, the 16th at 20.
ByteBuffer CollectUserOctetsFT3(const ByteBuffer& frame, size_t count) {
    ByteBuffer out;
    out.reserve(count);
    size_t blockStart = 2, index = 1;
    for (size_t k = 0; k < count; ++k) {
        if (blockStart + index >= frame.size()) OutOfRange();
        out.push_back(frame[blockStart + index]);
        if (++index == 16) {
            blockStart += 18;
            index = 0;
        }
    }
    return out;
}

}  // namespace silotherm
