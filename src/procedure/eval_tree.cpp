// Evaluation from the typed tree: the parts of a procedure its flat code does
// not carry out itself (texts, variants, reals other than Double, the library,
// arrays, variables of other frames, calls of the procedure's own routines).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "common/datetime.h"
#include "common/notation.h"
#include "procedure/evaluator.h"
#include "procedure/runtime.h"

namespace silotherm::procedure {

// ---------------------------------------------------------------------------
// Variables

const Frame& Evaluator::FrameAt(int up) const {
    // Starts at the running routine's frame and follows the parent links `up` times: 0 gives
    // self_, 2 gives the frame of the routine that encloses the enclosing one. `up` must not
    // exceed the length of the chain.
    const Frame* f = self_;
    for (int k = 0; k < up; ++k) f = f->parent;
    return *f;
}

void* Evaluator::Base(const Expr& e) const {
    // For the routine's own frame, the evaluator's arrays cells_, strings_ and variants_ are used
    // directly, with no parent. Any other frame is found by walking out.
    const Frame f = e.up == 0 ? Frame{cells_, strings_, variants_, nullptr} : FrameAt(e.up);
    // A var parameter or a const array: the cell holds the variable's address. That address is
    // returned whatever the storage kind, and the caller casts it.
    if (e.ref) return f.cells[e.slot].p;
    // For an array node the element type picks the storage array, because an array takes
    // consecutive places of its elements' kind.
    switch (StorageOf(e.array ? e.array->elem : e.type)) {
        case Storage::String: return &f.strings[e.slot];
        case Storage::Variant: return &f.variants[e.slot];
        case Storage::Cell: break;
    }
    return &f.cells[e.slot];
}

// An element is found by its indices, each checked against its dimension:
// an index outside fails as Free Pascal's range checks do, never reading
// beside the array.
void* Evaluator::Locate(const Expr& e) {
    // Not an Index node: this is the whole variable, so its address is returned with no offset.
    if (e.op != Op::Index) return Base(e);
    const ArrayType& t = *e.array;
    int64_t offset = 0;
    // Row-major offset: each dimension multiplies the offset so far by its length and adds the
    // index's distance from `lo`. For array[1..3, 0..4] at [2,3], the offset goes 0*3+1 = 1, then
    // 1*5+3 = 8: element 8 of 15.
    for (size_t k = 0; k < t.dims.size(); ++k) {
        const ArrayDim& d = t.dims[k];
        const Expr& x = *e.args[k];
        // A Boolean dimension counts False as 0 and True as 1. Chars and integers use their
        // ordinal value.
        const int64_t v = d.index == Type::Bool ? (EvalBool(x) ? 1 : 0) : EvalInt(x);
        // a QWord index above Int64's range reads as negative: outside too
        if (v < d.lo || v > d.hi || (x.type == Type::UInt64 && v < 0)) Fail(x, kErrRangeCheck);
        offset = offset * (d.hi - d.lo + 1) + (v - d.lo);
    }
    // The base is taken only once every index has passed its check. The pointer arithmetic then
    // steps by the size of the element's storage kind: string, variant or cell.
    void* base = Base(e);
    const auto n = static_cast<size_t>(offset);
    switch (StorageOf(t.elem)) {
        case Storage::String: return static_cast<std::string*>(base) + n;
        case Storage::Variant: return static_cast<Value*>(base) + n;
        case Storage::Cell: break;
    }
    return static_cast<Cell*>(base) + n;
}

// Gives the address of a String variable or element, so that it can be read without a copy. Any
// other node or type gives null, and callers such as CharAt and Length then evaluate a copy
// instead.
const std::string* Evaluator::StringPlace(const Expr& e) {
    if (e.type != Type::String) return nullptr;
    switch (e.op) {
        case Op::Load: return &strings_[e.slot];
        case Op::LoadVar:
        case Op::Index: return static_cast<const std::string*>(Locate(e));
        default: return nullptr;
    }
}

// s[i]: the 1-based character, the index checked against the length.
int64_t Evaluator::CharAt(const Expr& e) {
    // `copy` is filled only when the operand is not a place, and keeps `s` pointing at live
    // storage for the read below.
    std::string copy;
    const std::string* s = StringPlace(*e.a);
    if (!s) {
        copy = EvalStr(*e.a);
        s = &copy;
    }
    const int64_t i = EvalInt(*e.b);
    // For "abc" the valid indices are 1..3, so 0 or 4 fails the range check.
    if (i < 1 || i > static_cast<int64_t>(s->size()) || (e.b->type == Type::UInt64 && i < 0))
        Fail(e, kErrRangeCheck);
    // The cast to unsigned char turns bytes above 127 into codes 128..255 instead of negative
    // numbers.
    return static_cast<unsigned char>((*s)[static_cast<size_t>(i - 1)]);
}

// ---------------------------------------------------------------------------
// Values

int64_t Evaluator::EvalInt(const Expr& e) {
    // Cases that need no operands, or a special form, return early. Anything left over falls to
    // the shared binary arithmetic at the end.
    switch (e.op) {
        case Op::Const: return e.ival;
        case Op::Load: return cells_[e.slot].i;
        case Op::LoadVar:
        case Op::Index: return static_cast<const Cell*>(Locate(e))->i;
        case Op::CharAt: return CharAt(e);
        case Op::Sub:
            // Two own Int64 variables are subtracted in uint64, so an overflow wraps modulo 2^64
            // rather than being signed overflow. Low(Int64) - 1 gives High(Int64).
            if (e.a->op == Op::Load && e.b->op == Op::Load && e.type == Type::Int64)
                return static_cast<int64_t>(static_cast<uint64_t>(cells_[e.a->slot].i) -
                                            static_cast<uint64_t>(cells_[e.b->slot].i));
            break;
        // A PascalError raised by the variant conversion is reported at this node's position.
        case Op::FromVariant: {
            int64_t v;
            try {
                const Value x = EvalVar(*e.a);
                if (e.type == Type::Char) {
                    // the text's first character, #0 for an empty one
                    const std::string s = VarToStr(x);
                    return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
                }
                v = VarToInt(x);
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
            // The converted value is wrapped to the node's type. A variant holding 300, converted
            // to Byte, gives 44.
            return WrapTo(e.type, v);
        }
        // The negation runs in unsigned arithmetic, so negating Low(Int64) wraps to itself instead
        // of overflowing.
        case Op::Neg: return static_cast<int64_t>(0 - static_cast<uint64_t>(EvalInt(*e.a)));
        // The complement is taken on 64 bits, then wrapped: for a Byte 5, ~5 = -6 becomes 250.
        case Op::Not: return WrapTo(e.type, ~EvalInt(*e.a));
        case Op::Call: return CallInt(e);
        case Op::CallUser: {
            // Constructing the Call runs the user routine. Its result cell is read while the Call
            // object still exists.
            Call call(*this, e);
            return call.ResultCell().i;
        }
        default: break;
    }
    // Every remaining op is binary. The left operand is read first, then the right, and IntBinary
    // computes in the node's type. Its PascalError, such as a division by zero, is reported at
    // this node.
    const int64_t a = IntOperand(*e.a);
    const int64_t b = IntOperand(*e.b);
    try {
        return WrapTo(e.type, IntBinary(e.op, a, b, e.type));
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
}

// The operation is carried out in the node's own precision, as the compiled
// code does: Single and Double in the SSE unit, Extended in the x87 unit.
template <class F>
F Evaluator::Arith(const Expr& e, F a, F b) {
    // Both operands are already of precision F, so the result rounds exactly as one operation of
    // that width would.
    F r;
    switch (e.op) {
        case Op::Add: r = a + b; break;
        case Op::Sub: r = a - b; break;
        case Op::Mul: r = a * b; break;
        case Op::RDiv:
            // 0/0 reports an invalid operation and x/0 a division by zero, as EvalDouble does for
            // Doubles.
            if (b == 0) Fail(e, a == 0 ? kErrInvalidOp : kErrRealDivByZero);
            r = a / b;
            break;
        default: Fail(e, kErrInvalidOp);
    }
    // Every result is checked. Infinity is an overflow and NaN an invalid operation. In Single,
    // 3e38*10 overflows, although the same values in Double would stay finite.
    if (!std::isfinite(r)) Fail(e, std::isnan(r) ? kErrInvalidOp : kErrOverflow);
    return r;
}

namespace {

// Rounds to the precision of `t`; false when the value is too large for it.
bool RoundToType(Type t, long double v, long double& out) {
    // Extended, and any other type, keeps the long double unchanged.
    switch (t) {
        case Type::Single: out = static_cast<float>(v); break;
        case Type::Double: out = static_cast<double>(v); break;
        default: out = v; break;
    }
    // A value that rounds to infinity gives false; for example 1e39 as a Single.
    return std::isfinite(out);
}

}  // namespace

// Computes in long double. Each path first rounds to the node's own precision, so the value
// carries that rounding.
long double Evaluator::EvalReal(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.dval;
        case Op::Load: return cells_[e.slot].d;
        case Op::LoadVar:
        case Op::Index: return static_cast<const Cell*>(Locate(e))->d;
        case Op::IntToReal: {
            const int64_t v = EvalInt(*e.a);
            // A QWord above Int64's range sits in its cell as a negative number. Reading it as
            // uint64 restores it, so High(QWord), stored as -1, converts to about 1.8e19.
            if (e.a->type == Type::UInt64) {
                const auto u = static_cast<uint64_t>(v);
                if (e.type == Type::Single) return static_cast<float>(u);
                if (e.type == Type::Double) return static_cast<double>(u);
                return static_cast<long double>(u);
            }
            // The conversion to float or double happens first, so the value keeps the target's
            // rounding even though it is returned as long double.
            if (e.type == Type::Single) return static_cast<float>(v);
            if (e.type == Type::Double) return static_cast<double>(v);
            return static_cast<long double>(v);
        }
        case Op::RealToReal: {
            long double r;
            // Free Pascal reports a Double beyond a Single's range (an SSE
            // conversion) as an invalid operation, an Extended (an x87 store)
            // as an overflow
            if (!RoundToType(e.type, EvalReal(*e.a), r))
                Fail(e, e.type == Type::Single && e.a->type == Type::Double ? kErrInvalidOp : kErrOverflow);
            return r;
        }
        case Op::FromVariant:
            try {
                const double d = VarToReal(EvalVar(*e.a));
                // A Double too large for a Single is reported as an invalid operation, the same
                // code RealToReal uses for Double to Single.
                if (e.type == Type::Single && !std::isfinite(static_cast<float>(d))) throw PascalError{kErrInvalidOp};
                return e.type == Type::Single ? static_cast<float>(d) : d;
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        // Negation is not checked, because flipping the sign of a finite value cannot overflow.
        case Op::Neg: return -EvalReal(*e.a);
        case Op::Call: return CallReal(e);
        case Op::CallUser: {
            Call call(*this, e);
            return call.ResultCell().d;
        }
        default: break;
    }
    // Double arithmetic takes its operands through EvalDouble, which avoids a round trip through
    // long double.
    if (e.type == Type::Double) return Arith<double>(e, EvalDouble(*e.a), EvalDouble(*e.b));
    const long double a = EvalReal(*e.a);
    const long double b = EvalReal(*e.b);
    switch (e.type) {
        // Single operands are rounded to float before the operation, so the result rounds as a
        // single-precision instruction would.
        case Type::Single: return Arith<float>(e, static_cast<float>(a), static_cast<float>(b));
        case Type::Double: return Arith<double>(e, static_cast<double>(a), static_cast<double>(b));
        default: return Arith<long double>(e, a, b);
    }
}

// The hot path of the usual procedures, kept free of calls.
double Evaluator::EvalDouble(const Expr& e) {
    double r;
    switch (e.op) {
        case Op::Const: return static_cast<double>(e.dval);
        case Op::Load: return cells_[e.slot].d;
        case Op::IntToReal:
            // An own integer variable is converted straight from its cell.
            if (e.a->op == Op::Load) return static_cast<double>(cells_[e.a->slot].i);
            // A QWord is sent through EvalReal, where the unsigned conversion applies. Every other
            // integer goes through EvalInt.
            if (e.a->type != Type::UInt64) return static_cast<double>(EvalInt(*e.a));
            return static_cast<double>(EvalReal(e));
        case Op::Add: r = DoubleOperand(*e.a) + DoubleOperand(*e.b); break;
        case Op::Sub: r = DoubleOperand(*e.a) - DoubleOperand(*e.b); break;
        case Op::Mul: r = DoubleOperand(*e.a) * DoubleOperand(*e.b); break;
        case Op::RDiv: {
            const double a = DoubleOperand(*e.a), b = DoubleOperand(*e.b);
            if (b == 0) [[unlikely]]
                Fail(e, a == 0 ? kErrInvalidOp : kErrRealDivByZero);
            r = a / b;
            break;
        }
        // Any other op, such as a Call or FromVariant, is computed by EvalReal and narrowed to
        // double.
        default: return static_cast<double>(EvalReal(e));
    }
    if (!std::isfinite(r)) [[unlikely]]
        Fail(e, std::isnan(r) ? kErrInvalidOp : kErrOverflow);
    return r;
}

bool Evaluator::EvalBool(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.ival != 0;
        case Op::Load: return cells_[e.slot].i != 0;
        case Op::LoadVar:
        case Op::Index: return static_cast<const Cell*>(Locate(e))->i != 0;
        case Op::FromVariant:
            try {
                return VarToBool(EvalVar(*e.a));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        case Op::Not: return !EvalBool(*e.a);
        // And and Or short-circuit: `(i > 0) and (a[i] = 1)` never indexes with i = 0. Xor always
        // evaluates both sides.
        case Op::And: return EvalBool(*e.a) && EvalBool(*e.b);
        case Op::Or: return EvalBool(*e.a) || EvalBool(*e.b);
        case Op::Xor: return EvalBool(*e.a) != EvalBool(*e.b);
        // Boolean built-ins such as Odd come back through CallInt as 0 or 1.
        case Op::Call: return CallInt(e) != 0;
        case Op::CallUser: {
            Call call(*this, e);
            return call.ResultCell().i != 0;
        }
        default: break;
    }
    // The operand type picks the comparison. A QWord compares unsigned, so High(QWord) > 0 holds
    // although its cell reads -1.
    switch (e.opType) {
        case Type::UInt64:
            return RealCompare(e.op, static_cast<uint64_t>(EvalInt(*e.a)), static_cast<uint64_t>(EvalInt(*e.b)));
        case Type::Double: return RealCompare(e.op, DoubleOperand(*e.a), DoubleOperand(*e.b));
        case Type::Single:
        case Type::Extended: return RealCompare(e.op, EvalReal(*e.a), EvalReal(*e.b));
        // Booleans compare as integers, so False < True.
        case Type::Bool: return IntCompare(e.op, EvalBool(*e.a), EvalBool(*e.b));
        case Type::String: return StrCompare(e.op, EvalStr(*e.a), EvalStr(*e.b));
        case Type::Variant:
            try {
                return VarCompare(e.op, EvalVar(*e.a), EvalVar(*e.b));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        // The default covers the signed integers and Chars.
        default: return IntCompare(e.op, EvalInt(*e.a), EvalInt(*e.b));  // integers, Chars
    }
}

void Evaluator::ChargeText(const Expr& e, size_t bytes) {
    // Each string produced takes its length from the text budget. When the bytes exceed what is
    // left, an out-of-steps error is raised at the node's position.
    if (bytes > textLeft_) throw RuntimeError{e.line, e.col, kErrOutOfSteps, true};
    textLeft_ -= bytes;
}

void Evaluator::ChargeSlots(const Expr& e, size_t slots) {
    // Slots become steps by integer division, so a count below kSlotsPerStep costs no step.
    const uint64_t steps = slots / kSlotsPerStep;
    if (steps > stepsLeft_) throw RuntimeError{e.line, e.col, kErrOutOfSteps, true};
    stepsLeft_ -= steps;
}

std::string Evaluator::EvalStr(const Expr& e) {
    // Every intermediate string evaluated here is charged. For (a+b)+c with each part 10 long,
    // EvalStr charges a 10, b 10, a+b 20, c 10 and the total 30: 80 bytes in all.
    std::string s = MakeStr(e);
    ChargeText(e, s.size());
    return s;
}

Value Evaluator::EvalVar(const Expr& e) {
    Value v = MakeVar(e);
    // Only a variant that holds text is charged; numbers and booleans cost nothing here.
    if (v.kind == Value::Kind::String) ChargeText(e, v.s.size());
    return v;
}

std::string Evaluator::MakeStr(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.sval;
        case Op::Load: return strings_[e.slot];
        case Op::LoadVar:
        case Op::Index: return *static_cast<const std::string*>(Locate(e));
        // The character code becomes a one-character string of its low byte.
        case Op::CharToStr: return std::string(1, static_cast<char>(EvalInt(*e.a)));
        case Op::FromVariant: return VarToStr(EvalVar(*e.a));
        case Op::Add:
            try {
                return Concat(EvalStr(*e.a), EvalStr(*e.b));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        case Op::Call: return CallStr(e);
        case Op::CallUser: {
            Call call(*this, e);
            // The result string is moved out of the Call before the Call is destroyed.
            return std::move(call.ResultString());
        }
        default: break;
    }
    // Any other op reaching here fails at this node with the variant-cast message.
    Fail(e, kErrVariantCast);
}

Value Evaluator::MakeVar(const Expr& e) {
    // A PascalError from the variant helpers inside this block is reported at this node's
    // position.
    try {
        switch (e.op) {
            case Op::Load: return variants_[e.slot];
            case Op::LoadVar:
            case Op::Index: return *static_cast<const Value*>(Locate(e));
            case Op::ToVariant: return EvalAsVariant(*e.a);
            case Op::Neg:
            case Op::Not: return VarUnary(e.op, EvalVar(*e.a));
            case Op::Call: return CallToVariant(e);
            case Op::CallUser: {
                Call call(*this, e);
                return std::move(call.ResultVariant());
            }
            default: break;
        }
        // The remaining ops are binary variant operations, with the left operand evaluated before
        // the right.
        return VarBinary(e.op, EvalVar(*e.a), EvalVar(*e.b));
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
}

// A value of any static type as a Variant holds it: the integers that fit an
// Integer as one, a real as a Double, a Char as a text.
Value Evaluator::EvalAsVariant(const Expr& e) {
    switch (e.type) {
        case Type::Int8:
        case Type::UInt8:
        case Type::Int16:
        case Type::UInt16:
        case Type::Int32: return Value::Int(EvalInt(e), true);
        case Type::UInt32:
        case Type::Int64: return Value::Int(EvalInt(e));
        // A QWord stays unsigned inside the variant.
        case Type::UInt64: return Value::UInt(static_cast<uint64_t>(EvalInt(e)));
        case Type::Double: return Value::Real(EvalDouble(e));
        case Type::Single:
        case Type::Extended: {
            long double r;
            // Single and Extended are narrowed to Double. An Extended beyond Double's range, such
            // as 1e400, fails as an overflow.
            if (!RoundToType(Type::Double, EvalReal(e), r)) Fail(e, kErrOverflow);
            return Value::Real(static_cast<double>(r));
        }
        case Type::Bool: return Value::Boolean(EvalBool(e));
        case Type::Char: return Value::Str(std::string(1, static_cast<char>(EvalInt(e))));
        case Type::String: return Value::Str(EvalStr(e));
        case Type::Variant: return EvalVar(e);
        case Type::Void: break;
    }
    // Void gives an empty Value.
    return Value{};
}

// ---------------------------------------------------------------------------
// The library

namespace {

bool Odd(int64_t v) { return (v & 1) != 0; }

// Only the ASCII letters are changed. Every other byte is left as it is, including bytes of
// multi-byte letters.
std::string Upper(std::string s, bool up) {
    for (char& c : s) {
        if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!up && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

int64_t Evaluator::CallInt(const Expr& e) {
    const auto& a = e.args;
    // an ordinal argument's value: a Boolean as 0 or 1, a Char as its code
    auto ordinal = [&](const Expr& x) { return x.type == Type::Bool ? (EvalBool(x) ? 1 : 0) : EvalInt(x); };
    try {
        switch (e.fn) {
            case Builtin::Abs: {
                const int64_t v = EvalInt(*a[0]);
                // The negation runs in unsigned arithmetic, so Abs(Low(Int64)) does not overflow.
                // The result is then wrapped to the result type.
                const int64_t r = v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
                return WrapTo(e.type, r);
            }
            case Builtin::Trunc: return PascalTrunc(EvalReal(*a[0]));
            case Builtin::Round: return PascalRound(EvalReal(*a[0]));
            case Builtin::Odd: return Odd(EvalInt(*a[0]));
            case Builtin::Min:
            case Builtin::Max: {
                const int64_t x = EvalInt(*a[0]), y = EvalInt(*a[1]);
                // Min and Max of QWords compare unsigned.
                const bool less = e.type == Type::UInt64 ? static_cast<uint64_t>(x) < static_cast<uint64_t>(y) : x < y;
                // Min(3,5): `less` is true and equals the Min test, so 3 is returned. Max(3,5):
                // the Max test (false) differs from `less`, so 5 is returned. When the two values
                // are equal, `y` is returned.
                return (e.fn == Builtin::Min) == less ? x : y;
            }
            case Builtin::StrToInt: return StrToIntPascal(EvalStr(*a[0]));
            case Builtin::Length: {
                // A string variable is measured in place, with no copy and no text charge.
                if (const std::string* s = StringPlace(*a[0])) return static_cast<int64_t>(s->size());
                return static_cast<int64_t>(EvalStr(*a[0]).size());
            }
            case Builtin::Pos: {
                const std::string sub = EvalStr(*a[0]), s = EvalStr(*a[1]);
                // An empty pattern gives 0.
                if (sub.empty()) return 0;
                // string::find can take the pattern's length times the text's;
                // the C library's memmem stays linear
                const void* p = memmem(s.data(), s.size(), sub.data(), sub.size());
                // The byte offset becomes a 1-based position, so a match at the first character
                // gives 1.
                return p ? static_cast<const char*>(p) - s.data() + 1 : 0;
            }
            case Builtin::Ord: return ordinal(*a[0]);
            // Only the low byte is kept: Chr(321) gives code 65.
            case Builtin::Chr: return EvalInt(*a[0]) & 0xFF;
            // Succ and Pred are wrapped to the type, so Succ of a Byte 255 gives 0.
            case Builtin::Succ: return WrapTo(e.type, ordinal(*a[0]) + 1);
            case Builtin::Pred: return WrapTo(e.type, ordinal(*a[0]) - 1);
            case Builtin::Cast: return WrapTo(e.type, ordinal(*a[0]));
            default: break;
        }
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
    Fail(e, kErrVariantCast);
}

long double Evaluator::CallReal(const Expr& e) {
    const auto& a = e.args;
    try {
        switch (e.fn) {
            case Builtin::Now: return silotherm::Now();
            case Builtin::Pi: return std::numbers::pi;
            case Builtin::Power:
                // Power works on both arguments narrowed to double.
                return PowerPascal(static_cast<double>(EvalReal(*a[0])), static_cast<double>(EvalReal(*a[1])));
            case Builtin::Abs: return std::fabs(EvalReal(*a[0]));
            case Builtin::Min: {
                const long double x = EvalReal(*a[0]), y = EvalReal(*a[1]);
                return x < y ? x : y;
            }
            case Builtin::Max: {
                const long double x = EvalReal(*a[0]), y = EvalReal(*a[1]);
                return x > y ? x : y;
            }
            case Builtin::StrToFloat:
                return StrToFloatPascal(EvalStr(*a[0]), ProcedureDecimalSeparator(), true);
            // Every other built-in is taken as a one-argument library function computed at double
            // precision.
            default: return MathFunction(e.fn, static_cast<double>(EvalReal(*a[0])));
        }
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
}

// Format's array of constants, each as the compiler would pass it.
std::string Evaluator::Format(const Expr& e) {
    // args[0] is the format text, and each later argument becomes one FormatArg. A Format call
    // must therefore carry at least its format text.
    std::vector<FormatArg> args(e.args.size() - 1);
    for (size_t k = 1; k < e.args.size(); ++k) {
        const Expr& x = *e.args[k];
        FormatArg& f = args[k - 1];
        using K = FormatArg::Kind;
        if (IsInteger(x.type)) {
            const int64_t v = EvalInt(x);
            // Integers of up to 32 bits, Cardinal included, pass as Int32 through WrapInt32. Wider
            // ones pass as Int64, or as UInt64 for a QWord.
            f.kind = IntBits(x.type) <= 32 ? K::Int32 : x.type == Type::UInt64 ? K::UInt64 : K::Int64;
            f.i = f.kind == K::Int32 ? WrapInt32(v) : v;
        } else if (IsReal(x.type)) {
            f.kind = K::Real;
            f.r = EvalReal(x);
        } else {
            switch (x.type) {
                case Type::Char: f.kind = K::Char, f.i = EvalInt(x); break;
                case Type::Bool: f.kind = K::Bool, f.i = EvalBool(x); break;
                case Type::String: f.kind = K::String, f.s = EvalStr(x); break;
                default: f.kind = K::Variant, f.v = EvalVar(x); break;
            }
        }
    }
    // The format text is evaluated after all the arguments.
    return FormatPascal(EvalStr(*e.args[0]), args, ProcedureDecimalSeparator());
}

std::string Evaluator::CallStr(const Expr& e) {
    const auto& a = e.args;
    try {
        switch (e.fn) {
            case Builtin::Str: return VarToStr(EvalVar(*a[0]));
            case Builtin::IntToStr: {
                const int64_t v = EvalInt(*a[0]);
                // A QWord is printed unsigned: a cell of -1 prints as 18446744073709551615.
                return a[0]->type == Type::UInt64 ? std::to_string(static_cast<uint64_t>(v)) : std::to_string(v);
            }
            case Builtin::FloatToStr: {
                // the overload of the argument's precision
                const char sep = ProcedureDecimalSeparator();
                switch (a[0]->type) {
                    case Type::Single: return FloatToStrSingle(static_cast<float>(EvalReal(*a[0])), sep);
                    case Type::Extended: return FloatToStrExtended(EvalReal(*a[0]), sep);
                    default: return FloatToStrPascal(EvalDouble(*a[0]), sep);
                }
            }
            case Builtin::FormatDateTime: {
                const std::string fmt = EvalStr(*a[0]);
                // The date-time argument is read as a variant and converted to a real.
                const double dt = VarToReal(EvalVar(*a[1]));
                // only the years 1..9999 have a calendar date
                if (!(dt >= -693593.0 && dt < 2958466.0)) throw PascalError{kErrDateEncode};
                return silotherm::FormatDateTime(fmt, dt, ProgramNotation());
            }
            case Builtin::Copy: {
                const std::string s = EvalStr(*a[0]);
                int64_t index = EvalInt(*a[1]);
                const int64_t count = EvalInt(*a[2]);
                // An index below 1 is moved to 1: Copy('abcdef', 0, 3) gives substr(0, 3), which
                // is 'abc'.
                if (index < 1) index = 1;
                const auto size = static_cast<int64_t>(s.size());
                // An index past the end, or a count of zero or less, gives an empty string.
                if (index > size || count <= 0) return "";
                // The count is cut to the characters left: Copy('abcdef', 5, 10) gives substr(4,
                // min(10, 2)), which is 'ef'.
                return s.substr(static_cast<size_t>(index - 1),
                                static_cast<size_t>(std::min(count, size - index + 1)));
            }
            case Builtin::UpperCase: return Upper(EvalStr(*a[0]), true);
            case Builtin::LowerCase: return Upper(EvalStr(*a[0]), false);
            case Builtin::Trim: {
                const std::string s = EvalStr(*a[0]);
                // Every byte at or below the space is stripped from both ends, control characters
                // included. An all-blank string ends with `b` equal to `n` and gives an empty
                // result.
                size_t b = 0, n = s.size();
                while (b < n && static_cast<unsigned char>(s[b]) <= ' ') ++b;
                while (n > b && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
                return s.substr(b, n - b);
            }
            case Builtin::Format: return Format(e);
            default: break;
        }
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
    Fail(e, kErrVariantCast);
}

Value Evaluator::CallToVariant(const Expr& e) {
    if (e.fn == Builtin::PsIf) {
        // All three arguments are evaluated before the choice, so both branches' charges and
        // failures take place whichever one is picked.
        const Value cond = EvalVar(*e.args[0]);
        Value yes = EvalVar(*e.args[1]);
        Value no = EvalVar(*e.args[2]);
        // A Boolean condition is used directly. Any other kind counts as true when it compares
        // unequal to the integer 0.
        const bool truth = cond.kind == Value::Kind::Bool ? cond.i != 0
                                                          : VarCompare(Op::Ne, cond, Value::Int(0));
        return truth ? std::move(yes) : std::move(no);
    }
    // Any other built-in arriving as a variant call fails at this node.
    Fail(e, "функция без реализации");
}

}  // namespace silotherm::procedure
