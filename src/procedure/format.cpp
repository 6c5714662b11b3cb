#include "procedure/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "procedure/runtime.h"

namespace silotherm::procedure {
namespace {

// Significant digits of a real: the value is d[0].d[1]d[2]... x 10^exp.
struct Digits {
    std::string d;
    int exp = 0;
};

// The first n significant digits of |v| (v not zero), correctly rounded.
// to_chars, unlike printf, ignores the regional settings.
template <class F>
Digits Significant(F v, int n) {
    char buf[160];
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, n - 1).ptr = '\0';
    const char* e = std::strchr(buf, 'e');
    Digits x;
    x.exp = std::atoi(e + 1);
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') x.d += *p;
    return x;
}

// Keeps n digits, the rest rounded half up (Free Pascal rounds its digit text
// that way: 0.125 gives 0.13). n may be 0 (only a carry into a new digit
// remains) or less (nothing remains).
void RoundHalfUp(Digits& x, int n) {
    if (n < 0) {
        x.d.clear();
        return;
    }
    if (static_cast<size_t>(n) >= x.d.size()) {
        x.d.resize(static_cast<size_t>(n), '0');
        return;
    }
    const bool up = x.d[static_cast<size_t>(n)] >= '5';
    x.d.resize(static_cast<size_t>(n));
    if (!up) return;
    int k = n - 1;
    while (k >= 0 && x.d[static_cast<size_t>(k)] == '9') x.d[static_cast<size_t>(k--)] = '0';
    if (k >= 0) {
        ++x.d[static_cast<size_t>(k)];
        return;
    }
    x.d.insert(x.d.begin(), '1');
    if (n > 0) x.d.pop_back();
    ++x.exp;
}

// The decimal digit of x at 10^k.
char DigitAt(const Digits& x, int k) {
    const int i = x.exp - k;
    return i >= 0 && static_cast<size_t>(i) < x.d.size() ? x.d[static_cast<size_t>(i)] : '0';
}

bool AllZero(const Digits& x) { return x.d.find_first_not_of('0') == std::string::npos; }

// FloatToStr's form: n digits (trailing zeros dropped), the exponent form
// below 1E-5 or from 10^expFrom up.
std::string GeneralText(bool negative, Digits x, int n, int expFrom, char sep) {
    RoundHalfUp(x, n);
    while (x.d.size() > 1 && x.d.back() == '0') x.d.pop_back();
    std::string out = negative ? "-" : "";
    if (x.exp < -5 || x.exp >= expFrom) {
        out += x.d[0];
        if (x.d.size() > 1) {
            out += sep;
            out.append(x.d, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(x.exp);
        return out;
    }
    if (x.exp >= 0) {
        const size_t intLen = static_cast<size_t>(x.exp) + 1;
        if (x.d.size() <= intLen) {
            out += x.d;
            out.append(intLen - x.d.size(), '0');
        } else {
            out.append(x.d, 0, intLen);
            out += sep;
            out.append(x.d, intLen, std::string::npos);
        }
    } else {
        out += '0';
        out += sep;
        out.append(static_cast<size_t>(-x.exp - 1), '0');
        out += x.d;
    }
    return out;
}

// Format hands every real over as an Extended, whose text starts from 21
// significant digits.
constexpr int kFormatDigits = 21;

std::string ExponentText(long double v, int n, char sep, int expDigits) {
    Digits x;
    if (v == 0) {
        x.d.assign(static_cast<size_t>(n), '0');
    } else {
        x = Significant(v, kFormatDigits);
        RoundHalfUp(x, n);
    }
    std::string out = v < 0 ? "-" : "";
    out += x.d[0];
    out += sep;
    out.append(x.d, 1, std::string::npos);
    out += x.exp < 0 ? "E-" : "E+";
    std::string e = std::to_string(std::abs(x.exp));
    if (e.size() < static_cast<size_t>(expDigits)) e.insert(0, static_cast<size_t>(expDigits) - e.size(), '0');
    return out + e;
}

std::string FixedText(long double v, int decimals, char sep) {
    Digits x;
    if (v != 0) {
        x = Significant(v, kFormatDigits);
        // a text longer than a short string holds: two digits and the exponent
        if (x.exp + 1 + (decimals > 0 ? decimals + 1 : 0) > 255) return ExponentText(v, 2, sep, 4);
        RoundHalfUp(x, x.exp + 1 + decimals);
    }
    std::string out = v < 0 && !AllZero(x) ? "-" : "";
    for (int k = std::max(x.exp, 0); k >= 0; --k) out += DigitAt(x, k);
    if (decimals > 0) {
        out += sep;
        for (int k = -1; k >= -decimals; --k) out += DigitAt(x, k);
    }
    return out;
}

std::string FormatGeneral(long double v, int n, char sep) {
    if (v == 0) return "0";
    return GeneralText(v < 0, Significant(v, kFormatDigits), n, n, sep);
}

std::string Hex(uint64_t v) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return out;
}

// The text of one argument by the type letter (D, U, X, E, F, G, S).
template <class BadArg>
std::string Convert(char type, const FormatArg& a, int64_t prec, char sep, BadArg badArg) {
    using K = FormatArg::Kind;
    std::string text;
    switch (type) {
        case 'D':
        case 'U': {
            if (a.kind != K::Int32 && a.kind != K::Int64 && a.kind != K::UInt64) badArg();
            if (type == 'U') {
                const uint64_t u = a.kind == K::Int32 ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i);
                text = std::to_string(u);
            } else {
                text = std::to_string(a.i);
            }
            // the precision is the least number of digits
            if (prec > static_cast<int64_t>(text.size()) - (text[0] == '-' ? 1 : 0)) {
                const size_t zeros = static_cast<size_t>(prec) - (text.size() - (text[0] == '-' ? 1 : 0));
                text.insert(text[0] == '-' ? 1 : 0, zeros, '0');
            }
            break;
        }
        case 'X': {
            if (a.kind != K::Int32 && a.kind != K::Int64 && a.kind != K::UInt64) badArg();
            text = Hex(a.kind == K::Int32 ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i));
            if (prec > static_cast<int64_t>(text.size())) text.insert(0, static_cast<size_t>(prec) - text.size(), '0');
            break;
        }
        case 'E':
            if (a.kind != K::Real) badArg();
            text = ExponentText(a.r, prec < 0 ? 17 : static_cast<int>(std::clamp<int64_t>(prec, 2, 17)), sep, 3);
            break;
        case 'F':
            if (a.kind != K::Real) badArg();
            text = FixedText(a.r, prec < 0 ? 2 : static_cast<int>(std::min<int64_t>(prec, 18)), sep);
            break;
        case 'G':
            if (a.kind != K::Real) badArg();
            text = FormatGeneral(a.r, prec < 0 ? 17 : static_cast<int>(std::clamp<int64_t>(prec, 2, 17)), sep);
            break;
        case 'S':
            if (a.kind == K::String) text = a.s;
            else if (a.kind == K::Char) text = std::string(1, static_cast<char>(a.i));
            else if (a.kind == K::Variant) text = VarToStr(a.v);
            else badArg();
            if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
            break;
        default:  // N, M, P
            throw PascalError{std::string("Format: спецификатор %") + type + " не поддерживается"};
    }
    return text;
}

}  // namespace

std::string FloatToStrPascal(double v, char sep) {
    if (v == 0.0) return "0";
    // The original runtime first writes 17 significant digits and then rounds
    // that text to 15, a half away from zero; the double rounding is kept, as
    // it decides the last digit now and then.
    return GeneralText(v < 0, Significant(v, 17), 15, 15, sep);
}

std::string FloatToStrSingle(float v, char sep) {
    if (v == 0.0f) return "0";
    return GeneralText(v < 0, Significant(v, 10), 10, 10, sep);
}

std::string FloatToStrExtended(long double v, char sep) {
    if (v == 0.0L) return "0";
    return GeneralText(v < 0, Significant(v, kFormatDigits), 15, 15, sep);
}

// %[index:][-][width][.precision]type, where a number may be "*" (taken from
// the arguments); the type letter in any case. A type the original runtime
// does not know writes the previous specifier's text again, as it does.
std::string FormatPascal(const std::string& fmt, const std::vector<FormatArg>& args, char sep) {
    using K = FormatArg::Kind;
    auto badSpecifier = [&]() { throw PascalError{std::string(kErrFormatSpecifier) + " \"" + fmt + "\""}; };
    auto badArg = [&]() { throw PascalError{std::string(kErrFormatIndex) + " \"" + fmt + "\""}; };
    std::string out, last;
    size_t i = 0, next = 0;
    const size_t n = fmt.size();
    // a number of the specifier; -1 when there is none
    auto number = [&]() -> int64_t {
        if (i < n && fmt[i] == '*') {
            ++i;
            if (next >= args.size() || args[next].kind != K::Int32) badSpecifier();
            return args[next++].i;
        }
        int64_t v = -1;
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            v = (v < 0 ? 0 : v) * 10 + (fmt[i] - '0');
            if (v > 1000000) v = 1000000;  // a width no text can use
            ++i;
        }
        return v;
    };
    while (i < n) {
        if (fmt[i] != '%') {
            out += fmt[i++];
            continue;
        }
        if (++i >= n) break;
        int64_t width = number();
        if (i < n && fmt[i] == ':') {
            ++i;
            next = static_cast<size_t>(std::max<int64_t>(width, 0));
            width = -1;
        }
        const bool left = i < n && fmt[i] == '-';
        if (left) ++i;
        if (width < 0) width = number();
        int64_t prec = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            prec = std::max<int64_t>(number(), 0);
        }
        if (i >= n) badSpecifier();
        const char type = static_cast<char>(fmt[i] >= 'a' && fmt[i] <= 'z' ? fmt[i] - 'a' + 'A' : fmt[i]);
        ++i;
        std::string text;
        if (type == '%') {
            text.assign(1, '%');
        } else if (!std::strchr("DUEFGNMSPX", type)) {
            text = last;
        } else {
            if (next >= args.size()) badArg();
            text = Convert(type, args[next++], prec, sep, badArg);
        }
        if (width > static_cast<int64_t>(text.size())) {
            const size_t pad = static_cast<size_t>(width) - text.size();
            if (left) text.append(pad, ' ');
            else text.insert(0, pad, ' ');
        }
        if (out.size() + text.size() > kMaxStringLength) throw PascalError{kErrOutOfMemory};
        out += text;
        last = std::move(text);
    }
    return out;
}


}  // namespace silotherm::procedure
