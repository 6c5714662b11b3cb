/*
 * Runtime helpers the evaluator calls for arithmetic, conversions and Variant operations, written
 * to reproduce Pascal runtime results and error texts. Typed helpers check real results (NaN,
 * infinity), integer division by zero and string length, and report every failure as PascalError
 * carrying one of the kErr messages. The string readers rebuild the text in C form and read it
 * with the C locale, so only the separator passed in (from ProgramNotation) is honoured. The Var
 * functions convert operands to a common kind (string, boolean, real or integer) and then hand off
 * to the typed helpers.
 */
#include "procedure/runtime.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/datetime.h"
#include "common/notation.h"

namespace silotherm::procedure {
namespace {

// Every byte up to space counts as blank, control characters included; bytes from 0x80 up are not
// blank because of the unsigned cast.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

[[noreturn]] void Raise(std::string message) { throw PascalError{std::move(message)}; }

// Integer arithmetic goes through uint64_t so overflow wraps instead of being undefined.
uint64_t U(int64_t v) { return static_cast<uint64_t>(v); }

}  // namespace

char ProcedureDecimalSeparator() { return ProgramNotation().decimalSeparator; }

double CheckReal(double r) {
    if (std::isnan(r)) Raise(kErrInvalidOp);
    if (std::isinf(r)) Raise(kErrOverflow);
    return r;
}

double RealDivide(double a, double b) {
    // 0/0 reports an invalid operation; any other x/0 reports a real division by zero.
    if (b == 0.0) Raise(a == 0.0 ? kErrInvalidOp : kErrRealDivByZero);
    return CheckReal(a / b);
}

// The processor traps the one quotient that does not fit (minimum / -1), and
// Free Pascal reports that trap as a division by zero.
int64_t IntDivide(int64_t a, int64_t b) {
    if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) Raise(kErrIntDivByZero);
    return a / b;
}

int64_t IntModulo(int64_t a, int64_t b) {
    if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) Raise(kErrIntDivByZero);
    return a % b;
}

int64_t IntBinary(Op op, int64_t a, int64_t b, Type type) {
    // Types of 32 bits or fewer shift in 32 bits; the other operations work on the full 64-bit
    // values.
    const bool is32 = IntBits(type) <= 32;
    switch (op) {
        // Wraps modulo 2^64: INT64_MAX + 1 gives INT64_MIN.
        case Op::Add: return static_cast<int64_t>(U(a) + U(b));
        case Op::Sub: return static_cast<int64_t>(U(a) - U(b));
        case Op::Mul: return static_cast<int64_t>(U(a) * U(b));
        case Op::IDiv:
            // UInt64 divides the bit patterns unsigned: a = -1 (2^64-1) divided by 2 gives 2^63-1,
            // not 0.
            if (type == Type::UInt64) {
                if (b == 0) Raise(kErrIntDivByZero);
                return static_cast<int64_t>(U(a) / U(b));
            }
            return IntDivide(a, b);
        case Op::Mod:
            if (type == Type::UInt64) {
                if (b == 0) Raise(kErrIntDivByZero);
                return static_cast<int64_t>(U(a) % U(b));
            }
            return IntModulo(a, b);
        case Op::And: return a & b;
        case Op::Or: return a | b;
        case Op::Xor: return a ^ b;
        // The shift count is taken modulo the width, as the processor does.
        case Op::Shl:
            // Example: an Int32 1 shl 33 shifts by 33 & 31 = 1 and gives 2 before WrapTo.
            if (is32) return WrapTo(type, static_cast<uint32_t>(a) << (b & 31));
            return static_cast<int64_t>(U(a) << (b & 63));
        case Op::Shr:
            // The 32-bit shift right is logical: -8 shr 1 gives 0x7FFFFFFC = 2147483644 before
            // WrapTo.
            if (is32) return WrapTo(type, static_cast<uint32_t>(a) >> (b & 31));
            return static_cast<int64_t>(U(a) >> (b & 63));
        default: break;
    }
    Raise(kErrInvalidOp);
}


std::string Concat(const std::string& a, const std::string& b) {
    // The length is checked before the concatenated string is built.
    if (a.size() + b.size() > kMaxStringLength) Raise(kErrOutOfMemory);
    return a + b;
}

bool StrCompare(Op op, const std::string& a, const std::string& b) {
    // The sign of a byte-wise comparison is compared with 0, so the operator has the same meaning
    // as for integers.
    const int c = a.compare(b);
    return IntCompare(op, c, 0);
}

int64_t PascalTrunc(long double x) {
    // The negated test also rejects NaN; 9.3e18 is outside the range and raises.
    if (!(std::fabs(x) < 9223372036854775808.0L)) Raise(kErrInvalidOp);
    return static_cast<int64_t>(x);
}

int64_t PascalRound(long double x) {
    // Under the default rounding mode halves go to even: 2.5 gives 2, 3.5 gives 4.
    const long double r = std::nearbyint(x);
    if (!(std::fabs(r) < 9223372036854775808.0L)) Raise(kErrInvalidOp);
    return static_cast<int64_t>(r);
}

// Leading blanks, a sign, then a number: decimal, or hexadecimal after "$",
// "x" or "0x", binary after "%", octal after "&"; nothing may follow. Any
// magnitude up to 4294967295 is taken as a 32-bit pattern, as the original
// runtime does ("-2147483649" gives 2147483647).
int32_t StrToIntPascal(const std::string& s) {
    auto fail = [&]() -> int32_t { Raise("\"" + s + "\" is an invalid integer"); };
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    unsigned base = 10;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '%') {
        base = 2;
        ++i;
    } else if (i < s.size() && s[i] == '&') {
        base = 8;
        ++i;
    }
    // A sign or prefix with no digits after it, as in "-" or "$", fails.
    if (i >= s.size()) return fail();
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return fail();
        if (d >= base) return fail();
        v = v * base + d;
        // The check after each digit keeps v within 32 bits, so the next v * base cannot overflow
        // uint64_t.
        if (v > 0xFFFFFFFFull) return fail();
    }
    // The value is negated modulo 2^32; "4294967295" without a sign gives -1.
    if (negative) return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

long double ReadDecimal(const char* text) {
    // The C locale is created once, so strtold_l reads '.' whatever the process locale is.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtold_l(text, nullptr, c);
}

// Blanks around, a sign, digits with the regional decimal separator, an
// optional exponent.
long double StrToFloatPascal(const std::string& s, char sep, bool pointToo) {
    auto fail = [&]() -> long double { Raise("\"" + s + "\" is an invalid float"); };
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    // t holds the number in C form: with sep ',' the text " -1,5e3 " becomes "-1.5e3".
    std::string t;
    size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-')) t += s[i++];
    size_t mantissaDigits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') t += s[i++], ++mantissaDigits;
    if (i < e && (s[i] == sep || (pointToo && s[i] == '.'))) {
        t += '.';
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') t += s[i++], ++mantissaDigits;
    }
    if (mantissaDigits == 0) return fail();
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        t += 'e';
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) t += s[i++];
        // An exponent needs at least one digit: "1e" and "1e+" fail.
        if (i >= e || s[i] < '0' || s[i] > '9') return fail();
        while (i < e && s[i] >= '0' && s[i] <= '9') t += s[i++];
    }
    // Anything left over fails, for example "1.5x" or a second separator.
    if (i != e) return fail();
    const long double v = ReadDecimal(t.c_str());
    // A value too large even for long double fails; a value that underflows is returned as read.
    if (std::isinf(v)) return fail();
    return v;
}

// Integral exponents by repeated squaring in extended precision; the rest as
// exp(exponent * ln(base)).
double PowerPascal(double base, double exponent) {
    // Any base to the power 0 gives 1, 0 to the power 0 included.
    if (exponent == 0.0) return 1.0;
    if (base == 0.0 && exponent > 0.0) return 0.0;
    if (std::fabs(exponent) <= 2147483647.0 && std::trunc(exponent) == exponent) {
        long n = static_cast<long>(exponent);
        long i = n < 0 ? -n : n;
        long double b = base, r = 1.0L;
        while (i > 0) {
            // Trace for 2^10: i=10 gives i=5, b=4; r=4, i=4; then i=2, b=16 and i=1, b=256;
            // r=4*256=1024.
            while ((i & 1) == 0) {
                i >>= 1;
                b = b * b;
            }
            --i;
            r = r * b;
        }
        if (n < 0) {
            // 0 to a negative integral power, or a product that underflowed to 0, reports a
            // division by zero.
            if (r == 0.0L) Raise(kErrRealDivByZero);
            r = 1.0L / r;
        }
        return CheckReal(static_cast<double>(r));
    }
    // A negative base with a non-integral exponent has no real result; a zero base here can only
    // have a negative exponent.
    if (base < 0.0) Raise(kErrInvalidOp);
    if (base == 0.0) Raise(kErrRealDivByZero);
    return CheckReal(static_cast<double>(std::exp(static_cast<long double>(exponent) *
                                                  std::log(static_cast<long double>(base)))));
}

// The trigonometric functions of the original runtime are the x87
// instructions, whose argument reduction differs from the C library's in the
// last bits for large arguments; the same instructions give the same results.
// Beyond their range (|x| >= 2^63) the C library serves.
long double X87Cos(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    if (std::fabs(x) < 9223372036854775808.0L) {
        asm("fcos" : "+t"(x));
        return x;
    }
#endif
    return std::cos(x);
}

long double X87Sin(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    if (std::fabs(x) < 9223372036854775808.0L) {
        asm("fsin" : "+t"(x));
        return x;
    }
#endif
    return std::sin(x);
}

long double X87Tan(long double x) {
#if defined(__x86_64__) || defined(__i386__)
    if (std::fabs(x) < 9223372036854775808.0L) {
        // fptan leaves the tangent below a pushed 1.0; fstp pops the 1.0 so the tangent is left in
        // st(0).
        asm("fptan\n\tfstp %%st(0)" : "+t"(x));
        return x;
    }
#endif
    return std::tan(x);
}

double MathFunction(Builtin fn, double x) {
    // Computed in long double and rounded to double once, after the switch.
    const long double e = x;
    long double r = 0.0L;
    switch (fn) {
        case Builtin::Int: r = std::trunc(e); break;
        // Frac keeps the sign: -2.75 gives -0.75.
        case Builtin::Frac: r = e - std::trunc(e); break;
        case Builtin::Exp: r = std::exp(e); break;
        case Builtin::Cos: r = X87Cos(e); break;
        case Builtin::Sin: r = X87Sin(e); break;
        case Builtin::Ln:
            // ln(0) is reported as a division by zero and a negative argument as an invalid
            // operation.
            if (x == 0.0) Raise(kErrRealDivByZero);
            if (x < 0.0) Raise(kErrInvalidOp);
            r = std::log(e);
            break;
        case Builtin::ArcTan: r = std::atan(e); break;
        case Builtin::Sqrt:
            if (x < 0.0) Raise(kErrInvalidOp);
            r = std::sqrt(e);
            break;
        // An overflowing square, for example 1e200, becomes infinity and CheckReal reports
        // overflow.
        case Builtin::Sqr: r = e * e; break;
        case Builtin::Tan: r = X87Tan(e); break;
        default: Raise(kErrInvalidOp);
    }
    return CheckReal(static_cast<double>(r));
}

int64_t VarToInt(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty: return 0;
        case Value::Kind::Int: return v.i;
        // True converts to -1, as in Pascal.
        case Value::Kind::Bool: return v.i ? -1 : 0;
        case Value::Kind::Double:
            // Checked before rounding so NaN and out-of-range reals give a variant cast error.
            if (!(std::fabs(v.d) < 9223372036854775808.0)) Raise(kErrVariantCast);
            return PascalRound(v.d);
        case Value::Kind::String: {
            // An integer reading comes first, then a rounded real: with sep ',' the text "2,5"
            // gives 2 and "3000000000" gives -1294967296.
            try {
                return StrToIntPascal(v.s);
            } catch (const PascalError&) {
            }
            try {
                return PascalRound(StrToFloatPascal(v.s, ProcedureDecimalSeparator()));
            } catch (const PascalError&) {
            }
            Raise(kErrVariantCast);
        }
    }
    Raise(kErrVariantCast);
}

double VarToReal(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty: return 0.0;
        // The u64 flag marks an Int whose bit pattern is read unsigned.
        case Value::Kind::Int: return v.u64 ? static_cast<double>(static_cast<uint64_t>(v.i)) : static_cast<double>(v.i);
        case Value::Kind::Bool: return v.i ? -1.0 : 0.0;
        case Value::Kind::Double: return v.d;
        case Value::Kind::String:
            try {
                const auto r = static_cast<double>(StrToFloatPascal(v.s, ProcedureDecimalSeparator()));
                if (std::isinf(r)) Raise(kErrOverflow);
                return r;
            } catch (const PascalError&) {
                Raise(kErrVariantCast);
            }
    }
    Raise(kErrVariantCast);
}

bool VarToBool(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty: return false;
        case Value::Kind::Int:
        case Value::Kind::Bool: return v.i != 0;
        case Value::Kind::Double: return v.d != 0.0;
        case Value::Kind::String: {
            std::string l;
            // Only ASCII letters are lowered, so "TRUE" and "True" match; any other text must read
            // as a number or VarToReal raises.
            for (char c : v.s) l += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
            if (l == "true") return true;
            if (l == "false") return false;
            return VarToReal(v) != 0.0;
        }
    }
    Raise(kErrVariantCast);
}

std::string VarToStr(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Empty: return "";
        case Value::Kind::Int: return v.u64 ? std::to_string(static_cast<uint64_t>(v.i)) : std::to_string(v.i);
        case Value::Kind::Bool: return v.i ? "True" : "False";
        case Value::Kind::Double: return FloatToStrPascal(v.d, ProcedureDecimalSeparator());
        case Value::Kind::String: return v.s;
    }
    return "";
}

namespace {

// Strings count as real-like, so "2" + 3 adds as reals and gives 5.0.
bool IsRealLike(const Value& v) {
    return v.kind == Value::Kind::Double || v.kind == Value::Kind::String;
}

}  // namespace

Value VarUnary(Op op, const Value& v) {
    if (op == Op::Not) {
        // not is logical on Bool and Empty and bitwise on the rest; a 32-bit operand stays 32-bit:
        // not 0 gives -1.
        if (v.kind == Value::Kind::Bool || v.kind == Value::Kind::Empty) return Value::Boolean(!VarToBool(v));
        const int64_t x = VarToInt(v);
        return Value::Int(v.is32 ? WrapInt32(~x) : ~x, v.is32);
    }
    if (IsRealLike(v)) return Value::Real(-VarToReal(v));
    // Negation goes through unsigned, so INT64_MIN negates to itself.
    return Value::Int(static_cast<int64_t>(0 - static_cast<uint64_t>(VarToInt(v))));
}

Value VarBinary(Op op, const Value& a, const Value& b) {
    using K = Value::Kind;
    switch (op) {
        case Op::Add:
            // Add concatenates only when both operands are strings; a string and a number add as
            // reals.
            if (a.kind == K::String && b.kind == K::String) return Value::Str(Concat(a.s, b.s));
            [[fallthrough]];
        case Op::Sub:
        case Op::Mul:
            if (IsRealLike(a) || IsRealLike(b)) {
                const double x = VarToReal(a), y = VarToReal(b);
                return Value::Real(CheckReal(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y));
            }
            // Integer Add, Sub and Mul work in 64 bits and the result is not marked 32-bit.
            return Value::Int(IntBinary(op, VarToInt(a), VarToInt(b), Type::Int64));
        // RDiv is always real: 7 / 2 gives 3.5.
        case Op::RDiv: return Value::Real(RealDivide(VarToReal(a), VarToReal(b)));
        case Op::And:
        case Op::Or:
        case Op::Xor:
            // Logical only when both are Bool; otherwise True is -1, so True and 6 gives 6.
            if (a.kind == K::Bool && b.kind == K::Bool) {
                const bool x = a.i != 0, y = b.i != 0;
                return Value::Boolean(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
            }
            [[fallthrough]];
        default: {
            // A shift keeps the left operand's width whatever the count's width; other operators
            // stay 32-bit only when both operands are.
            const bool is32 = a.is32 && (op == Op::Shl || op == Op::Shr || b.is32);
            int64_t r = IntBinary(op, VarToInt(a), VarToInt(b), is32 ? Type::Int32 : Type::Int64);
            if (is32) r = WrapInt32(r);
            return Value::Int(r, is32);
        }
    }
}

bool VarCompare(Op op, const Value& a, const Value& b) {
    using K = Value::Kind;
    // Two strings compare byte-wise ("10" < "9"); a string against a number compares as reals
    // ("10" > 9).
    if (a.kind == K::String && b.kind == K::String) return StrCompare(op, a.s, b.s);
    if (a.kind == K::Bool && b.kind == K::Bool) return IntCompare(op, a.i, b.i);
    if (IsRealLike(a) || IsRealLike(b)) return RealCompare(op, VarToReal(a), VarToReal(b));
    return IntCompare(op, VarToInt(a), VarToInt(b));
}

}  // namespace silotherm::procedure
