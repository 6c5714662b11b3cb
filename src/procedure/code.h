// The form a procedure runs in: a flat array of instructions over one array of
// 64-bit cells. The variables keep the slots the parser gave them; constants
// and temporaries get cells after them, so an instruction names every operand
// by its cell and a run needs no look-up, no allocation and no type dispatch
// beyond the instruction itself.
//
// Statements, control flow and the arithmetic of Integer, Int64, Double and
// Boolean on the routine's own variables are lowered to instructions.
// Everything else (strings, variants, Single and Extended reals, most library
// calls, arrays, calls of the procedure's own routines, variables of other
// frames) stays in the typed tree and is evaluated from there by one
// instruction that names the subtree.
#pragma once

#include <cstdint>
#include <vector>

namespace silotherm::procedure {

struct Expr;
struct Stmt;

union Cell {
    int64_t i;  // integers, chars; booleans as 0 or 1
    double d;   // reals (a Single holds a value a float can represent)
    void* p;    // the address of a variable (a var parameter)
};

// The instructions, in one list so that the evaluator's table of handlers
// follows the order of the enumeration.
#define SILOTHERM_PROCEDURE_CODES(X)                                                         \
    X(Nop)           /* only charges the statements it carries */                            \
    X(Halt)                                                                                  \
    X(Jump)          /* to `target` */                                                       \
    X(JumpIfZero)    /* cell a */                                                            \
    X(JumpIfNonZero)                                                                         \
    X(JumpCmpI)      /* when (a `sub` b) == kWhenTrue, integers */                           \
    X(JumpCmpD)      /* the same for Doubles */                                              \
    X(Move)          /* dst = a (kWrap32: wrapped to 32 bits) */                             \
    X(Narrow)        /* dst = a wrapped to the integer type `sub` (Byte, Word, ...) */       \
    /* integers: dst = a op b; kWrap32 wraps as an assignment to an Integer does; with    */ \
    /* kToDouble, AddI, SubI and MulI store the result converted to Double                 */ \
    X(AddI) X(SubI) X(MulI)                                                                  \
    X(DivI) X(ModI)  /* "Division by zero" at `expr` */                                      \
    X(BitI)          /* `sub` = And, Or, Xor, Shl, Shr; kIs32: at the width of Integer */    \
    X(NegI) X(NotI)                                                                          \
    /* booleans */                                                                           \
    X(CmpI) X(CmpD)  /* dst = a `sub` b */                                                   \
    X(NotB)                                                                                  \
    /* Doubles; every result is checked at `expr`. kAInt, kBInt: that operand is an      */ \
    /* integer cell, converted as it is read (arithmetic and comparisons); kToVariant:     */ \
    /* the arithmetic stores into the variant dst                                          */ \
    X(IntToD)                                                                                \
    X(AddD) X(SubD) X(MulD) X(DivD)                                                          \
    X(NegD)                                                                                  \
    X(MathD)         /* dst = `sub`(a), a one-argument library function */                   \
    /* the variant `dst` (a variant slot, not a cell) takes the value of cell a */           \
    X(StoreVarD) X(StoreVarI) X(StoreVarB)                                                   \
    /* evaluated from the tree `expr` into cell dst */                                       \
    X(TreeInt) X(TreeDouble) X(TreeBool)                                                     \
    /* statements evaluated from the tree `stmt` */                                          \
    X(TreeAssign)    /* an assignment the code does not carry out itself */                  \
    X(TreeEval)      /* a call as a statement */                                             \
    X(TreeInc)       /* Inc or Dec of a place other than an own variable */                  \
    /* for loops: cells dst (the running value) and dst + 1 (the final value) */             \
    X(ForInit)       /* from a, to b; to `target` when the loop does not run */              \
    X(ForNext)       /* to `target` (the body) unless the final value was reached */         \
    /* case: to caseTargets[b][arm], the last entry being the else part */                   \
    X(CaseI)         /* selector in cell a */                                                \
    X(CaseStr)       /* String selector from the tree */

enum class Code : uint8_t {
#define SILOTHERM_PROCEDURE_CODE(name) name,
    SILOTHERM_PROCEDURE_CODES(SILOTHERM_PROCEDURE_CODE)
#undef SILOTHERM_PROCEDURE_CODE
};

enum InstrFlags : uint8_t {
    kWrap32 = 1,
    kIs32 = 2,
    kWhenTrue = 4,
    kAInt = 8,
    kBInt = 16,
    kToVariant = 32,  // Double arithmetic: dst is a variant slot, not a cell
    kToDouble = 64,   // integer add, subtract, multiply: dst takes the result as a Double
};

struct Instr {
    Code op = Code::Nop;
    uint8_t flags = 0;
    uint8_t sub = 0;        // the Op of a comparison or bit operation, the Builtin of MathD
    uint8_t steps = 0;      // statements that begin here, charged before it runs
    uint32_t firstStep = 0;  // their index in CodeBlock::stepStmts
    int32_t dst = 0, a = 0, b = 0;
    int32_t target = 0;     // instruction index of a jump
    union {
        const Expr* expr = nullptr;  // position of a failure, or the subtree to evaluate
        const Stmt* stmt;
    };
};

static_assert(sizeof(Instr) <= 32, "an instruction should stay within half a cache line");

struct CodeBlock {
    std::vector<Instr> instrs;
    // The cells a run starts with: variables zero, then the constants.
    std::vector<Cell> image;
    // The frame: the image and the temporaries after it, which are always
    // written before they are read.
    size_t cells = 0;
    std::vector<const Stmt*> stepStmts;   // where the step budget ran out
    std::vector<std::vector<int32_t>> caseTargets;
};

}  // namespace silotherm::procedure
