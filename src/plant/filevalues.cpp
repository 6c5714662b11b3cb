/*
 * Writes floats, date-times and booleans in the file notation and reads them back, working on
 * string views and fixed stack buffers. The writers append to a caller's string, and the Format
 * functions wrap them in a fresh string. Floats go through std::to_chars with '.' turned into ',';
 * date-times go through DecodeDateTime. The readers trim the text, check its shape by hand and
 * return false on failure, leaving out unchanged. ParseFileUnixTime and ParseFileBool build on
 * ParseFileInt, and ParseFileDateTime builds on ParseDate and ParseTime, which share Digits.
 */
#include "plant/filevalues.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace silotherm {

namespace {

// Strips only spaces and tabs at both ends; any other whitespace, such as a carriage return, stays
// and makes the parsers fail.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Writes the last two decimal digits of v with a leading zero: 5 gives "05" and 123 gives "23".
void Append2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// Reads 1..maxDigits digits at s[i]; false when there is none.
bool Digits(std::string_view s, size_t& i, int minDigits, int maxDigits, int& value) {
    int n = 0;
    value = 0;
    while (i < s.size() && n < maxDigits && s[i] >= '0' && s[i] <= '9') {
        value = value * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    // Fails when fewer than minDigits were read or when a further digit follows the maxDigits
    // taken, so "123" with maxDigits 2 is refused rather than split.
    return n >= minDigits && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

bool ParseDate(std::string_view s, int& y, int& m, int& d) {
    size_t i = 0;
    // Day and month take one or two digits, the year exactly four, and nothing may follow:
    // "5.3.2024" passes, while "05.03.24" and "05.03.2024x" fail. The range of each field is left
    // to TryEncodeDateTime.
    return Digits(s, i, 1, 2, d) && i < s.size() && s[i++] == '.' && Digits(s, i, 1, 2, m) &&
           i < s.size() && s[i++] == '.' && Digits(s, i, 4, 4, y) && i == s.size();
}

bool ParseTime(std::string_view s, int& h, int& n, int& sec, int& ms) {
    size_t i = 0;
    sec = 0;
    ms = 0;
    // Hours take one or two digits and minutes exactly two; seconds and their fraction are
    // optional.
    if (!Digits(s, i, 1, 2, h) || i >= s.size() || s[i++] != ':' || !Digits(s, i, 2, 2, n))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!Digits(s, i, 2, 2, sec)) return false;
        if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
            ++i;
            int frac = 0;
            const size_t start = i;
            if (!Digits(s, i, 1, 3, frac)) return false;
            // Scales the fraction to milliseconds by its digit count: ",5" reads 5 from one digit
            // and becomes 500, ",05" becomes 50 and ",123" stays 123.
            for (size_t k = i - start; k < 3; ++k) frac *= 10;
            ms = frac;
        }
    }
    return i == s.size();
}

}  // namespace

void AppendFileFloat(std::string& out, double v) {
    char buf[40];
    // General format with precision 15 gives the shorter of fixed and scientific form. On any
    // to_chars error a plain "0" is written instead.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    // Only the decimal point changes, so 20.5 becomes 20,5 while the sign and exponent, as in
    // 1e-05, pass through unchanged.
    for (char* p = buf; p != end; ++p) out += *p == '.' ? ',' : *p;
}

std::string FormatFileFloat(double v) {
    std::string s;
    AppendFileFloat(s, v);
    return s;
}

void AppendFileDateTime(std::string& out, int64_t unixSeconds) {
    const DateTimeParts p = DecodeDateTime(UnixToDateTime(unixSeconds));
    const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
    const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    // Midnight drops the time and day 0 drops the date; at midnight of day 0 the date alone is
    // written.
    if (midnight || !dayZero) {
        Append2(out, p.day);
        out += '.';
        Append2(out, p.month);
        out += '.';
        char y[8];
        auto [end, ec] = std::to_chars(y, y + sizeof y, p.year);
        (void)ec;
        // Years with fewer than four digits are padded: year 5 becomes "0005".
        for (std::ptrdiff_t pad = 4 - (end - y); pad > 0; --pad) out += '0';
        out.append(y, end);
        if (midnight) return;
        out += ' ';
    }
    Append2(out, p.hour);
    out += ':';
    Append2(out, p.minute);
    out += ':';
    Append2(out, p.second);
}

std::string FormatFileDateTime(TDateTime t) {
    std::string s;
    AppendFileDateTime(s, DateTimeToUnix(t));
    return s;
}

const char* FormatFileBool(bool v) { return v ? "True" : "False"; }

bool ParseFileFloat(std::string_view text, double& out) {
    text = Trim(text);
    // Text longer than 64 characters after trimming is refused, so every accepted character fits
    // buf.
    if (text.empty() || text.size() > 64) return false;
    char buf[65];
    size_t n = 0;
    for (char c : text) {
        // Only the forms a number is written in: no hex, no "inf" or "nan".
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E' || c == '.' ||
              c == ','))
            return false;
        // A comma becomes the point from_chars expects, so "20,5" and "20.5" read alike. In
        // "1,2,3" from_chars stops after "1.2", and the end check below refuses the text.
        buf[n++] = c == ',' ? '.' : c;
    }
    const char* first = buf;
    // from_chars accepts no leading '+', so one is stepped over here.
    if (*first == '+') ++first;
    double v = 0;
    auto [end, ec] = std::from_chars(first, buf + n, v, std::chars_format::general);
    // The whole buffer must be consumed and the value finite; a value out of double's range fails
    // through ec.
    if (ec != std::errc() || end != buf + n || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseFileInt(std::string_view text, int64_t& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Integer from_chars takes '-' but not '+', so the '+' is removed here and "+-5" is
        // refused.
        if (!text.empty() && text.front() == '-') return false;
    }
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    // Empty text, int64 overflow and trailing characters all fail: "", "12a" and
    // "99999999999999999999" are refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

bool ParseFileUnixTime(std::string_view text, int64_t& out) {
    constexpr int64_t kFirst = -62135596800;  // 01.01.0001 00:00:00
    constexpr int64_t kLast = 253402300799;   // 31.12.9999 23:59:59
    int64_t v = 0;
    // Values outside years 1 to 9999 are refused, not clamped.
    if (!ParseFileInt(text, v) || v < kFirst || v > kLast) return false;
    out = v;
    return true;
}

bool ParseFileDateTime(std::string_view text, TDateTime& out) {
    text = Trim(text);
    const size_t blank = text.find(' ');
    // These defaults put a lone time on day 0 (30.12.1899) and a lone date at midnight, matching
    // the forms AppendFileDateTime writes.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
    if (blank == std::string_view::npos) {
        // Without a blank, a colon marks a time; anything else must be a date.
        if (text.find(':') != std::string_view::npos) {
            if (!ParseTime(text, h, mi, s, ms)) return false;
        } else if (!ParseDate(text, y, mo, d)) {
            return false;
        }
    } else {
        if (!ParseDate(text.substr(0, blank), y, mo, d) ||
            !ParseTime(Trim(text.substr(blank + 1)), h, mi, s, ms))
            return false;
    }
    TDateTime v = 0;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, v)) return false;
    out = v;
    return true;
}

bool ParseFileBool(std::string_view text, bool& out) {
    text = Trim(text);
    auto equalsNoCase = [&](const char* word) {
        const size_t n = std::strlen(word);
        if (text.size() != n) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = text[i];
            // Lowers ASCII capitals by adding 32, so "TRUE" and "tRuE" both match.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != word[i]) return false;
        }
        return true;
    };
    if (equalsNoCase("true")) {
        out = true;
        return true;
    }
    if (equalsNoCase("false")) {
        out = false;
        return true;
    }
    // A whole number is also accepted: "0" gives false, and "2" or "-1" give true.
    int64_t n = 0;
    if (!ParseFileInt(text, n)) return false;
    out = n != 0;
    return true;
}

}  // namespace silotherm
