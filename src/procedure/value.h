// Values of the procedure language. Every expression has a static type fixed
// by the parser; Variant is the one dynamic type and carries its own kind.
#pragma once

#include <cstdint>
#include <string>

namespace silotherm::procedure {

// Single and Extended are the precisions of intermediate real results (a
// literal or a quotient of integers); variables declared Extended or Real are
// Double.
enum class Type : uint8_t { Int32, Int64, Single, Double, Extended, Bool, String, Variant };

const char* TypeName(Type t);

inline bool IsInteger(Type t) { return t == Type::Int32 || t == Type::Int64; }
inline bool IsReal(Type t) { return t == Type::Single || t == Type::Double || t == Type::Extended; }
inline bool IsNumeric(Type t) { return IsInteger(t) || IsReal(t); }

// A Variant's content. Integers are held at 64 bits; `is32` remembers that the
// value came from an Integer so that bitwise operations keep its width.
struct Value {
    enum class Kind : uint8_t { Empty, Int, Double, Bool, String };
    Kind kind = Kind::Empty;
    bool is32 = false;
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

}  // namespace silotherm::procedure
