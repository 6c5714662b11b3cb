// Runs a compiled procedure. One Evaluator is one run: it owns the variables,
// all of which start at zero, empty or unassigned (typed constants at their
// values), and counts the steps against a budget so that a procedure that
// never ends cannot hold the poll. The run goes through each routine's flat
// code; the parts of it that stay in the tree are evaluated here from the tree
// (eval_tree.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "procedure/ast.h"
#include "procedure/value.h"

namespace silotherm::procedure {

struct RuntimeError {
    int line;
    int col;
    std::string message;
    bool stepBudget = false;  // the procedure ran out of steps
};

struct Inputs {
    int32_t ri = 51;
    int32_t u[4] = {0, 0, 0, 0};
};

// Calls of the procedure's own routines nest at most this deep; the C++ stack
// a run may take is bounded as well, for calls made deep inside expressions.
inline constexpr int kMaxCallDepth = 1000;
inline constexpr size_t kMaxStackBytes = size_t{2} << 20;
// Variables of all the routines' activations together, in cells, strings and
// variants: deep recursion of routines with large arrays must fail, not take
// the memory of the process.
inline constexpr size_t kMaxActivationSlots = size_t{1} << 22;
// Activations a thread keeps for its next runs, at most.
inline constexpr size_t kKeptActivationSlots = size_t{1} << 16;

inline constexpr const char* kErrOutOfSteps = "процедура не завершилась за отведённое число шагов";
// A step of the budget pays for this many variables filled at once.
inline constexpr size_t kSlotsPerStep = 64;

// The variables of one activation of a routine, and the frame of the routine
// it was declared in (where its outer variables live).
struct Frame {
    Cell* cells;
    std::string* strings;
    Value* variants;
    const Frame* parent;
};

class Evaluator {
public:
    // `program` must have been lowered (Lower()).
    Evaluator(const Program& program, uint64_t stepBudget);
    ~Evaluator() {
        if (calls_) LeaveCalls();
    }
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Throws RuntimeError. Returns the function result, which lives as long
    // as the evaluator.
    const Value& Run(const Inputs& inputs);

    // Evaluates a tree without variables (constant folding). False when it
    // fails at run time; the failure then happens when the procedure runs.
    // Reals come back in `real` at full precision.
    static bool Fold(const Expr& e, Value& out, long double& real);

private:
    // The variables of one activation of a routine.
    struct Activation {
        std::vector<Cell> cells;
        std::vector<std::string> strings;
        std::vector<Value> variants;
        Frame frame;
    };
    // Activations kept for reuse: per routine, one per depth of its
    // recursion. Made at the first call, so that a procedure without
    // routines pays nothing for them.
    struct Calls {
        std::vector<std::vector<std::unique_ptr<Activation>>> activations;
        std::vector<uint32_t> active;  // per routine: activations in use
        int depth = 0;
        size_t slots = 0;              // in all activations made
        bool busy = false;             // a run uses them
    };
    // One call of a routine: takes the routine's activation at its depth of
    // recursion, gives it fresh variables and the arguments (evaluated in the
    // caller's frame), and runs the routine's code in it. The caller reads the
    // result before the call object goes, which frees the activation.
    class Call {
    public:
        Call(Evaluator& ev, const Expr& call);
        ~Call() { Release(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        Cell& ResultCell();
        std::string& ResultString();
        Value& ResultVariant();

    private:
        void Release();
        void Enter(const Expr& call);
        void Arguments(const Expr& call);

        Evaluator& ev_;
        const Routine& r_;
        size_t index_;
        Activation* act_ = nullptr;
    };

    void EnterCalls();
    void LeaveCalls();
    // The flat code of the routine whose frame is the current one. Returns
    // the place of main's result (for main's code).
    const Value* Execute(const CodeBlock& code);
    [[noreturn]] void OutOfSteps(const CodeBlock& code, const Instr& at, uint64_t stepsLeft) const;
    [[noreturn]] static void RealFailed(const Expr& e, double r);
    double CallMath(const Instr& in, double x);
    int64_t SelectArm(const Instr& in, int64_t selector) const;
    int64_t SelectArmStr(const Instr& in);
    void TreeStatement(const Instr& in);
    void Store(const Expr& place, const Expr& value);
    Cell ScalarOf(const Expr& e, Type t);
    void IncPlace(const Stmt& s);
    void CallProcedure(const Expr& e);

    // --- variables (eval_tree.cpp)
    const Frame& FrameAt(int up) const;
    void* Base(const Expr& e) const;  // the variable's storage (an array's first element)
    void* Locate(const Expr& e);      // Load, LoadVar, Index, ArrayRef: the place's storage
    const std::string* StringPlace(const Expr& e);  // a string variable, without copying it
    int64_t CharAt(const Expr& e);

    // --- tree evaluation (eval_tree.cpp)
    int64_t EvalInt(const Expr& e);
    long double EvalReal(const Expr& e);  // exact in the node's precision
    double EvalDouble(const Expr& e);     // a Double node, without the x87 detour
    // Operands that are variables are read without a call.
    [[gnu::always_inline]] double DoubleOperand(const Expr& e) {
        if (e.op == Op::Load) return cells_[e.slot].d;
        if (e.op == Op::IntToReal && e.a->op == Op::Load) return static_cast<double>(cells_[e.a->slot].i);
        return EvalDouble(e);
    }
    [[gnu::always_inline]] int64_t IntOperand(const Expr& e) {
        if (e.op == Op::Load) return cells_[e.slot].i;
        if (e.op == Op::Const) return e.ival;
        return EvalInt(e);
    }
    bool EvalBool(const Expr& e);
    // Every text a run produces is charged to its text budget, so that a
    // loop over long strings ends as surely as any other loop.
    std::string EvalStr(const Expr& e);
    Value EvalVar(const Expr& e);
    std::string MakeStr(const Expr& e);
    Value MakeVar(const Expr& e);
    void ChargeText(const Expr& e, size_t bytes);
    // Variables a statement fills at once (a routine's frame, an array
    // copied) are charged to the step budget too.
    void ChargeSlots(const Expr& e, size_t slots);
    Value CallToVariant(const Expr& e);
    int64_t CallInt(const Expr& e);
    long double CallReal(const Expr& e);
    template <class F>
    F Arith(const Expr& e, F a, F b);
    std::string CallStr(const Expr& e);
    std::string Format(const Expr& e);
    Value EvalAsVariant(const Expr& e);  // any static type

    [[noreturn]] static void Fail(const Expr& e, std::string message);

    const Program& program_;
    uint64_t stepsLeft_;  // while a routine's code calls out
    uint64_t textLeft_;   // bytes of text the run may still produce
    // Small procedures keep their cells inline: no allocation per run.
    std::array<Cell, 48> inlineCells_;  // only the used ones are written
    Value inlineResult_;
    // Larger frames, strings and further variants live here, and the
    // activations once a routine is called.
    struct Heap {
        std::vector<Cell> cells;
        std::vector<std::string> strings;
        std::vector<Value> variants;
        std::unique_ptr<Calls> calls;
    };
    std::unique_ptr<Heap> heap_;
    // main's frame, made with the first call of a routine (main's own code
    // reaches its variables through cells_, strings_ and variants_), and the
    // running routine's frame, both set from that first call on; a run
    // without calls does not touch them.
    Frame main_;
    const Frame* self_;
    // The running routine's variables, for quick access.
    Cell* cells_;
    std::string* strings_ = nullptr;
    Value* variants_;
    Calls* calls_ = nullptr;  // in heap_
    const char* stackTop_;  // set with calls_
};

}  // namespace silotherm::procedure
