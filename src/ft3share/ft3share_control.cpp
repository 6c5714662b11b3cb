/*
 * Exposes the controller date-time, identifier-text and data-request (command 0x14) helpers to C
 * callers. Each function first rejects null pointers with FT3_EARG. It then runs the library call
 * inside Guard, which clears the thread's last message and turns a thrown exception into a status
 * code. Because every lambda assigns *result only after the library call returns, a failing call
 * leaves *result as it was.
 */
#include <algorithm>

#include "ft3share_internal.h"
#include "protocol/ft3data14.h"
#include "protocol/ft3time.h"
#include "protocol/rcontrol.h"

using namespace silotherm::ft3share;

extern "C" {

int Time2aToDateTime(const uint8_t stamp[7], double* result) {
    if (!stamp || !result) return BadArgument("stamp/result");
    return Guard([&] {
        silotherm::Time2a s;
        // Exactly s.size() octets are copied, the stamp type's own length, so the caller's array
        // must hold that many.
        std::copy(stamp, stamp + s.size(), s.begin());
        *result = silotherm::Time2aToDateTime(s);
    });
}

int DecodeTime_2a(const ft3_buffer* buffer, uint16_t pos, int full, double* result) {
    if (!buffer || !result) return BadArgument("buffer/result");
    // full is reduced to a bool, so any nonzero value asks for the long form.
    return Guard([&] { *result = silotherm::DecodeTime_2a(buffer->bytes, pos, full != 0); });
}

int DecodeIDDevFT3(uint32_t id, char* text, size_t capacity) {
    if (!text) return BadArgument("text");
    int status = FT3_OK;
    // Guard and CopyText report separately: an exception thrown inside the lambda wins; otherwise
    // the CopyText status is returned, for example FT3_ETEXT when capacity is too small.
    const int guarded = Guard([&] { status = CopyText(silotherm::DecodeIDDevFT3(id), text, capacity); });
    return guarded != FT3_OK ? guarded : status;
}

int GetCountDT_14(const ft3_buffer* reply, uint8_t* result) {
    if (!reply || !result) return BadArgument("reply/result");
    return Guard([&] { *result = silotherm::GetCountDT_14(reply->bytes); });
}

int GetAddrCH_14(const ft3_buffer* reply, uint16_t* result) {
    if (!reply || !result) return BadArgument("reply/result");
    return Guard([&] { *result = silotherm::GetAddrCH_14(reply->bytes); });
}

int GetFormatDT_14(const ft3_buffer* reply, uint8_t* result) {
    if (!reply || !result) return BadArgument("reply/result");
    return Guard([&] { *result = silotherm::GetFormatDT_14(reply->bytes); });
}

int IsLastTrust_14(const ft3_buffer* reply, int* result) {
    if (!reply || !result) return BadArgument("reply/result");
    // The C side receives 0 or 1 rather than a C++ bool.
    return Guard([&] { *result = silotherm::IsLastTrust_14(reply->bytes) ? 1 : 0; });
}

int IsFldPresent_14(const ft3_buffer* reply, int* result) {
    if (!reply || !result) return BadArgument("reply/result");
    return Guard([&] { *result = silotherm::IsFldPresent_14(reply->bytes) ? 1 : 0; });
}

int GetPosDT_14(const ft3_buffer* reply, uint16_t* result) {
    if (!reply || !result) return BadArgument("reply/result");
    return Guard([&] { *result = silotherm::GetPosDT_14(reply->bytes); });
}

}
