/*
 * Turns names typed by people into MQTT topic levels and joins them under the fixed root.
 * EscapeTopicLevel walks the text byte by byte. An ASCII byte passes unless it is a control
 * character, '+', '#', '/' or '%', which become %XX. A byte from 0x80 up is copied with its whole
 * sequence when Utf8SequenceAt finds a well-formed one, and is escaped alone otherwise. SiloTopic
 * and AlarmLevelTopic escape each level on its own, so a '/' inside a name never splits a level.
 */
#include "mqtt/mqtttopic.h"

#include <cstdint>

namespace silotherm {

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (2..4 for a
// character beyond ASCII), or 0 when the bytes there are not one. Overlong
// forms and surrogates are not well-formed; brokers refuse them.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b = byte(i);
    size_t n = 0;
    // The second byte's range narrows by lead byte: E0 takes A0..BF (no overlong forms), ED takes
    // 80..9F (no surrogates), F0 takes 90..BF, and F4 takes 80..8F. For example, "Я" is D0 AF: n
    // is 2, AF lies in 80..BF, and the result is 2.
    uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well-formed: its lead byte is escaped, and
    // each continuation byte after it is escaped in turn.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

void AppendEscaped(std::string& out, uint8_t b) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

}  // namespace

std::string EscapeTopicLevel(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b >= 0x80) {
            const size_t n = Utf8SequenceAt(text, i);
            // A lone C0 becomes "%C0", and the byte after it is examined anew.
            if (n == 0) {
                AppendEscaped(out, b);
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        if (b < 0x20 || b == 0x7F || b == '+' || b == '#' || b == '/' || b == '%')
            AppendEscaped(out, b);
        else
            out += static_cast<char>(b);
        ++i;
    }
    return out;
}

std::string SiloTopic(std::string_view site, std::string_view building, std::string_view silo) {
    std::string t = kMqttTopicRoot;
    t += '/';
    t += EscapeTopicLevel(site);
    t += '/';
    t += EscapeTopicLevel(building);
    t += '/';
    t += EscapeTopicLevel(silo);
    return t;
}

std::string AlarmLevelTopic(std::string_view site) {
    return std::string(kMqttTopicRoot) + '/' + EscapeTopicLevel(site) + "/alarm_level";
}

}  // namespace silotherm
