/*
 * Converts settings values between text and integers, floats and date-times. Parsers accept only
 * the whole text and return nullopt for leftovers, bad characters or values out of range.
 * ParseDigits, TakeNumber and Take scan digits and single characters; the date parser threads one
 * position through them field by field.
 */
#include "valuetext.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace silotherm {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // A letter above the base is rejected: 'a' in base 10 gives 10, which is not below 10.
    return v < base ? v : -1;
}

// Digits only (no sign), at least one, fitting in uint64 below the limit.
std::optional<uint64_t> ParseDigits(std::string_view text, int base, uint64_t limit) {
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        const int d = DigitValue(c, base);
        if (d < 0) return std::nullopt;
        // Checks for overflow before multiplying. Example with limit 255: v 25 and digit 6 give
        // (255-6)/10 = 24 < 25, rejected as 256; digit 5 gives 25, accepted as 255.
        if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    return v;
}

// A run of 1..max decimal digits at text[pos]; advances pos.
std::optional<int> TakeNumber(std::string_view text, size_t& pos, size_t maxDigits) {
    size_t start = pos;
    int v = 0;
    // maxDigits caps the run, so "123" with a cap of 2 yields 12 and leaves '3' for the caller's
    // next check to reject.
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        v = v * 10 + (text[pos++] - '0');
    if (pos == start) return std::nullopt;
    return v;
}

bool Take(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::optional<int64_t> ParseIntegerValue(std::string_view text) {
    bool negative = false;
    // The sign comes before any hex prefix, so "-$FF" gives -255, while "$-1" fails because
    // ParseDigits takes no sign.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // A negative value may reach 2^63 so that the int64 minimum parses; negating 2^63 as int64
    // would overflow, hence its own case below.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    const auto v = ParseDigits(text, base, limit);
    if (!v) return std::nullopt;
    if (negative) return *v == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(*v);
    return static_cast<int64_t>(*v);
}

std::optional<double> ParseFloatValue(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::string s(text);
    int separators = 0;
    for (char& c : s) {
        // Both separators become '.', as from_chars always expects; "1,5" and "1.5" both give 1.5,
        // while "1,5.0" is rejected below.
        if (c == ',' || c == '.') {
            c = '.';
            ++separators;
        } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return std::nullopt;  // no "inf", "nan" or hex forms
        }
    }
    if (separators > 1) return std::nullopt;
    const char* begin = s.data();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    double v = 0;
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be consumed; an exponent beyond the double range makes from_chars fail,
    // so such text is rejected too.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string FormatFloatValue(double value, char decimalSeparator) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back exactly; a failure falls
    // back to "0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string("0");
    for (char& c : out)
        if (c == '.') c = decimalSeparator;
    return out;
}

std::optional<TDateTime> ParseDateTimeValue(std::string_view text) {
    size_t pos = 0;
    const auto day = TakeNumber(text, pos, 2);
    if (!day || !Take(text, pos, '.')) return std::nullopt;
    const auto month = TakeNumber(text, pos, 2);
    if (!month || !Take(text, pos, '.')) return std::nullopt;
    const size_t yearStart = pos;
    auto year = TakeNumber(text, pos, 4);
    if (!year) return std::nullopt;
    const size_t yearDigits = pos - yearStart;
    // Example: "1.2.49" is 2049 and "1.2.50" is 1950; a year of one or three digits is rejected.
    if (yearDigits == 2) *year += *year < 50 ? 2000 : 1900;
    else if (yearDigits != 4) return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (pos < text.size()) {
        // At least one space must separate date and time; more are skipped. A date with nothing
        // after it is midnight.
        if (!Take(text, pos, ' ')) return std::nullopt;
        while (Take(text, pos, ' ')) {
        }
        const auto h = TakeNumber(text, pos, 2);
        if (!h || !Take(text, pos, ':')) return std::nullopt;
        const auto n = TakeNumber(text, pos, 2);
        if (!n) return std::nullopt;
        hour = *h;
        minute = *n;
        if (Take(text, pos, ':')) {
            const auto s = TakeNumber(text, pos, 2);
            if (!s) return std::nullopt;
            second = *s;
            if (Take(text, pos, '.') || Take(text, pos, ',')) {
                const size_t zStart = pos;
                const auto z = TakeNumber(text, pos, 3);
                if (!z) return std::nullopt;
                msec = *z;
                // Pads the fraction to three digits: ".5" gives 500, ".05" gives 50.
                for (size_t k = pos - zStart; k < 3; ++k) msec *= 10;  // ".5" is 500 ms
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    TDateTime out = 0;
    // TakeNumber limits fields only by digit count; their values go to TryEncodeDateTime, and its
    // failure gives nullopt.
    if (!TryEncodeDateTime(*year, *month, *day, hour, minute, second, msec, out)) return std::nullopt;
    return out;
}

std::string FormatDateTimeValue(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    // Milliseconds are written only when non-zero, so whole-second values keep the short form.
    return FormatDateTime(p.msec ? "dd.mm.yyyy hh:nn:ss.zzz" : "dd.mm.yyyy hh:nn:ss", value);
}

}  // namespace silotherm
