/*
 * Shifts byte strings under a key and back, and escapes arbitrary bytes into letters, digits and
 * \xHH sequences so they fit in a text value.
 */
#include "namecipher.h"

namespace silotherm {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Plain(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Adds (sign 1) or subtracts (sign -1) the key byte at position j modulo the key length, wrapping
// modulo 256; the +256 keeps the sum non-negative. Byte 0xFE with key byte 0x61 gives 0x5F, and
// 0x5F - 0x61 + 256 gives 0xFE back. An empty key returns the text unchanged.
std::string Shift(std::string_view text, std::string_view key, int sign) {
    std::string out(text);
    if (key.empty()) return out;
    for (size_t j = 0; j < out.size(); ++j) {
        const int k = static_cast<unsigned char>(key[j % key.size()]);
        out[j] = static_cast<char>((static_cast<unsigned char>(out[j]) + sign * k + 256) & 0xFF);
    }
    return out;
}

}  // namespace

bool IsValidNameCipherKey(std::string_view key) {
    // Exactly ten lowercase Latin letters pass.
    if (key.size() != 10) return false;
    for (char c : key)
        if (c < 'a' || c > 'z') return false;
    return true;
}

std::string EncipherBytes(std::string_view plain, std::string_view key) { return Shift(plain, key, 1); }
std::string DecipherBytes(std::string_view enciphered, std::string_view key) {
    return Shift(enciphered, key, -1);
}

// Only ASCII letters and digits pass through. Every other byte, a backslash included, becomes four
// characters, so UnescapeBytes restores the input exactly.
std::string EscapeBytes(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (Plain(c)) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Hex digits of either case are read. A backslash not followed by 'x' and two hex digits is copied
// as it stands.
std::string UnescapeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
            HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace silotherm
