// The C boundary: handles, status codes and the per-thread last message.
#pragma once

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "common/errors.h"
#include "ft3share.h"

struct ft3_buffer {
    std::vector<uint8_t> bytes;
};

namespace silotherm::ft3share {

void SetLastError(const std::string& message);
const char* LastErrorText();

// Status of a C++ failure.
int StatusOf(const std::exception& e);

// Runs f (returning void) and turns any exception into a status and a message.
template <class F>
int Guard(F&& f) noexcept {
    try {
        SetLastError("");
        f();
        return FT3_OK;
    } catch (const std::bad_alloc&) {
        SetLastError("Недостаточно памяти");
        return FT3_EOTHER;
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return StatusOf(e);
    } catch (...) {
        SetLastError("Неизвестная ошибка");
        return FT3_EOTHER;
    }
}

inline int BadArgument(const char* what) {
    SetLastError(std::string("Неверный аргумент: ") + what);
    return FT3_EARG;
}

// A buffer longer than 16-bit frame positions reach: the functions that walk
// a whole frame refuse it as a bad argument.
inline bool Oversized(const ft3_buffer* buffer) { return buffer->bytes.size() > 0xFFFF; }
inline int OversizedBuffer() {
    SetLastError("Выход за границы массива");
    return FT3_EARG;
}

// Copies text with its NUL; FT3_ETEXT (and a cut, terminated copy) when it
// does not fit.
int CopyText(const std::string& text, char* out, size_t capacity);

}  // namespace silotherm::ft3share
