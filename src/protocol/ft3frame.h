// The FT3 frame codec: start octets A0 26, a length octet, the user data cut
// into blocks of 16 octets, each block followed by its CRC (high octet first).
// Pure functions on a caller-owned byte buffer; no input or output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace silotherm {

using ByteBuffer = std::vector<uint8_t>;

inline constexpr uint8_t kFT3Start0 = 0xA0;
inline constexpr uint8_t kFT3Start1 = 0x26;
inline constexpr uint8_t kSystemAddress = 250;  // the system's own station address
inline constexpr size_t kFT3WorkArea = 512;     // the largest frame ever built
// Positions in a frame are 16-bit: no buffer the frame functions walk may be
// longer than this.
inline constexpr size_t kFT3MaxPosition = 0xFFFF;

// CRC-16 (polynomial 0x3D65, initial 0, no reflection, complemented) of
// `count` octets at `data`.
uint16_t CrcFT3Of(const uint8_t* data, size_t count);

// CRC of count octets from start, written behind them high octet first;
// returns start + count. Throws EShareFT3Exception when that reaches past the buffer.
uint32_t CRC_FT3(ByteBuffer& buffer, uint16_t start, uint16_t count);

// Whole frame length for the length octet L.
uint16_t CalcLenPackageFT3(uint8_t length);

// Replaces the user data in the buffer by the complete frame. With
// withoutLength = 0 the length octet is the count of user octets; otherwise
// the caller's first octet serves as the length octet.
void MakePackageFT3(ByteBuffer& buffer, uint16_t withoutLength);
// Sets bit 7 of the control octet (new layout) first.
void MakePackageFT31(ByteBuffer& buffer, uint16_t withoutLength);

// Advances (block start, index in block) to the next user octet; with withCrc
// it closes a full block by writing its CRC. Throws EShareFT3Exception when
// the position passes the buffer's last index or the next block start would
// not fit in 16 bits.
void NextPosFT3(ByteBuffer& buffer, uint16_t& blockStart, uint16_t& index, bool withCrc);

// Verifies every block CRC of the first `length` octets (0: the whole buffer,
// which must then be at most kFT3MaxPosition octets long). On a mismatch the
// failing block carries the recomputed CRC, octet 7 (when the buffer has one)
// becomes 0xF3, and EErrCRC is thrown. "Выход за границы массива"
// (EShareFT3Exception) when the blocks do not fit the buffer.
void TestPackageCRC_FT3(ByteBuffer& buffer, uint16_t length);

// Bit 7 of the control octet: the new link-header layout.
bool TestNew(uint8_t control);

// Collects `count` user octets of a frame from block start 2, index 1, skipping
// the CRC pairs. Throws EShareFT3Exception "Выход за границы массива" instead of
// reading past the buffer.
ByteBuffer CollectUserOctetsFT3(const ByteBuffer& frame, size_t count);

}  // namespace silotherm
