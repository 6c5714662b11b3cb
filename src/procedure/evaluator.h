// Runs a compiled procedure. One Evaluator is one run: it owns the variables,
// all of which start at zero, empty or unassigned, and counts the steps
// against a budget so that a procedure that never ends cannot hold the poll.
// The run goes through the program's flat code; the parts of it that stay in
// the tree are evaluated here from the tree.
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

class Evaluator {
public:
    // `program` must have been lowered (Lower()).
    Evaluator(const Program& program, uint64_t stepBudget);
    // Throws RuntimeError. Returns the function result, which lives as long
    // as the evaluator.
    const Value& Run(const Inputs& inputs);

    // Evaluates a tree without variables (constant folding). False when it
    // fails at run time; the failure then happens when the procedure runs.
    // Reals come back in `real` at full precision.
    static bool Fold(const Expr& e, Value& out, long double& real);

private:
    [[noreturn]] void OutOfSteps(const Instr& at, uint64_t stepsLeft) const;
    [[noreturn]] static void RealFailed(const Expr& e, double r);
    double CallMath(const Instr& in, double x);
    int64_t SelectArm(const Instr& in, int64_t selector) const;
    int64_t SelectArmStr(const Instr& in);
    void TreeStatement(const Instr& in);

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
    Value CallToVariant(const Expr& e);
    int64_t CallInt(const Expr& e);
    long double CallReal(const Expr& e);
    template <class F>
    F Arith(const Expr& e, F a, F b);
    std::string CallStr(const Expr& e);
    Value EvalAsVariant(const Expr& e);  // any static type

    [[noreturn]] static void Fail(const Expr& e, std::string message);

    const Program& program_;
    uint64_t stepBudget_;
    uint64_t textLeft_;  // bytes of text the run may still produce
    // Small procedures keep their cells inline: no allocation per run.
    std::array<Cell, 48> inlineCells_;  // only the used ones are written
    Value inlineResult_;
    // Larger frames, strings and further variants live here.
    struct Heap {
        std::vector<Cell> cells;
        std::vector<std::string> strings;
        std::vector<Value> variants;
    };
    std::unique_ptr<Heap> heap_;
    Cell* cells_;
    std::string* strings_ = nullptr;
    Value* variants_;
};

}  // namespace silotherm::procedure
