// Values of the procedure language. Every expression has a static type fixed
// by the parser; Variant is the one dynamic type and carries its own kind.
#pragma once

#include <cstdint>
#include <string>

namespace silotherm::procedure {

// The integer types come first, narrowest first. UInt64 is never declared: it
// is the type Free Pascal gives to arithmetic on unsigned operands (Byte + Byte
// is a QWord). Single and Extended are the precisions of intermediate real
// results and of Single variables; variables declared Extended or Real are
// Double. Void is the "value" of a procedure call.
enum class Type : uint8_t {
    Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64,
    Single, Double, Extended,
    Bool, Char, String, Variant,
    Void,
};

const char* TypeName(Type t);

inline bool IsInteger(Type t) { return t <= Type::UInt64; }
inline bool IsUnsigned(Type t) {
    return t == Type::UInt8 || t == Type::UInt16 || t == Type::UInt32 || t == Type::UInt64;
}
inline bool IsReal(Type t) { return t == Type::Single || t == Type::Double || t == Type::Extended; }
inline bool IsNumeric(Type t) { return IsInteger(t) || IsReal(t); }
inline bool IsOrdinal(Type t) { return IsInteger(t) || t == Type::Bool || t == Type::Char; }
inline int IntBits(Type t) {
    switch (t) {
        case Type::Int8:
        case Type::UInt8: return 8;
        case Type::Int16:
        case Type::UInt16: return 16;
        case Type::Int32:
        case Type::UInt32: return 32;
        default: return 64;
    }
}
// Integers whose every value an Integer holds: a Variant keeps them as one.
inline bool FitsInteger(Type t) { return IsInteger(t) && IntBits(t) <= 32 && t != Type::UInt32; }

// Where a variable of the type lives: a 64-bit cell, a string or a variant.
enum class Storage : uint8_t { Cell, String, Variant };
inline Storage StorageOf(Type t) {
    return t == Type::String ? Storage::String : t == Type::Variant ? Storage::Variant : Storage::Cell;
}

// A Variant's content. Integers are held at 64 bits; `is32` remembers that the
// value came from an Integer (or a narrower type) so that bitwise operations
// keep its width, `u64` that the bits are an unsigned QWord.
struct Value {
    enum class Kind : uint8_t { Empty, Int, Double, Bool, String };
    Kind kind = Kind::Empty;
    bool is32 = false;
    bool u64 = false;
    int64_t i = 0;
    double d = 0.0;
    std::string s;

    static Value Int(int64_t v, bool is32 = false) {
        Value r;
        r.kind = Kind::Int;
        r.i = v;
        r.is32 = is32;
        return r;
    }
    static Value UInt(uint64_t v) {
        Value r;
        r.kind = Kind::Int;
        r.i = static_cast<int64_t>(v);
        r.u64 = true;
        return r;
    }
    static Value Real(double v) {
        Value r;
        r.kind = Kind::Double;
        r.d = v;
        return r;
    }
    static Value Boolean(bool v) {
        Value r;
        r.kind = Kind::Bool;
        r.i = v ? 1 : 0;
        return r;
    }
    static Value Str(std::string v) {
        Value r;
        r.kind = Kind::String;
        r.s = std::move(v);
        return r;
    }
};

// Wraps to 32 bits the way an assignment to an Integer does.
inline int64_t WrapInt32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Wraps to the range of an integer type the way an assignment does (Free
// Pascal checks no ranges on assignment: 300 stored in a Byte is 44); a Char
// keeps its code's low byte.
inline int64_t WrapTo(Type t, int64_t v) {
    switch (t) {
        case Type::Int8: return static_cast<int8_t>(static_cast<uint8_t>(v));
        case Type::UInt8:
        case Type::Char: return static_cast<uint8_t>(v);
        case Type::Int16: return static_cast<int16_t>(static_cast<uint16_t>(v));
        case Type::UInt16: return static_cast<uint16_t>(v);
        case Type::Int32: return WrapInt32(v);
        case Type::UInt32: return static_cast<uint32_t>(v);
        case Type::Bool: return v != 0 ? 1 : 0;
        default: return v;
    }
}

}  // namespace silotherm::procedure
