// The compiled form of a procedure: a typed tree. The parser resolves every
// name to a slot or a built-in, inserts every conversion explicitly and fixes
// the type in which each operation is carried out. The tree is then lowered to
// flat code (code.h), which runs it and keeps the tree for what it does not
// lower itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "procedure/code.h"
#include "procedure/value.h"

namespace silotherm::procedure {

enum class Op : uint8_t {
    Const,      // literal of the node's type
    Load,       // variable in `slot`
    IntToReal,  // a: integer, to the node's real type
    RealToReal,  // a: real of another precision
    ToVariant,  // a: any static type
    FromVariant,  // a: Variant, converted to the node's type
    Neg, Not,
    Add, Sub, Mul, RDiv, IDiv, Mod, And, Or, Xor, Shl, Shr,
    Eq, Ne, Lt, Gt, Le, Ge,
    Call,       // built-in `fn` with `args`
};

enum class Builtin : uint8_t {
    Now, Int, Frac, Exp, Cos, Sin, Ln, ArcTan, Sqrt, Sqr, Pi, Power, Tan, Str,
    FormatDateTime, PsIf, GetValue,
    Abs, Trunc, Round, Odd, Min, Max, IntToStr, FloatToStr, StrToInt, StrToFloat,
    Length, Copy, Pos, UpperCase, LowerCase, Trim, Ord, Chr,
};

struct Expr {
    Op op = Op::Const;
    Type type = Type::Int32;     // type of the result
    Type opType = Type::Int32;   // binary operations and comparisons: operand type
    Builtin fn = Builtin::Abs;
    int line = 0, col = 0;       // in the operator's text
    int slot = 0;
    int depth = 1;               // height of the tree below, bounded by the parser
    int64_t ival = 0;            // Const of an integer or Bool type
    long double dval = 0.0L;     // Const of a real type
    std::string sval;            // Const String
    std::unique_ptr<Expr> a, b;
    std::vector<std::unique_ptr<Expr>> args;
};

enum class StmtKind : uint8_t {
    Empty, Assign, If, While, Repeat, ForTo, ForDownto, Case, Block, Exit, Break, Continue,
    Inc, Eval,
};

struct CaseLabel {
    int64_t lo = 0, hi = 0;      // ordinal selectors
    std::string slo, shi;        // String selectors
};

struct CaseArm {
    std::vector<CaseLabel> labels;
    std::unique_ptr<struct Stmt> body;
};

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    int line = 0, col = 0;
    Type type = Type::Int32;      // Assign/For/Inc: type of the variable
    int slot = 0;
    std::unique_ptr<Expr> e, e2;  // Assign: value; If/While/Repeat: condition; For: from, to;
                                  // Case: selector; Inc: delta (signed); Eval: the call
    std::unique_ptr<Stmt> s1, s2; // If: then, else; While/For: body; Case: else part
    std::vector<std::unique_ptr<Stmt>> list;  // Block, Repeat body
    std::vector<CaseArm> arms;
};

// Storage of the variables: every scalar (integer, real, boolean) takes one
// cell of `scalars`; strings and variants have their own arrays.
struct FrameLayout {
    int scalars = 0;
    int strings = 0;
    int variants = 0;
};

// Fixed slots: the inputs and the function result.
inline constexpr int kSlotRi = 0;
inline constexpr int kSlotU1 = 1;  // U2..U4 follow
inline constexpr int kSlotResult = 0;  // in the variants

struct Program {
    FrameLayout layout;
    std::unique_ptr<Stmt> body;
    bool callsGetValue = false;
    CodeBlock code;  // filled by Lower(); points into `body`
};

}  // namespace silotherm::procedure
