// The compiled form of a procedure: a typed tree per routine. The parser
// resolves every name to a slot, a built-in or a routine, inserts every
// conversion explicitly and fixes the type in which each operation is carried
// out. Each routine's tree is then lowered to flat code (code.h), which runs
// it and keeps the tree for what it does not lower itself.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "procedure/code.h"
#include "procedure/value.h"

namespace silotherm::procedure {

enum class Op : uint8_t {
    Const,      // literal of the node's type
    Load,       // variable in `slot` of the running routine's own frame
    // Variables elsewhere: `up` frames out along the enclosing routines, and
    // with `ref` the slot holds the address of the variable (a var parameter).
    LoadVar,
    Index,      // an array element: the array as in LoadVar, `args` the indices
    ArrayRef,   // a whole array (an array argument, or Low/High/Length)
    CharAt,     // a: a string, b: the 1-based index; a Char
    IntToReal,  // a: integer, to the node's real type
    RealToReal,  // a: real of another precision
    CharToStr,  // a: Char
    ToVariant,  // a: any static type
    FromVariant,  // a: Variant, converted to the node's type
    Neg, Not,
    Add, Sub, Mul, RDiv, IDiv, Mod, And, Or, Xor, Shl, Shr,
    Eq, Ne, Lt, Gt, Le, Ge,
    Call,       // built-in `fn` with `args`
    CallUser,   // the procedure's own routine `routine` with `args`
};

enum class Builtin : uint8_t {
    Now, Int, Frac, Exp, Cos, Sin, Ln, ArcTan, Sqrt, Sqr, Pi, Power, Tan, Str,
    FormatDateTime, PsIf, GetValue,
    Abs, Trunc, Round, Odd, Min, Max, IntToStr, FloatToStr, StrToInt, StrToFloat,
    Length, Copy, Pos, UpperCase, LowerCase, Trim, Ord, Chr, Succ, Pred, Format,
    Delete, Insert,  // procedures
    Low, High,       // constants once parsed
    Cast,            // Byte(x), Char(x), ...: an ordinal value retyped, wrapped to the type
};

// A static array: its element type and its dimensions, each an integer,
// Char or Boolean range. Arrays of arrays are one array of more dimensions.
struct ArrayDim {
    int64_t lo = 0, hi = 0;
    Type index = Type::Int64;  // Int64 for an integer range, Char, Bool
};

struct ArrayType {
    Type elem = Type::Int32;
    std::vector<ArrayDim> dims;
    int64_t count = 0;  // elements in all
    bool SameAs(const ArrayType& o) const {
        if (elem != o.elem || dims.size() != o.dims.size()) return false;
        for (size_t k = 0; k < dims.size(); ++k)
            if (dims[k].lo != o.dims[k].lo || dims[k].hi != o.dims[k].hi || dims[k].index != o.dims[k].index)
                return false;
        return true;
    }
};

struct Expr {
    Op op = Op::Const;
    Type type = Type::Int32;     // type of the result (of an element for Index and ArrayRef)
    Type opType = Type::Int32;   // binary operations and comparisons: operand type
    Builtin fn = Builtin::Abs;
    uint8_t up = 0;              // LoadVar, Index, ArrayRef: frames out
    bool ref = false;            // the slot holds the variable's address
    int line = 0, col = 0;       // in the operator's text
    int slot = 0;
    int routine = -1;            // CallUser: index into Program::routines
    int depth = 1;               // height of the tree below, bounded by the parser
    const ArrayType* array = nullptr;  // Index, ArrayRef
    int64_t ival = 0;            // Const of an integer, Bool or Char type
    long double dval = 0.0L;     // Const of a real type
    std::string sval;            // Const String
    std::unique_ptr<Expr> a, b;
    std::vector<std::unique_ptr<Expr>> args;
};

enum class StmtKind : uint8_t {
    Empty, Assign, If, While, Repeat, ForTo, ForDownto, Case, Block, Exit, Break, Continue,
    Inc, Eval, Label, Goto,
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
    int slot = 0;                 // Assign/For/Inc: the variable in the routine's own frame
    int label = -1;               // Label, Goto
    std::unique_ptr<Expr> target; // Assign/Inc: any other place (a LoadVar, Index, CharAt or ArrayRef)
    std::unique_ptr<Expr> e, e2;  // Assign: value; If/While/Repeat: condition; For: from, to;
                                  // Case: selector; Inc: delta (signed); Eval: the call
    std::unique_ptr<Stmt> s1, s2; // If: then, else; While/For: body; Case: else part;
                                  // Exit: the assignment of its value; Label: the statement
    std::vector<std::unique_ptr<Stmt>> list;  // Block, Repeat body
    std::vector<CaseArm> arms;
};

// Storage of the variables: every scalar (integer, real, boolean, char) and
// every reference takes one cell of `scalars`; strings and variants have their
// own arrays. An array takes consecutive places of its elements' kind.
struct FrameLayout {
    int scalars = 0;
    int strings = 0;
    int variants = 0;
};

// Fixed slots of main: the inputs and the function result.
inline constexpr int kSlotRi = 0;
inline constexpr int kSlotU1 = 1;  // U2..U4 follow
inline constexpr int kSlotResult = 0;  // in the variants

enum class ParamMode : uint8_t { Value, Var, Const };

struct Param {
    Type type = Type::Int32;
    const ArrayType* array = nullptr;
    ParamMode mode = ParamMode::Value;
    bool ref = false;  // passed by address: var parameters and const arrays
    int slot = 0;
};

// main, or a function or procedure declared in it (or in one of those).
struct Routine {
    std::string name;
    int level = 0;               // main is 0, a routine declared in main 1, ...
    Type result = Type::Void;    // Void: a procedure
    int resultSlot = 0;
    std::vector<Param> params;
    FrameLayout layout;
    // Initial values of typed constants; every other variable starts at zero,
    // empty or unassigned.
    std::vector<std::pair<int, Cell>> cellInits;
    std::vector<std::pair<int, std::string>> stringInits;
    std::unique_ptr<Stmt> body;
    CodeBlock code;  // filled by Lower(); points into `body`
};

struct Program {
    Routine main;
    std::vector<std::unique_ptr<Routine>> routines;
    std::deque<ArrayType> arrays;  // stable addresses for Expr::array
    bool callsGetValue = false;
};

}  // namespace silotherm::procedure
