/*
 * Converts text between code page 1251 and UTF-8 through iconv. The output buffer grows as needed,
 * and input that cannot be converted becomes '?' instead of making the call fail.
 */
#include "cp1251.h"

#include <iconv.h>

#include <cerrno>

#include "errors.h"

namespace silotherm {

namespace {

std::string Convert(std::string_view text, const char* from, const char* to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Exception(std::string("Нет перекодировки ") + from + " -> " + to);
    std::string out;
    // Three output bytes per input byte cover CP1251 to UTF-8. In the other cases the E2BIG branch
    // below doubles the buffer.
    out.resize(text.size() * 3 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
        // A return other than -1 means all input was consumed.
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            // The offset is kept because resize may move the storage, which would leave dst
            // pointing into freed memory.
            size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // Invalid or unconvertible: one replacement per input character.
        if (outLeft == 0) continue;
        *dst++ = '?';
        --outLeft;
        size_t skip = 1;
        // From UTF-8 the whole character is skipped, judged by its lead byte, so a three-byte
        // sequence starting with 0xE2 becomes a single '?'. From other encodings one byte is
        // skipped.
        if (std::string_view(from) == "UTF-8") {
            const unsigned char c = static_cast<unsigned char>(*in);
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > inLeft) skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    ::iconv_close(cd);
    return out;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view text) { return Convert(text, "CP1251", "UTF-8"); }
std::string Utf8ToCp1251(std::string_view text) { return Convert(text, "UTF-8", "CP1251"); }

}  // namespace silotherm
