/*
 * Exposes frame building, CRC and block-walk functions to C callers. Each checks its pointers,
 * then runs the call under Guard so exceptions become status codes. NextPosFT3 advances the
 * caller's block start and index in place through the passed pointers.
 */
#include "ft3share_internal.h"
#include "protocol/ft3frame.h"

using namespace silotherm;
using namespace silotherm::ft3share;

extern "C" {

int CRC_FT3(ft3_buffer* buffer, uint16_t start, uint16_t count, uint32_t* result) {
    if (!buffer || !result) return BadArgument("buffer/result");
    return Guard([&] { *result = silotherm::CRC_FT3(buffer->bytes, start, count); });
}

uint16_t CalcLenPackageFT3(uint8_t length) { return silotherm::CalcLenPackageFT3(length); }

int MakePackageFT3(ft3_buffer* buffer, uint16_t withoutLength) {
    if (!buffer) return BadArgument("buffer");
    return Guard([&] { silotherm::MakePackageFT3(buffer->bytes, withoutLength); });
}

int MakePackageFT31(ft3_buffer* buffer, uint16_t withoutLength) {
    if (!buffer) return BadArgument("buffer");
    return Guard([&] { silotherm::MakePackageFT31(buffer->bytes, withoutLength); });
}

int NextPosFT3(ft3_buffer* buffer, uint16_t* blockStart, uint16_t* index, int withCrc) {
    if (!buffer || !blockStart || !index) return BadArgument("buffer/blockStart/index");
    // withCrc is reduced to a bool, so any nonzero value writes the CRC of a block being closed.
    return Guard([&] { silotherm::NextPosFT3(buffer->bytes, *blockStart, *index, withCrc != 0); });
}

int TestPackageCRC_FT3(ft3_buffer* buffer, uint16_t length) {
    if (!buffer) return BadArgument("buffer");
    // Only the whole-buffer case (length 0) needs the size check, since an explicit length is
    // already held to 16 bits.
    if (length == 0 && Oversized(buffer)) return OversizedBuffer();
    return Guard([&] { silotherm::TestPackageCRC_FT3(buffer->bytes, length); });
}

int TestNew(uint8_t control) { return silotherm::TestNew(control) ? 1 : 0; }

}
