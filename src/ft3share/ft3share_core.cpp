/*
 * Holds the per-thread last message, the mapping from C++ exceptions to status codes, bounded text
 * copying and the byte-buffer handle functions. Guard and BadArgument write the message only for
 * the calling thread, so ft3_last_error shows the last failure on that thread.
 */
#include "ft3share_internal.h"

namespace silotherm::ft3share {

namespace {
// There is one string per thread, so the pointer from LastErrorText stays valid until that thread
// next calls SetLastError.
thread_local std::string lastError;
}

void SetLastError(const std::string& message) { lastError = message; }

const char* LastErrorText() { return lastError.c_str(); }

int StatusOf(const std::exception& e) {
    // The first matching type decides the status; any other exception gives FT3_EOTHER.
    if (dynamic_cast<const EShareFT3Exception*>(&e)) return FT3_ESHARE;
    if (dynamic_cast<const ENoReply*>(&e)) return FT3_ENOREPLY;
    if (dynamic_cast<const EErrCRC*>(&e)) return FT3_ECRC;
    if (dynamic_cast<const EDevState*>(&e)) return FT3_EDEVSTATE;
    if (dynamic_cast<const EPortException*>(&e)) return FT3_EPORT;
    return FT3_EOTHER;
}

int CopyText(const std::string& text, char* out, size_t capacity) {
    if (!out || capacity == 0) return BadArgument("text");
    if (text.size() + 1 > capacity) {
        // Cut on a character boundary so the part that fits is valid UTF-8.
        size_t n = capacity - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        SetLastError("Буфер текста мал: нужно " + std::to_string(text.size() + 1) + " байт");
        return FT3_ETEXT;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return FT3_OK;
}

}  // namespace silotherm::ft3share

using namespace silotherm::ft3share;

extern "C" {

const char* ft3_last_error(void) { return LastErrorText(); }

// The nothrow form makes a failed allocation return NULL instead of throwing across the C
// boundary.
ft3_buffer* ft3_buffer_new(void) { return new (std::nothrow) ft3_buffer(); }

void ft3_buffer_free(ft3_buffer* buffer) { delete buffer; }

int ft3_buffer_assign(ft3_buffer* buffer, const uint8_t* data, size_t size) {
    // A null data pointer is accepted only with size 0, which empties the buffer.
    if (!buffer || (!data && size != 0)) return BadArgument("buffer");
    return Guard([&] { buffer->bytes.assign(data, data + size); });
}

size_t ft3_buffer_size(const ft3_buffer* buffer) { return buffer ? buffer->bytes.size() : 0; }

const uint8_t* ft3_buffer_data(const ft3_buffer* buffer) {
    // An empty buffer gives NULL, so callers check ft3_buffer_size before reading.
    return (buffer && !buffer->bytes.empty()) ? buffer->bytes.data() : nullptr;
}

}
