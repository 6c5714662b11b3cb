/*
 * Computes the static result types of integer and real operations, following Free Pascal on
 * x86-64. ConstantType sizes a literal, and IntegerResult picks the type of each binary integer
 * operator from its two operand types, using Enclosing for and. IntegerCompareType, WiderReal and
 * MinMaxIntegerType settle comparisons, mixed reals and the Min/Max overload. Every function is
 * pure, so the same operand types always give the same result type.
 */
#include "procedure/typing.h"

#include <algorithm>

namespace silotherm::procedure {
namespace {

bool Has(Type a, Type b, Type t) { return a == t || b == t; }

// The narrowest of the types up to LongInt that holds both ranges.
Type Enclosing(Type a, Type b) {
    // Enclosing is reached only after UInt64, Int64 and UInt32 are ruled out, so these defaults
    // stand for the unsigned types' zero and LongInt's top.
    auto lo = [](Type t) -> int64_t {
        switch (t) {
            case Type::Int8: return -128;
            case Type::Int16: return -32768;
            case Type::Int32: return INT32_MIN;
            default: return 0;
        }
    };
    auto hi = [](Type t) -> int64_t {
        switch (t) {
            case Type::Int8: return 127;
            case Type::UInt8: return 255;
            case Type::Int16: return 32767;
            case Type::UInt16: return 65535;
            default: return INT32_MAX;
        }
    };
    const int64_t l = std::min(lo(a), lo(b)), h = std::max(hi(a), hi(b));
    // Example: ShortInt with Byte gives l = -128 and h = 255; neither Int8 nor UInt8 spans that,
    // so Int16 is returned.
    for (Type t : {Type::Int8, Type::UInt8, Type::Int16, Type::UInt16})
        if (lo(t) <= l && h <= hi(t)) return t;
    return Type::Int32;
}

}  // namespace

Type ConstantType(int64_t v, bool unsignedBits) {
    // A QWord above Int64's range arrives as a negative int64_t, and unsignedBits is what tells it
    // apart from a truly negative constant.
    if (unsignedBits && v < 0) return Type::UInt64;
    if (v >= -128 && v <= 127) return Type::Int8;
    if (v >= 0 && v <= 255) return Type::UInt8;
    if (v >= -32768 && v <= 32767) return Type::Int16;
    if (v >= 0 && v <= 65535) return Type::UInt16;
    if (v >= INT32_MIN && v <= INT32_MAX) return Type::Int32;
    if (v >= 0 && v <= UINT32_MAX) return Type::UInt32;
    return Type::Int64;
}

Type IntegerResult(Op op, Type a, Type b, bool bConstNonNegative) {
    const bool bothUnsigned = IsUnsigned(a) && IsUnsigned(b);
    switch (op) {
        case Op::Add:
        case Op::Mul:
            if (Has(a, b, Type::Int64)) return Type::Int64;
            // Example: Byte + Word are both unsigned and give a QWord, while ShortInt + Byte gives
            // Int64.
            if (Has(a, b, Type::UInt64) || bothUnsigned) return Type::UInt64;
            return Type::Int64;
        case Op::Sub:
            if (Has(a, b, Type::Int64)) return Type::Int64;
            // Unlike + and *, two narrow unsigned operands still subtract to Int64; only a QWord
            // operand makes the result unsigned.
            return Has(a, b, Type::UInt64) ? Type::UInt64 : Type::Int64;
        case Op::IDiv:
        case Op::Mod:
            // A QWord dividend stays unsigned only beside an unsigned or non-negative constant
            // divisor.
            if (a == Type::UInt64) return IsUnsigned(b) || bConstNonNegative ? Type::UInt64 : Type::Int64;
            if (b == Type::UInt64) return a == Type::Int64 ? Type::Int64 : Type::UInt64;
            return Type::Int64;
        case Op::And:
            if (Has(a, b, Type::UInt64)) return Type::UInt64;
            if (Has(a, b, Type::Int64)) return Type::Int64;
            if (Has(a, b, Type::UInt32)) return Type::UInt32;
            return Enclosing(a, b);
        case Op::Or:
        case Op::Xor:
            if (Has(a, b, Type::UInt64)) return Has(a, b, Type::Int64) ? Type::Int64 : Type::UInt64;
            // Mixed signedness below 64 bits widens to Int64; the same signedness keeps the wider
            // operand, e.g. SmallInt xor ShortInt is SmallInt.
            if (Has(a, b, Type::Int64) || IsUnsigned(a) != IsUnsigned(b)) return Type::Int64;
            return IntBits(a) >= IntBits(b) ? a : b;
        default:  // shl, shr: the left operand's width, at least 32 bits
            if (IntBits(a) == 64) return a;
            return IsUnsigned(a) ? Type::UInt32 : Type::Int32;
    }
}

Type IntegerCompareType(Type a, Type b) {
    return Has(a, b, Type::UInt64) && !Has(a, b, Type::Int64) ? Type::UInt64 : Type::Int64;
}

Type WiderReal(Type a, Type b) {
    auto rank = [](Type t) {
        // An integer ranks 0, so the real side decides; two non-reals leave r at 0 and fall
        // through to Extended.
        return t == Type::Single ? 1 : t == Type::Double ? 2 : t == Type::Extended ? 3 : 0;
    };
    const int r = std::max(rank(a), rank(b));
    return r == 1 ? Type::Single : r == 2 ? Type::Double : Type::Extended;
}

Type MinMaxIntegerType(Type a, Type b) {
    // Two Integer-sized operands take the LongInt overload; otherwise QWord only when both are
    // unsigned (Cardinal with Word), else Int64.
    if (FitsInteger(a) && FitsInteger(b)) return Type::Int32;
    if (IsUnsigned(a) && IsUnsigned(b)) return Type::UInt64;
    return Type::Int64;
}

}  // namespace silotherm::procedure
