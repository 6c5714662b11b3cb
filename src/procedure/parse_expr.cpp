// The parser's part for expressions: operators with Free Pascal's types,
// variables and array elements, calls of built-ins and of the procedure's own
// functions, conversions and constant folding.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "procedure/evaluator.h"
#include "procedure/parser_impl.h"
#include "procedure/typing.h"

namespace silotherm::procedure {
namespace {

// Each entry gives a built-in's name, its Builtin value and the argument count that ParseCall
// checks against the arguments it parsed. ParseCall returns early for Format, Low and High and for
// Length of an array, so those counts are not checked. FindBuiltin compares names exactly, so a
// name matches only when spelled as it is here.
constexpr BuiltinInfo kBuiltins[] = {
    {"now", Builtin::Now, 0},         {"int", Builtin::Int, 1},
    {"frac", Builtin::Frac, 1},       {"exp", Builtin::Exp, 1},
    {"cos", Builtin::Cos, 1},         {"sin", Builtin::Sin, 1},
    {"ln", Builtin::Ln, 1},           {"arctan", Builtin::ArcTan, 1},
    {"sqrt", Builtin::Sqrt, 1},       {"sqr", Builtin::Sqr, 1},
    {"pi", Builtin::Pi, 0},           {"power", Builtin::Power, 2},
    {"tan", Builtin::Tan, 1},         {"str", Builtin::Str, 1},
    {"formatdatetime", Builtin::FormatDateTime, 2},
    {"ps_if", Builtin::PsIf, 3},      {"getvalue", Builtin::GetValue, 1},
    {"abs", Builtin::Abs, 1},         {"trunc", Builtin::Trunc, 1},
    {"round", Builtin::Round, 1},     {"odd", Builtin::Odd, 1},
    {"min", Builtin::Min, 2},         {"max", Builtin::Max, 2},
    {"inttostr", Builtin::IntToStr, 1}, {"floattostr", Builtin::FloatToStr, 1},
    {"strtoint", Builtin::StrToInt, 1}, {"strtofloat", Builtin::StrToFloat, 1},
    {"length", Builtin::Length, 1},   {"copy", Builtin::Copy, 3},
    {"pos", Builtin::Pos, 2},         {"uppercase", Builtin::UpperCase, 1},
    {"lowercase", Builtin::LowerCase, 1}, {"trim", Builtin::Trim, 1},
    {"ord", Builtin::Ord, 1},         {"chr", Builtin::Chr, 1},
    {"succ", Builtin::Succ, 1},       {"pred", Builtin::Pred, 1},
    {"format", Builtin::Format, 2},   {"delete", Builtin::Delete, 3},
    {"insert", Builtin::Insert, 3},   {"low", Builtin::Low, 1},
    {"high", Builtin::High, 1},
};

// The range of an ordinal type.
void OrdinalRange(Type t, int64_t& lo, int64_t& hi) {
    // Char shares UInt8's range and Bool is 0..1. The default case covers Int64, UInt64 and every
    // other type, so High of UInt64 gives INT64_MAX and not the unsigned maximum.
    switch (t) {
        case Type::Int8: lo = -128, hi = 127; return;
        case Type::UInt8:
        case Type::Char: lo = 0, hi = 255; return;
        case Type::Int16: lo = -32768, hi = 32767; return;
        case Type::UInt16: lo = 0, hi = 65535; return;
        case Type::Int32: lo = INT32_MIN, hi = INT32_MAX; return;
        case Type::UInt32: lo = 0, hi = UINT32_MAX; return;
        case Type::Bool: lo = 0, hi = 1; return;
        default: lo = INT64_MIN, hi = INT64_MAX; return;
    }
}

}  // namespace

// A linear scan over the table. The returned pointer points into the static table and stays valid.
// Without a match the result is nullptr, and ParseIdentFactor then goes on to its remaining
// checks.
const BuiltinInfo* FindBuiltin(const std::string& name) {
    for (const BuiltinInfo& b : kBuiltins)
        if (name == b.name) return &b;
    return nullptr;
}

// The depth is one more than the deepest of the a, b and args children, so the children's depths
// must be set before the parent's. For example, a node over children of depths 2 and 5 gets depth
// 6. Trees are therefore built bottom-up, and each builder calls this after attaching its
// operands.
void Parser::SetDepth(const Token& at, Expr& e) {
    int d = 0;
    if (e.a) d = std::max(d, e.a->depth);
    if (e.b) d = std::max(d, e.b->depth);
    for (const auto& x : e.args) d = std::max(d, x->depth);
    e.depth = d + 1;
    // Error is used as a terminal call: Convert and ParseIdentFactor end in it without returning a
    // value.
    if (e.depth > kMaxNesting) Error(at, "слишком сложное выражение");
}

// The value goes into one field, chosen by type. Real types use the separate long double argument
// and ignore v, String uses v.s, and every other type (integers, Char, Bool) uses v.i. No SetDepth
// is called for this leaf.
ExprPtr Parser::MakeConst(const Token& at, const Value& v, Type t, long double real) {
    auto e = std::make_unique<Expr>();
    e->op = Op::Const;
    e->type = t;
    Place(*e, at);
    if (IsReal(t)) e->dval = real;
    else if (t == Type::String) e->sval = v.s;
    else e->ival = v.i;
    return e;
}

// This works because MakeUnary, MakeBinary and Wrap1 fold as they build. An expression built only
// from constants therefore comes back as a single Const node, and anything that still has a
// variable or a call fails here.
ExprPtr Parser::ParseConstant(Type& type) {
    const Token at = tok_;
    ExprPtr e = ParseExpression();
    if (e->op != Op::Const) Error(at, "ожидается константное выражение");
    type = e->type;
    return e;
}

// The node takes its operand's source position rather than `at`, so a conversion reports where the
// converted value starts. `at` only places a too-deep error. Folding then turns a conversion of a
// constant, such as IntToReal of 3, into a constant when Evaluator::Fold accepts it.
ExprPtr Parser::Wrap1(const Token& at, Op op, Type type, ExprPtr a) {
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = type;
    e->line = a->line;
    e->col = a->col;
    e->a = std::move(a);
    SetDepth(at, *e);
    return TryFold(std::move(e));
}

// Integer constants fold at 64 bits and then take the smallest type that
// holds them, the way Free Pascal types constants; "not" of a constant is an
// Int64, and a typecast keeps its type.
ExprPtr Parser::TryFold(ExprPtr e) {
    // Leaves, variable and element accesses, and calls are never folded here, even when every
    // argument of a call is constant.
    switch (e->op) {
        case Op::Const:
        case Op::Load:
        case Op::LoadVar:
        case Op::Index:
        case Op::ArrayRef:
        case Op::CharAt:
        case Op::Call:
        case Op::CallUser: return e;
        default: break;
    }
    // Operations on Variants are left for run time.
    if (e->type == Type::Variant) return e;
    // A node folds only when every operand it has is constant; a unary node has a null b.
    if (!e->a || e->a->op != Op::Const || (e->b && e->b->op != Op::Const)) return e;
    // Integer operations are retyped to Int64 so the evaluator folds at 64 bits. For example, 100
    // + 100 on two Int8-sized constants gives 200 rather than wrapping. FromVariant keeps its
    // target type.
    if (IsInteger(e->type) && e->op != Op::FromVariant) {
        e->type = Type::Int64;
        e->opType = Type::Int64;
    }
    Value v;
    long double real = 0.0L;
    // When Fold declines, the node is returned unfolded. For integer operations it keeps the Int64
    // retyping made above.
    if (!Evaluator::Fold(*e, v, real)) return e;
    auto c = std::make_unique<Expr>();
    c->op = Op::Const;
    c->type = e->type;
    c->line = e->line;
    c->col = e->col;
    if (IsReal(e->type)) c->dval = real;
    else if (e->type == Type::String) c->sval = v.s;
    else c->ival = v.i;
    // After folding, an integer constant narrows to the type ConstantType picks for its value. For
    // example, 200 + 100 computes 300 at Int64 and then takes that value's type. A folded "not"
    // stays Int64.
    if (IsInteger(c->type) && e->op != Op::Not) c->type = ConstantType(c->ival);
    return c;
}

// The checks run in this order: a Variant target, then a Variant source, then integer-to-real
// widening, real-to-real, and Char-to-String. Anything else is an error, including real-to-integer
// and integer-to-String. Integer-to-integer adds no node, so e keeps its own integer type.
ExprPtr Parser::Convert(const Token& at, ExprPtr e, Type to) {
    const Type from = e->type;
    if (from == to || (IsInteger(from) && IsInteger(to))) return e;
    if (to == Type::Variant) {
        if (from == Type::Void) Error(at, "процедура не возвращает значения");
        // a real goes into a Variant as a Double
        if (IsReal(from) && from != Type::Double) e = Convert(at, std::move(e), Type::Double);
        return Wrap1(at, Op::ToVariant, Type::Variant, std::move(e));
    }
    // A Variant converts to any non-Void type through a single FromVariant node. Whether the value
    // fits is left to run time.
    if (from == Type::Variant && to != Type::Void) return Wrap1(at, Op::FromVariant, to, std::move(e));
    if (IsReal(to) && IsInteger(from)) return Wrap1(at, Op::IntToReal, to, std::move(e));
    if (IsReal(to) && IsReal(from)) return Wrap1(at, Op::RealToReal, to, std::move(e));
    if (to == Type::String && from == Type::Char) return Wrap1(at, Op::CharToStr, to, std::move(e));
    Error(at, std::string("несовместимые типы: получен ") + TypeName(from) + ", ожидается " +
                  TypeName(to));
}

// The operand is not converted; opType records the width. A Variant operand gives a Variant with
// no check. "not" keeps its Bool or integer type. Negation widens every integer to Int64 and keeps
// a real's type, so -x with x an Int8 is an Int64.
ExprPtr Parser::MakeUnary(const Token& at, Op op, ExprPtr a) {
    const Type t = a->type;
    Type rt;
    if (t == Type::Variant) {
        rt = Type::Variant;
    } else if (op == Op::Not) {
        if (t != Type::Bool && !IsInteger(t))
            Error(at, std::string("операция not неприменима к типу ") + TypeName(t));
        rt = t;
    } else {
        if (!IsNumeric(t)) Error(at, std::string("ожидается число, найдено выражение типа ") + TypeName(t));
        rt = IsReal(t) ? t : Type::Int64;
    }
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = rt;
    e->opType = rt;
    Place(*e, at);
    e->a = std::move(a);
    SetDepth(at, *e);
    return TryFold(std::move(e));
}

ExprPtr Parser::MakeBinary(const Token& at, Op op, ExprPtr a, ExprPtr b) {
    const Type ta = a->type, tb = b->type;
    auto incompatible = [&]() {
        Error(at, std::string("операция ") + TokName(at.kind) + " неприменима к типам " +
                      TypeName(ta) + " и " + TypeName(tb));
    };
    if (ta == Type::Void || tb == Type::Void) Error(at, "процедура не возвращает значения");
    // This relies on Eq through Ge being contiguous in the Op enumeration.
    const bool compare = op >= Op::Eq && op <= Op::Ge;
    // Any mix of String and Char counts as text, including Char with Char.
    const bool texts = (ta == Type::String || ta == Type::Char) && (tb == Type::String || tb == Type::Char);
    Type result = Type::Int64, operand = Type::Int64;  // every path sets both or fails
    // If either side is a Variant, both are converted to Variant below. A comparison still yields
    // Bool.
    if (ta == Type::Variant || tb == Type::Variant) {
        operand = Type::Variant;
        result = compare ? Type::Bool : Type::Variant;
    } else if (compare) {
        // Integers compare at IntegerCompareType and numbers at the wider real. Two Chars compare
        // as Int64 codes, while Char with String compares as strings. Bool compares only with
        // Bool. Integer operands keep their own types, because the conversion step below skips
        // integer operand types.
        if (IsInteger(ta) && IsInteger(tb)) operand = IntegerCompareType(ta, tb);
        else if (IsNumeric(ta) && IsNumeric(tb)) operand = WiderReal(ta, tb);
        else if (ta == Type::Char && tb == Type::Char) operand = Type::Int64;  // by their codes
        else if (texts) operand = Type::String;
        else if (ta == tb && ta == Type::Bool) operand = ta;
        else incompatible();
        result = Type::Bool;
    } else if (op == Op::Add && texts) {
        // Concatenation. 'a' + 'b' is a String, because both Chars pass through CharToStr below.
        operand = result = Type::String;
    } else {
        const bool integers = IsInteger(ta) && IsInteger(tb);
        // This is true only when the right operand is an integer constant of zero or more.
        // IntegerResult receives it when choosing the result type.
        const bool bNonNegative = b->op == Op::Const && IsInteger(tb) && b->ival >= 0;
        switch (op) {
            case Op::Add:
            case Op::Sub:
            case Op::Mul:
                if (integers) operand = result = IntegerResult(op, ta, tb, bNonNegative);
                else if (IsNumeric(ta) && IsNumeric(tb)) operand = result = WiderReal(ta, tb);
                else incompatible();
                break;
            case Op::RDiv:  // a quotient of integers is a Double
                if (!IsNumeric(ta) || !IsNumeric(tb)) incompatible();
                // Two integers always divide as Double. If either side is real, the wider real is
                // used.
                operand = result = IsReal(ta) || IsReal(tb) ? WiderReal(ta, tb) : Type::Double;
                break;
            case Op::And:
            case Op::Or:
            case Op::Xor:
                // Two Bools give logical and, or and xor. Every other pair falls through to the
                // integer-only path, so mixing a Bool with an integer fails there.
                if (ta == Type::Bool && tb == Type::Bool) {
                    operand = result = Type::Bool;
                    break;
                }
                [[fallthrough]];
            default:  // div, mod, shl, shr
                if (!integers) incompatible();
                operand = result = IntegerResult(op, ta, tb, bNonNegative);
                break;
        }
    }
    // Only real, Variant and String operand types insert conversion nodes. Integer and Bool
    // operands stay as they are, and opType tells the evaluator the width to compute in.
    if (IsReal(operand) || operand == Type::Variant || operand == Type::String) {
        a = Convert(at, std::move(a), operand);
        b = Convert(at, std::move(b), operand);
    }
    auto e = std::make_unique<Expr>();
    e->op = op;
    e->type = result;
    e->opType = operand;
    Place(*e, at);
    e->a = std::move(a);
    e->b = std::move(b);
    SetDepth(at, *e);
    return TryFold(std::move(e));
}

// expression = simple [ ( "=" | "<>" | "<" | ">" | "<=" | ">=" ) simple ]
ExprPtr Parser::ParseExpression() {
    // At most one relational operator is consumed, so in a = b = c the second "=" is left to the
    // caller. Because "and" and "or" bind tighter, a = 1 and b = 2 needs parentheses around each
    // comparison.
    ExprPtr a = ParseSimple();
    Op op;
    switch (tok_.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Ge: op = Op::Ge; break;
        default: return a;
    }
    const Token at = tok_;
    Next();
    return MakeBinary(at, op, std::move(a), ParseSimple());
}

// simple = term { ( "+" | "-" | "or" | "xor" ) term }
ExprPtr Parser::ParseSimple() {
    // The loop builds a left-associative chain, so a - b - c is (a - b) - c. Folding happens at
    // each step, so 1 + 2 + x folds 1 + 2 into 3, while x + 1 + 2 folds nothing.
    ExprPtr a = ParseTerm();
    for (;;) {
        Op op;
        switch (tok_.kind) {
            case Tok::Plus: op = Op::Add; break;
            case Tok::Minus: op = Op::Sub; break;
            case Tok::KwOr: op = Op::Or; break;
            case Tok::KwXor: op = Op::Xor; break;
            default: return a;
        }
        const Token at = tok_;
        Next();
        a = MakeBinary(at, op, std::move(a), ParseTerm());
    }
}

// term = factor { ( "*" | "/" | "div" | "mod" | "and" | "shl" | "shr" ) factor }
ExprPtr Parser::ParseTerm() {
    // This level follows the same left-associative scheme as ParseSimple. Each operator's token is
    // saved before Next so that errors and positions point at the operator.
    ExprPtr a = ParseFactor();
    for (;;) {
        Op op;
        switch (tok_.kind) {
            case Tok::Star: op = Op::Mul; break;
            case Tok::Slash: op = Op::RDiv; break;
            case Tok::KwDiv: op = Op::IDiv; break;
            case Tok::KwMod: op = Op::Mod; break;
            case Tok::KwAnd: op = Op::And; break;
            case Tok::KwShl: op = Op::Shl; break;
            case Tok::KwShr: op = Op::Shr; break;
            default: return a;
        }
        const Token at = tok_;
        Next();
        a = MakeBinary(at, op, std::move(a), ParseFactor());
    }
}

// factor = integer | real | string | designator | call
//        | "(" expression ")" | ( "not" | "-" | "+" ) factor
// A string of one character is a Char.
ExprPtr Parser::ParseFactor() {
    NestingGuard guard(*this, tok_);
    const Token at = tok_;
    switch (tok_.kind) {
        case Tok::IntLit: {
            // The literal arrives unsigned and must fit Int64. The most negative Int64 cannot be
            // written directly, because the minus is applied later to a literal that is already
            // too large.
            if (at.ivalue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                Error(at, "слишком большое число");
            Next();
            const auto v = static_cast<int64_t>(at.ivalue);
            return MakeConst(at, Value::Int(v), ConstantType(v));
        }
        case Tok::RealLit: {
            // the narrowest real type that holds the literal exactly
            Next();
            const long double v = at.dvalue;
            // The type is the first real type whose round trip keeps the value unchanged. For
            // example, 0.5 converts to float and back exactly, so it is a Single.
            const Type t = static_cast<long double>(static_cast<float>(v)) == v    ? Type::Single
                           : static_cast<long double>(static_cast<double>(v)) == v ? Type::Double
                                                                                  : Type::Extended;
            return MakeConst(at, Value{}, t, v);
        }
        case Tok::StrLit:
            Next();
            // The check is on bytes, so only a one-byte string becomes a Char holding that byte's
            // code. Empty and longer strings are Strings.
            if (at.text.size() == 1)
                return MakeConst(at, Value::Int(static_cast<unsigned char>(at.text[0])), Type::Char);
            return MakeConst(at, Value::Str(at.text), Type::String);
        case Tok::LParen: {
            // Parentheses add no node: the inner tree is returned as it is, already folded.
            Next();
            ExprPtr e = ParseExpression();
            Expect(Tok::RParen);
            return e;
        }
        case Tok::KwNot:
            Next();
            // "not" and "-" take a factor, not a term. So -2 * 3 is (-2) * 3, and not a = b is
            // (not a) = b.
            return MakeUnary(at, Op::Not, ParseFactor());
        case Tok::Minus:
            Next();
            return MakeUnary(at, Op::Neg, ParseFactor());
        // Unary plus builds no node and only checks that the operand is numeric or a Variant.
        case Tok::Plus: {
            Next();
            ExprPtr e = ParseFactor();
            if (!IsNumeric(e->type) && e->type != Type::Variant)
                Error(at, std::string("ожидается число, найдено выражение типа ") + TypeName(e->type));
            return e;
        }
        case Tok::Ident: return ParseIdentFactor();
        default: ErrorExpected("выражение");
    }
}

// Names resolve in this order: scope symbols, then true and false, then a built-in type name used
// as a cast, then built-in routines. A declared symbol therefore shadows all of the rest.
ExprPtr Parser::ParseIdentFactor() {
    const Token at = tok_;
    const std::string& name = at.text;
    int up = 0;
    // On success, up holds how many scope levels outward the symbol was found.
    if (const Symbol* sym = Lookup(name, up)) {
        switch (sym->kind) {
            case Symbol::Const:
                Next();
                return MakeConst(at, sym->value, sym->type, sym->real);
            case Symbol::Var: {
                Next();
                ExprPtr e = ParseDesignator(at, *sym, up);
                // A bare array name is not a value. Arrays appear only indexed, through
                // ParseVarArgument, or inside Low, High and Length.
                if (e->op == Op::ArrayRef) Error(at, "ожидается индекс массива '" + name + "'");
                return e;
            }
            case Symbol::RoutineName: {
                Next();
                // A user routine may be called without parentheses. A routine with a Void result
                // cannot appear inside an expression.
                ExprPtr e = ParseUserCall(at, sym->routine);
                if (e->type == Type::Void) Error(at, "процедура '" + name + "' не возвращает значения");
                return e;
            }
            case Symbol::TypeName:
                Next();
                // A declared non-array type name is read as a cast; ParseCast then rejects types
                // that are not ordinal.
                if (sym->array) Error(at, "ожидается выражение, найден тип '" + name + "'");
                return ParseCast(at, sym->type);
            case Symbol::LabelName: Error(at, "ожидается выражение, найдена метка '" + name + "'");
        }
    }
    if (name == "true" || name == "false") {
        Next();
        return MakeConst(at, Value::Boolean(name == "true"), Type::Bool);
    }
    // A built-in type name counts as a cast only when "(" follows it. Otherwise the name goes on
    // to the built-in routines and finally to the unknown-identifier error.
    if (Type t; BuiltinTypeName(name, t) && PeekNext().kind == Tok::LParen) {
        Next();
        return ParseCast(at, t);
    }
    if (const BuiltinInfo* b = FindBuiltin(name)) {
        Next();
        ExprPtr e = ParseCall(at, *b);
        if (e->type == Type::Void) Error(at, "процедура '" + name + "' не возвращает значения");
        return e;
    }
    if (name == "main") Error(at, "рекурсивный вызов main не поддерживается");
    Error(at, "неизвестный идентификатор '" + name + "'");
}

// designator = ident { "[" expression { "," expression } "]" }
// Indices select an array's element, and of a string its 1-based character.
ExprPtr Parser::ParseDesignator(const Token& at, const Symbol& sym, int up) {
    // An array gives ArrayRef, which still needs indices. A non-reference variable of the current
    // frame gives Load. A variable of an outer frame, or a reference, gives LoadVar.
    auto e = std::make_unique<Expr>();
    e->type = sym.type;
    e->slot = sym.slot;
    e->up = static_cast<uint8_t>(up);
    e->ref = sym.ref;
    e->array = sym.array;
    e->op = sym.array ? Op::ArrayRef : (up == 0 && !sym.ref ? Op::Load : Op::LoadVar);
    Place(*e, at);
    // Brackets can be chained. For an array of String, a[1][2] first consumes [1] in ParseIndices,
    // because a one-dimensional array stops taking brackets there. The following [2] then sees an
    // Index of type String and becomes CharAt.
    while (tok_.kind == Tok::LBracket) {
        if (e->op == Op::ArrayRef) {
            e = ParseIndices(std::move(e));
            continue;
        }
        if (e->type != Type::String) Error(tok_, std::string("индекс неприменим к типу ") + TypeName(e->type));
        const Token bt = tok_;
        Next();
        const Token it = tok_;
        ExprPtr index = ParseExpression();
        // Any integer type serves as a character index; a Variant index is first converted to
        // Int64.
        if (index->type == Type::Variant) index = Convert(it, std::move(index), Type::Int64);
        if (!IsInteger(index->type))
            Error(it, std::string("несовместимые типы: получен ") + TypeName(index->type) + ", ожидается Integer");
        Expect(Tok::RBracket);
        auto c = std::make_unique<Expr>();
        c->op = Op::CharAt;
        c->type = Type::Char;
        Place(*c, bt);
        c->a = std::move(e);
        c->b = std::move(index);
        SetDepth(bt, *c);
        e = std::move(c);
    }
    return e;
}

// An element takes one index per dimension, in one or several brackets:
// a[i, j] or a[i][j].
ExprPtr Parser::ParseIndices(ExprPtr array) {
    // The Index node copies the array's slot, level, reference flag and layout, and takes the
    // element type. Brackets are read only while indices are still missing, so brackets after that
    // are left to ParseDesignator.
    const ArrayType& t = *array->array;
    auto e = std::make_unique<Expr>();
    e->op = Op::Index;
    e->type = t.elem;
    e->slot = array->slot;
    e->up = array->up;
    e->ref = array->ref;
    e->array = array->array;
    e->line = array->line;
    e->col = array->col;
    const Token bt = tok_;
    while (e->args.size() < t.dims.size() && Accept(Tok::LBracket)) {
        for (;;) {
            const Token it = tok_;
            // This check fires when a comma asks for more indices than the array has dimensions.
            if (e->args.size() == t.dims.size())
                Error(it, "у массива индексов: " + std::to_string(t.dims.size()));
            const Type want = t.dims[e->args.size()].index;
            ExprPtr index = ParseExpression();
            if (index->type == Type::Variant) index = Convert(it, std::move(index), want);
            // A dimension with an Int64 index accepts any integer type. Any other index type must
            // match exactly, with no conversion; only a Variant is converted to it.
            const bool ok = want == Type::Int64 ? IsInteger(index->type) : index->type == want;
            if (!ok)
                Error(it, std::string("несовместимые типы: получен ") + TypeName(index->type) + ", ожидается " +
                              (want == Type::Int64 ? "Integer" : TypeName(want)));
            e->args.push_back(std::move(index));
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RBracket);
    }
    // Too few indices are reported at the first bracket. For example, a[1] on a two-dimensional
    // array fails here.
    if (e->args.size() != t.dims.size()) Error(bt, "ожидается индексов: " + std::to_string(t.dims.size()));
    SetDepth(bt, *e);
    return e;
}

// A variable given to a var parameter (or an array to any array parameter):
// of the parameter's very type.
ExprPtr Parser::ParseVarArgument(Type type, const ArrayType* array, bool writable) {
    // The argument must be an identifier naming a variable. Read-only variables and loop variables
    // are rejected only when the parameter is writable.
    if (tok_.kind != Tok::Ident) ErrorExpected("переменная");
    const Token at = tok_;
    int up = 0;
    const Symbol* sym = Lookup(at.text, up);
    if (!sym || sym->kind != Symbol::Var) Error(at, "ожидается переменная");
    if (writable) {
        if (sym->readOnly) Error(at, "нельзя передать константу '" + at.text + "' как var-параметр");
        CheckNotLoopVariable(at, *sym);
    }
    Next();
    ExprPtr place = ParseDesignator(at, *sym, up);
    if (place->op == Op::CharAt) Error(at, "символ строки нельзя передать как var-параметр");
    // An array must match the parameter's array type by SameAs. A scalar must have exactly the
    // parameter's type, with no conversion, so an Int32 variable cannot fill an Int64 var
    // parameter. An indexed element such as a[1] is an Index, so it passes as a scalar.
    const bool ok = array ? place->op == Op::ArrayRef && place->array->SameAs(*array)
                          : place->op != Op::ArrayRef && place->type == type;
    if (!ok) {
        const std::string got = place->op == Op::ArrayRef ? "массив" : TypeName(place->type);
        const std::string want = array ? "массив" : TypeName(type);
        Error(at, "несовместимые типы: получен " + got + ", ожидается " + (got == want ? "массив того же типа" : want));
    }
    return place;
}

// user_call = ident [ "(" [ argument { "," argument } ] ")" ]
ExprPtr Parser::ParseUserCall(const Token& at, int routine) {
    // The routine is found by its index into program_.routines.
    const Routine& r = *program_.routines[static_cast<size_t>(routine)];
    auto e = std::make_unique<Expr>();
    e->op = Op::CallUser;
    e->type = r.result;
    e->routine = routine;
    // This computes how many frames outward the routine's declaring frame lies. For example, at
    // Level() 3, a routine with level 2 gives 3 - 1 = 2.
    e->up = static_cast<uint8_t>(Level() - (r.level - 1));  // to the frame the routine was declared in
    Place(*e, at);
    size_t given = 0;
    // Both an absent argument list and "()" give zero arguments.
    if (Accept(Tok::LParen) && !Accept(Tok::RParen)) {
        for (;;) {
            const Token argAt = tok_;
            if (given < r.params.size()) {
                const Param& p = r.params[given];
                if (p.array || p.mode == ParamMode::Var) {
                    e->args.push_back(ParseVarArgument(p.type, p.array, p.mode == ParamMode::Var));
                    // Something other than "," or ")" after a var argument means it was more than
                    // a plain variable, such as x + 1.
                    if (tok_.kind != Tok::Comma && tok_.kind != Tok::RParen)
                        Error(argAt, p.array ? "параметру-массиву нужен массив" : "var-параметру нужна переменная");
                } else
                    e->args.push_back(Convert(argAt, ParseExpression(), p.type));
            } else {
                // Arguments beyond the parameter list are parsed and dropped, so the count error
                // below reports the full number given.
                ParseExpression();
            }
            ++given;
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RParen);
    }
    if (given != r.params.size())
        Error(at, std::string(r.result == Type::Void ? "процедура " : "функция ") + r.name + " ожидает параметров: " +
                      std::to_string(r.params.size()) + ", передано: " + std::to_string(given));
    SetDepth(at, *e);
    return e;
}

// cast = ordinal_type_name "(" expression ")": the value in the type's range
ExprPtr Parser::ParseCast(const Token& at, Type to) {
    // Only integer and Char targets are allowed. The operand may be any ordinal type, and a
    // Variant operand is first converted to Int64.
    if (!IsInteger(to) && to != Type::Char)
        Error(at, std::string("приведение к типу ") + TypeName(to) + " не поддерживается");
    Expect(Tok::LParen);
    const Token vt = tok_;
    ExprPtr v = ParseExpression();
    Expect(Tok::RParen);
    if (v->type == Type::Variant) v = Convert(vt, std::move(v), Type::Int64);
    if (!IsOrdinal(v->type))
        Error(vt, std::string("несовместимые типы: получен ") + TypeName(v->type) + ", ожидается порядковый тип");
    // A constant operand is wrapped into the target's range by WrapTo and keeps the target type,
    // not ConstantType's. Any other operand becomes a run-time Cast call.
    if (v->op == Op::Const) return MakeConst(at, Value::Int(WrapTo(to, v->ival)), to);
    auto e = std::make_unique<Expr>();
    e->op = Op::Call;
    e->fn = Builtin::Cast;
    e->type = to;
    Place(*e, at);
    e->args.push_back(std::move(v));
    SetDepth(at, *e);
    return e;
}

// format = "Format" "(" expression "," "[" [ expression { "," expression } ] "]" ")"
ExprPtr Parser::ParseFormat(const Token& at) {
    // Only the format string is converted, to String. Each element of the bracketed list keeps its
    // own type and may be anything except Void, and the list may be empty.
    auto e = std::make_unique<Expr>();
    e->op = Op::Call;
    e->fn = Builtin::Format;
    e->type = Type::String;
    Place(*e, at);
    Expect(Tok::LParen);
    Token vt = tok_;
    e->args.push_back(Convert(vt, ParseExpression(), Type::String));
    Expect(Tok::Comma);
    Expect(Tok::LBracket);
    if (!Accept(Tok::RBracket)) {
        for (;;) {
            vt = tok_;
            ExprPtr v = ParseExpression();
            if (v->type == Type::Void) Error(vt, "процедура не возвращает значения");
            e->args.push_back(std::move(v));
            if (!Accept(Tok::Comma)) break;
        }
        Expect(Tok::RBracket);
    }
    Expect(Tok::RParen);
    SetDepth(at, *e);
    return e;
}

// low_high = ( "Low" | "High" ) "(" ( type_name | array | expression ) ")"
//          | "Length" "(" array ")"
// A constant: the bounds of an array's first dimension, or of an ordinal type
// (of the expression's type).
ExprPtr Parser::ParseLowHigh(const Token& at, const BuiltinInfo& b) {
    // The forms are tried in order: a declared type name or array variable directly followed by
    // ")", then a built-in type name that is not shadowed, then any expression. So High(a) uses
    // the array, while High(a[1]) takes the element expression's type. The expression form uses
    // only the expression's type; the expression itself is discarded.
    Expect(Tok::LParen);
    const Token vt = tok_;
    auto notFor = [&](Type t) {
        Error(vt, std::string("функция ") + b.name + " неприменима к типу " + TypeName(t));
    };
    ArrayDim range;  // index Int64: an array's integer range; else the ordinal type
    int up = 0;
    const Symbol* sym = tok_.kind == Tok::Ident ? Lookup(tok_.text, up) : nullptr;
    Type t;
    if (sym && (sym->kind == Symbol::TypeName || (sym->kind == Symbol::Var && sym->array)) &&
        PeekNext().kind == Tok::RParen) {
        Next();
        // An array gives its first dimension's bounds and index type.
        if (sym->array) range = sym->array->dims[0];
        else if (!IsOrdinal(sym->type)) notFor(sym->type);
        else OrdinalRange(sym->type, range.lo, range.hi), range.index = sym->type;
    } else if (!sym && tok_.kind == Tok::Ident && BuiltinTypeName(tok_.text, t) && PeekNext().kind == Tok::RParen) {
        Next();
        if (!IsOrdinal(t)) notFor(t);
        OrdinalRange(t, range.lo, range.hi);
        range.index = t;
    } else {
        const ExprPtr e = ParseExpression();
        if (!IsOrdinal(e->type)) notFor(e->type);
        OrdinalRange(e->type, range.lo, range.hi);
        range.index = e->type;
    }
    Expect(Tok::RParen);
    if (b.fn == Builtin::Length) {
        // The count of indices in the range. For example, an array over 1..10 gives 10 - 1 + 1 =
        // 10.
        const int64_t n = range.hi - range.lo + 1;
        return MakeConst(at, Value::Int(n), ConstantType(n));
    }
    const int64_t v = b.fn == Builtin::Low ? range.lo : range.hi;
    // An integer-indexed range types its bound by value. Otherwise the bound takes the index type;
    // for example, High(x) with x an Int16 gives 32767 as an Int16.
    const Type type = range.index == Type::Int64 ? ConstantType(v) : range.index;
    return MakeConst(at, Value::Int(v), type);
}

// call = ident [ "(" [ expression { "," expression } ] ")" ]
ExprPtr Parser::ParseCall(const Token& at, const BuiltinInfo& b) {
    switch (b.fn) {
        case Builtin::Format: return ParseFormat(at);
        case Builtin::Low:
        case Builtin::High: return ParseLowHigh(at, b);
        case Builtin::Length:
            // Length of an array is a constant
            if (tok_.kind == Tok::LParen) {
                // This looks ahead on a copy of the lexer, so lex_ does not move. Only
                // Length(name) with name an array variable becomes a constant; every other Length
                // call parses as the string function.
                Lexer copy = lex_;
                const Token arg = copy.Next();
                int up = 0;
                const Symbol* sym = arg.kind == Tok::Ident ? Lookup(arg.text, up) : nullptr;
                if (sym && sym->kind == Symbol::Var && sym->array && copy.Next().kind == Tok::RParen)
                    return ParseLowHigh(at, b);
            }
            break;
        default: break;
    }
    std::vector<ExprPtr> args;
    std::vector<Token> argAt;
    if (Accept(Tok::LParen)) {
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                // The first token of each argument is kept so that later errors point at that
                // argument.
                argAt.push_back(tok_);
                // the text Delete and Insert change is a variable
                const bool place = (b.fn == Builtin::Delete && args.empty()) ||
                                   (b.fn == Builtin::Insert && args.size() == 1);
                args.push_back(place ? ParseVarArgument(Type::String, nullptr, true) : ParseExpression());
                if (place && tok_.kind != Tok::Comma && tok_.kind != Tok::RParen)
                    Error(argAt.back(), "var-параметру нужна переменная");
                if (!Accept(Tok::Comma)) break;
            }
        }
        Expect(Tok::RParen);
    }
    if (static_cast<int>(args.size()) != b.args)
        Error(at, "функция " + std::string(b.name) + " ожидает параметров: " +
                      std::to_string(b.args) + ", передано: " + std::to_string(args.size()));
    for (size_t k = 0; k < args.size(); ++k)
        if (args[k]->type == Type::Void) Error(argAt[k], "процедура не возвращает значения");

    // These helpers convert argument k in place. needInteger and needOrdinal turn a Variant into
    // Int64, and numericType turns it into Double, before checking the type. numericType and
    // needOrdinal return the type after the check.
    auto arg = [&](size_t k, Type t) { args[k] = Convert(argAt[k], std::move(args[k]), t); };
    auto needInteger = [&](size_t k) {
        if (args[k]->type == Type::Variant) arg(k, Type::Int64);
        if (!IsInteger(args[k]->type))
            Error(argAt[k], std::string("несовместимые типы: получен ") + TypeName(args[k]->type) +
                                ", ожидается Int64");
    };
    auto numericType = [&](size_t k) {
        if (args[k]->type == Type::Variant) arg(k, Type::Double);
        if (!IsNumeric(args[k]->type))
            Error(argAt[k], std::string("несовместимые типы: получен ") + TypeName(args[k]->type) +
                                ", ожидается Double");
        return args[k]->type;
    };
    auto needOrdinal = [&](size_t k) {
        if (args[k]->type == Type::Variant) arg(k, Type::Int64);
        if (!IsOrdinal(args[k]->type))
            Error(argAt[k], std::string("функция ") + b.name + " неприменима к типу " + TypeName(args[k]->type));
        return args[k]->type;
    };
    // Now, Pi and the math functions in the default case keep this Double result.
    Type result = Type::Double;
    switch (b.fn) {
        case Builtin::Now:
        case Builtin::Pi: break;
        case Builtin::Power: arg(0, Type::Double); arg(1, Type::Double); break;
        // Str accepts a value of any type by passing it as a Variant.
        case Builtin::Str: arg(0, Type::Variant); result = Type::String; break;
        case Builtin::FormatDateTime:
            arg(0, Type::String);
            arg(1, Type::Variant);
            result = Type::String;
            break;
        case Builtin::PsIf:
            for (size_t k = 0; k < 3; ++k) arg(k, Type::Variant);
            result = Type::Variant;
            break;
        case Builtin::GetValue:
            arg(0, Type::String);
            result = Type::Variant;
            // This flag is set while parsing, whenever the program contains a GetValue call.
            program_.callsGetValue = true;
            break;
        case Builtin::Abs: {
            const Type t = numericType(0);
            if (IsInteger(t)) {
                // The result is Int64 for Int64, UInt32 and UInt64 arguments, and Int32 for the
                // other integer types.
                result = t == Type::Int64 || t == Type::UInt32 || t == Type::UInt64 ? Type::Int64 : Type::Int32;
                // Free Pascal computes Abs of a constant itself, in the type
                // of the result: Abs(-2147483648) stays an Integer and wraps
                if (args[0]->op == Op::Const) {
                    const int64_t v = args[0]->ival;
                    // The negation is done in unsigned arithmetic, so INT64_MIN does not overflow.
                    // For -2147483648, r is 2147483648, which WrapTo then brings into the Int32
                    // result type.
                    const auto r = static_cast<int64_t>(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
                    const int64_t folded = WrapTo(result, r);
                    return MakeConst(at, Value::Int(folded), ConstantType(folded));
                }
            } else if (args[0]->op == Op::Const) {
                // of a real constant too, in Extended
                arg(0, Type::Extended);
                result = Type::Extended;
            } else {
                result = t;
            }
            break;
        }
        case Builtin::Trunc:
        // Either way the argument is widened to Extended and the result is Int64.
        case Builtin::Round: arg(0, Type::Extended); result = Type::Int64; break;
        case Builtin::Odd: needInteger(0); result = Type::Bool; break;
        case Builtin::Min:
        case Builtin::Max: {
            const Type x = numericType(0), y = numericType(1);
            if (IsInteger(x) && IsInteger(y)) {
                // The result is MinMaxIntegerType of the two argument types, and the integer
                // arguments are left unconverted.
                result = MinMaxIntegerType(x, y);
            } else if (IsInteger(x) || IsInteger(y)) {
                // an integer beside a real selects the Single overload, as
                // the compiler resolves it
                result = Type::Single;
                arg(0, result);
                arg(1, result);
            } else {
                result = WiderReal(x, y);
                arg(0, result);
                arg(1, result);
            }
            break;
        }
        case Builtin::IntToStr: needInteger(0); result = Type::String; break;
        case Builtin::FloatToStr:
            // the overload of the argument's precision
            if (!IsReal(numericType(0))) arg(0, Type::Double);
            result = Type::String;
            break;
        case Builtin::StrToInt: arg(0, Type::String); result = Type::Int32; break;
        case Builtin::StrToFloat: arg(0, Type::String); result = Type::Extended; break;
        // This is the string path, where a Char argument is converted to String.
        case Builtin::Length: arg(0, Type::String); result = Type::Int64; break;
        case Builtin::Copy:
            arg(0, Type::String);
            needInteger(1);
            needInteger(2);
            result = Type::String;
            break;
        case Builtin::Pos: arg(0, Type::String); arg(1, Type::String); result = Type::Int64; break;
        case Builtin::UpperCase:
        case Builtin::LowerCase:
        case Builtin::Trim: arg(0, Type::String); result = Type::String; break;
        case Builtin::Ord: {
            const Type t = needOrdinal(0);
            // An integer keeps its type; any other ordinal, such as Char, gives UInt8.
            result = IsInteger(t) ? t : Type::UInt8;
            break;
        }
        case Builtin::Chr: needInteger(0); result = Type::Char; break;
        case Builtin::Succ:
        // The result has the argument's type, so Succ of a Char is a Char.
        case Builtin::Pred: result = needOrdinal(0); break;
        case Builtin::Delete:
            needInteger(1);
            needInteger(2);
            // A Void result makes ParseIdentFactor reject Delete inside an expression.
            result = Type::Void;
            break;
        case Builtin::Insert:
            // Insert's first argument is the inserted text; a Char there is converted to String.
            arg(0, Type::String);
            needInteger(2);
            result = Type::Void;
            break;
        // Int, Frac, Exp, Cos, Sin, Ln, ArcTan, Sqrt, Sqr and Tan all take a Double. So Sqr of an
        // integer is a Double.
        default: arg(0, Type::Double); break;  // the one-argument math functions
    }
    // The call node is never folded, even when its arguments are constant.
    auto e = std::make_unique<Expr>();
    e->op = Op::Call;
    e->fn = b.fn;
    e->type = result;
    Place(*e, at);
    e->args = std::move(args);
    SetDepth(at, *e);
    return e;
}

}  // namespace silotherm::procedure
