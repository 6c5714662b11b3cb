#include "procedure/evaluator.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "common/datetime.h"
#include "common/notation.h"
#include "procedure/runtime.h"

namespace silotherm::procedure {

namespace {

const char* const kErrOutOfSteps = "процедура не завершилась за отведённое число шагов";

// A statement over a long text costs as much as many short statements: each
// step of the budget pays for this many bytes of text produced.
constexpr uint64_t kTextBytesPerStep = 64;

}  // namespace

Evaluator::Evaluator(const Program& program, uint64_t stepBudget)
    : program_(program), stepBudget_(stepBudget),
      textLeft_(stepBudget > UINT64_MAX / kTextBytesPerStep ? UINT64_MAX : stepBudget * kTextBytesPerStep) {
    const FrameLayout& l = program.layout;
    const std::vector<Cell>& image = program.code.image;
    const bool smallCells = program.code.cells <= inlineCells_.size();
    if (!smallCells || l.strings > 0 || l.variants > 1) heap_ = std::make_unique<Heap>();
    if (smallCells) {
        cells_ = inlineCells_.data();
    } else {
        heap_->cells.resize(program.code.cells);
        cells_ = heap_->cells.data();
    }
    if (!image.empty()) std::memcpy(cells_, image.data(), image.size() * sizeof(Cell));
    if (l.strings > 0) {
        heap_->strings.resize(static_cast<size_t>(l.strings));
        strings_ = heap_->strings.data();
    }
    if (l.variants <= 1) {
        variants_ = &inlineResult_;
    } else {
        heap_->variants.resize(static_cast<size_t>(l.variants));
        variants_ = heap_->variants.data();
    }
}

void Evaluator::Fail(const Expr& e, std::string message) {
    throw RuntimeError{e.line, e.col, std::move(message)};
}

bool Evaluator::Fold(const Expr& e, Value& out, long double& real) {
    static const Program kNoVariables{};
    Evaluator ev(kNoVariables, 1000);
    try {
        if (IsReal(e.type)) real = ev.EvalReal(e);
        else out = ev.EvalAsVariant(e);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

namespace {

template <class T>
[[gnu::always_inline]] inline bool Compare(uint8_t op, T a, T b) {
    switch (static_cast<Op>(op)) {
        case Op::Eq: return a == b;
        case Op::Ne: return a != b;
        case Op::Lt: return a < b;
        case Op::Gt: return a > b;
        case Op::Le: return a <= b;
        default: return a >= b;
    }
}

// Every field, as a fresh Value of that kind would have them.
[[gnu::always_inline]] inline void StoreVariant(Value& v, Value::Kind kind, bool is32, int64_t i, double d) {
    v.kind = kind;
    v.is32 = is32;
    v.i = i;
    v.d = d;
    v.s.clear();
}

[[gnu::always_inline]] inline double OperandA(const Instr& in, const Cell* c) {
    return (in.flags & kAInt) ? static_cast<double>(c[in.a].i) : c[in.a].d;
}

[[gnu::always_inline]] inline double OperandB(const Instr& in, const Cell* c) {
    return (in.flags & kBInt) ? static_cast<double>(c[in.b].i) : c[in.b].d;
}

[[gnu::always_inline]] inline int64_t Wrapped(const Instr& in, uint64_t r) {
    const auto v = static_cast<int64_t>(r);
    return (in.flags & kWrap32) ? WrapInt32(v) : v;
}

}  // namespace

// The instruction that ran out carries the statements that begin there; the
// one that found the budget empty is the one reported.
void Evaluator::OutOfSteps(const Instr& at, uint64_t stepsLeft) const {
    const Stmt& s = *program_.code.stepStmts[at.firstStep + stepsLeft];
    throw RuntimeError{s.line, s.col, kErrOutOfSteps, true};
}

void Evaluator::RealFailed(const Expr& e, double r) {
    Fail(e, std::isnan(r) ? kErrInvalidOp : kErrOverflow);
}

double Evaluator::CallMath(const Instr& in, double x) {
    try {
        return MathFunction(static_cast<Builtin>(in.sub), x);
    } catch (const PascalError& pe) {
        Fail(*in.expr, pe.message);
    }
}

// Index of the arm whose labels hold the selector; the else part after them.
int64_t Evaluator::SelectArm(const Instr& in, int64_t v) const {
    const std::vector<CaseArm>& arms = in.stmt->arms;
    for (size_t k = 0; k < arms.size(); ++k)
        for (const CaseLabel& l : arms[k].labels)
            if (v >= l.lo && v <= l.hi) return static_cast<int64_t>(k);
    return static_cast<int64_t>(arms.size());
}

int64_t Evaluator::SelectArmStr(const Instr& in) {
    const std::vector<CaseArm>& arms = in.stmt->arms;
    const std::string v = EvalStr(*in.stmt->e);
    for (size_t k = 0; k < arms.size(); ++k)
        for (const CaseLabel& l : arms[k].labels)
            if (v >= l.slo && v <= l.shi) return static_cast<int64_t>(k);
    return static_cast<int64_t>(arms.size());
}

void Evaluator::TreeStatement(const Instr& in) {
    const Stmt& s = *in.stmt;
    switch (in.op) {
        case Code::TreeAssign:
            if (s.type == Type::String) strings_[s.slot] = EvalStr(*s.e);
            else variants_[s.slot] = EvalVar(*s.e);
            break;
        case Code::TreeEval: EvalAsVariant(*s.e); break;
        case Code::TreeExit: variants_[kSlotResult] = EvalVar(*s.e); break;
        default: break;
    }
}

// Threaded dispatch: every handler ends in its own jump to the next one,
// which the processor predicts far better than one shared switch.
const Value& Evaluator::Run(const Inputs& inputs) {
    static constexpr const void* kHandlers[] = {
#define SILOTHERM_PROCEDURE_HANDLER(name) &&L_##name,
        SILOTHERM_PROCEDURE_CODES(SILOTHERM_PROCEDURE_HANDLER)
#undef SILOTHERM_PROCEDURE_HANDLER
    };
    Cell* const c = cells_;
    c[kSlotRi].i = inputs.ri;
    for (int k = 0; k < 4; ++k) c[kSlotU1 + k].i = inputs.u[k];
    const Instr* const code = program_.code.instrs.data();
    const Instr* in = code;
    uint64_t steps = stepBudget_;

#define DISPATCH()                                 \
    do {                                           \
        if (steps < in->steps) [[unlikely]]        \
            OutOfSteps(*in, steps);                \
        steps -= in->steps;                        \
        goto* kHandlers[static_cast<size_t>(in->op)]; \
    } while (false)
#define NEXT() \
    do {       \
        ++in;  \
        DISPATCH(); \
    } while (false)
#define JUMP()                      \
    do {                            \
        in = code + in->target;     \
        DISPATCH();                 \
    } while (false)

#define STORE_DOUBLE(r)                                                          \
    do {                                                                         \
        if (in->flags & kToVariant)                                              \
            StoreVariant(variants_[in->dst], Value::Kind::Double, false, 0, r);  \
        else                                                                     \
            c[in->dst].d = r;                                                    \
    } while (false)

#define STORE_INT(r)                                                     \
    do {                                                                 \
        if (in->flags & kToDouble)                                       \
            c[in->dst].d = static_cast<double>(static_cast<int64_t>(r)); \
        else                                                             \
            c[in->dst].i = Wrapped(*in, r);                              \
    } while (false)

    DISPATCH();

L_Nop:
    NEXT();
L_Halt:
    return variants_[kSlotResult];
L_Jump:
    JUMP();
L_JumpIfZero:
    if (c[in->a].i == 0) JUMP();
    NEXT();
L_JumpIfNonZero:
    if (c[in->a].i != 0) JUMP();
    NEXT();
L_JumpCmpI:
    if (Compare(in->sub, c[in->a].i, c[in->b].i) == ((in->flags & kWhenTrue) != 0)) JUMP();
    NEXT();
L_JumpCmpD:
    if (Compare(in->sub, OperandA(*in, c), OperandB(*in, c)) == ((in->flags & kWhenTrue) != 0)) JUMP();
    NEXT();
L_Move: {
    Cell v = c[in->a];
    if (in->flags & kWrap32) v.i = WrapInt32(v.i);
    c[in->dst] = v;
    NEXT();
}
L_AddI:
    STORE_INT(static_cast<uint64_t>(c[in->a].i) + static_cast<uint64_t>(c[in->b].i));
    NEXT();
L_SubI:
    STORE_INT(static_cast<uint64_t>(c[in->a].i) - static_cast<uint64_t>(c[in->b].i));
    NEXT();
L_MulI:
    STORE_INT(static_cast<uint64_t>(c[in->a].i) * static_cast<uint64_t>(c[in->b].i));
    NEXT();
L_DivI:
L_ModI: {
    const int64_t a = c[in->a].i, b = c[in->b].i;
    if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) [[unlikely]]
        Fail(*in->expr, kErrIntDivByZero);
    c[in->dst].i = Wrapped(*in, static_cast<uint64_t>(in->op == Code::DivI ? a / b : a % b));
    NEXT();
}
L_BitI:
    c[in->dst].i = Wrapped(*in, static_cast<uint64_t>(IntBinary(static_cast<Op>(in->sub), c[in->a].i, c[in->b].i,
                                                               in->flags & kIs32)));
    NEXT();
L_NegI:
    c[in->dst].i = Wrapped(*in, 0 - static_cast<uint64_t>(c[in->a].i));
    NEXT();
L_NotI:
    c[in->dst].i = Wrapped(*in, ~static_cast<uint64_t>(c[in->a].i));
    NEXT();
L_CmpI:
    c[in->dst].i = Compare(in->sub, c[in->a].i, c[in->b].i);
    NEXT();
L_CmpD:
    c[in->dst].i = Compare(in->sub, OperandA(*in, c), OperandB(*in, c));
    NEXT();
L_NotB:
    c[in->dst].i = c[in->a].i == 0;
    NEXT();
L_IntToD:
    c[in->dst].d = static_cast<double>(c[in->a].i);
    NEXT();
L_AddD: {
    const double r = OperandA(*in, c) + OperandB(*in, c);
    if (!std::isfinite(r)) [[unlikely]]
        RealFailed(*in->expr, r);
    STORE_DOUBLE(r);
    NEXT();
}
L_SubD: {
    const double r = OperandA(*in, c) - OperandB(*in, c);
    if (!std::isfinite(r)) [[unlikely]]
        RealFailed(*in->expr, r);
    STORE_DOUBLE(r);
    NEXT();
}
L_MulD: {
    const double r = OperandA(*in, c) * OperandB(*in, c);
    if (!std::isfinite(r)) [[unlikely]]
        RealFailed(*in->expr, r);
    STORE_DOUBLE(r);
    NEXT();
}
L_DivD: {
    // a zero divisor never gives a finite quotient, so it is told apart only then
    const double a = OperandA(*in, c), b = OperandB(*in, c);
    const double r = a / b;
    if (!std::isfinite(r)) [[unlikely]] {
        if (b == 0) Fail(*in->expr, a == 0 ? kErrInvalidOp : kErrRealDivByZero);
        RealFailed(*in->expr, r);
    }
    STORE_DOUBLE(r);
    NEXT();
}
L_NegD:
    c[in->dst].d = -c[in->a].d;
    NEXT();
L_MathD:
    c[in->dst].d = CallMath(*in, c[in->a].d);
    NEXT();
L_StoreVarD:
    StoreVariant(variants_[in->dst], Value::Kind::Double, false, 0, c[in->a].d);
    NEXT();
L_StoreVarI:
    StoreVariant(variants_[in->dst], Value::Kind::Int, (in->flags & kIs32) != 0, c[in->a].i, 0.0);
    NEXT();
L_StoreVarB:
    StoreVariant(variants_[in->dst], Value::Kind::Bool, false, c[in->a].i, 0.0);
    NEXT();
L_TreeInt: {
    const int64_t v = EvalInt(*in->expr);
    c[in->dst].i = (in->flags & kWrap32) ? WrapInt32(v) : v;
    NEXT();
}
L_TreeDouble:
    c[in->dst].d = EvalDouble(*in->expr);
    NEXT();
L_TreeBool:
    c[in->dst].i = EvalBool(*in->expr) ? 1 : 0;
    NEXT();
L_TreeAssign:
L_TreeEval:
L_TreeExit:
    TreeStatement(*in);
    NEXT();
L_ForInit: {
    int64_t from = c[in->a].i, to = c[in->b].i;
    if (in->flags & kWrap32) {
        from = WrapInt32(from);
        to = WrapInt32(to);
    }
    if (in->stmt->kind == StmtKind::ForTo ? from > to : from < to) JUMP();
    c[in->dst].i = from;
    c[in->dst + 1].i = to;
    c[in->stmt->slot].i = from;
    NEXT();
}
L_ForNext: {
    const int64_t v = c[in->dst].i;
    if (v == c[in->dst + 1].i) NEXT();
    const int64_t next = in->stmt->kind == StmtKind::ForTo ? v + 1 : v - 1;
    c[in->dst].i = next;
    c[in->a].i = next;
    JUMP();
}
L_CaseI:
L_CaseStr: {
    const int64_t arm = in->op == Code::CaseI ? SelectArm(*in, c[in->a].i) : SelectArmStr(*in);
    in = code + program_.code.caseTargets[static_cast<size_t>(in->b)][static_cast<size_t>(arm)];
    DISPATCH();
}
#undef STORE_INT
#undef STORE_DOUBLE
#undef JUMP
#undef NEXT
#undef DISPATCH
}

int64_t Evaluator::EvalInt(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.ival;
        case Op::Load: return cells_[e.slot].i;
        case Op::Sub:
            if (e.a->op == Op::Load && e.b->op == Op::Load && e.type == Type::Int64)
                return static_cast<int64_t>(static_cast<uint64_t>(cells_[e.a->slot].i) -
                                            static_cast<uint64_t>(cells_[e.b->slot].i));
            break;
        case Op::FromVariant: {
            int64_t v;
            try {
                v = VarToInt(EvalVar(*e.a));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
            return e.type == Type::Int32 ? WrapInt32(v) : v;
        }
        case Op::Neg: return static_cast<int64_t>(0 - static_cast<uint64_t>(EvalInt(*e.a)));
        case Op::Not: {
            const int64_t v = ~EvalInt(*e.a);
            return e.type == Type::Int32 ? WrapInt32(v) : v;
        }
        case Op::Call: return CallInt(e);
        default: break;
    }
    const int64_t a = IntOperand(*e.a);
    const int64_t b = IntOperand(*e.b);
    if ((e.op == Op::IDiv || e.op == Op::Mod) &&
        (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())))
        Fail(e, kErrIntDivByZero);
    const int64_t r = IntBinary(e.op, a, b, e.opType == Type::Int32);
    return e.type == Type::Int32 ? WrapInt32(r) : r;
}

// The operation is carried out in the node's own precision, as the compiled
// code does: Single and Double in the SSE unit, Extended in the x87 unit.
template <class F>
F Evaluator::Arith(const Expr& e, F a, F b) {
    F r;
    switch (e.op) {
        case Op::Add: r = a + b; break;
        case Op::Sub: r = a - b; break;
        case Op::Mul: r = a * b; break;
        case Op::RDiv:
            if (b == 0) Fail(e, a == 0 ? kErrInvalidOp : kErrRealDivByZero);
            r = a / b;
            break;
        default: Fail(e, kErrInvalidOp);
    }
    if (!std::isfinite(r)) Fail(e, std::isnan(r) ? kErrInvalidOp : kErrOverflow);
    return r;
}

namespace {

// Rounds to the precision of `t`; a value too large for it overflows.
bool RoundToType(Type t, long double v, long double& out) {
    switch (t) {
        case Type::Single: out = static_cast<float>(v); break;
        case Type::Double: out = static_cast<double>(v); break;
        default: out = v; break;
    }
    return std::isfinite(out);
}

}  // namespace

long double Evaluator::EvalReal(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.dval;
        case Op::Load: return cells_[e.slot].d;
        case Op::IntToReal: {
            const int64_t v = EvalInt(*e.a);
            if (e.type == Type::Single) return static_cast<float>(v);
            if (e.type == Type::Double) return static_cast<double>(v);
            return static_cast<long double>(v);
        }
        case Op::RealToReal: {
            long double r;
            if (!RoundToType(e.type, EvalReal(*e.a), r)) Fail(e, kErrOverflow);
            return r;
        }
        case Op::FromVariant:
            try {
                return VarToReal(EvalVar(*e.a));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        case Op::Neg: return -EvalReal(*e.a);
        case Op::Call: return CallReal(e);
        default: break;
    }
    if (e.type == Type::Double) return Arith<double>(e, EvalDouble(*e.a), EvalDouble(*e.b));
    const long double a = EvalReal(*e.a);
    const long double b = EvalReal(*e.b);
    switch (e.type) {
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
            if (e.a->op == Op::Load) return static_cast<double>(cells_[e.a->slot].i);
            return static_cast<double>(EvalInt(*e.a));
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
        case Op::FromVariant:
            try {
                return VarToBool(EvalVar(*e.a));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        case Op::Not: return !EvalBool(*e.a);
        case Op::And: return EvalBool(*e.a) && EvalBool(*e.b);
        case Op::Or: return EvalBool(*e.a) || EvalBool(*e.b);
        case Op::Xor: return EvalBool(*e.a) != EvalBool(*e.b);
        case Op::Call: return CallInt(e) != 0;
        default: break;
    }
    switch (e.opType) {
        case Type::Int32:
        case Type::Int64: return IntCompare(e.op, EvalInt(*e.a), EvalInt(*e.b));
        case Type::Double: return RealCompare(e.op, DoubleOperand(*e.a), DoubleOperand(*e.b));
        case Type::Single:
        case Type::Extended: return RealCompare(e.op, EvalReal(*e.a), EvalReal(*e.b));
        case Type::Bool: return IntCompare(e.op, EvalBool(*e.a), EvalBool(*e.b));
        case Type::String: return StrCompare(e.op, EvalStr(*e.a), EvalStr(*e.b));
        case Type::Variant:
            try {
                return VarCompare(e.op, EvalVar(*e.a), EvalVar(*e.b));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
    }
    return false;
}

void Evaluator::ChargeText(const Expr& e, size_t bytes) {
    if (bytes > textLeft_) throw RuntimeError{e.line, e.col, kErrOutOfSteps, true};
    textLeft_ -= bytes;
}

std::string Evaluator::EvalStr(const Expr& e) {
    std::string s = MakeStr(e);
    ChargeText(e, s.size());
    return s;
}

Value Evaluator::EvalVar(const Expr& e) {
    Value v = MakeVar(e);
    if (v.kind == Value::Kind::String) ChargeText(e, v.s.size());
    return v;
}

std::string Evaluator::MakeStr(const Expr& e) {
    switch (e.op) {
        case Op::Const: return e.sval;
        case Op::Load: return strings_[e.slot];
        case Op::FromVariant: return VarToStr(EvalVar(*e.a));
        case Op::Add:
            try {
                return Concat(EvalStr(*e.a), EvalStr(*e.b));
            } catch (const PascalError& pe) {
                Fail(e, pe.message);
            }
        case Op::Call: return CallStr(e);
        default: break;
    }
    Fail(e, kErrVariantCast);
}

Value Evaluator::MakeVar(const Expr& e) {
    try {
        switch (e.op) {
            case Op::Load: return variants_[e.slot];
            case Op::ToVariant: return EvalAsVariant(*e.a);
            case Op::Neg:
            case Op::Not: return VarUnary(e.op, EvalVar(*e.a));
            case Op::Call: return CallToVariant(e);
            default: break;
        }
        return VarBinary(e.op, EvalVar(*e.a), EvalVar(*e.b));
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
}

Value Evaluator::EvalAsVariant(const Expr& e) {
    switch (e.type) {
        case Type::Int32: return Value::Int(EvalInt(e), true);
        case Type::Int64: return Value::Int(EvalInt(e));
        case Type::Double: return Value::Real(EvalDouble(e));
        case Type::Single:
        case Type::Extended: {
            long double r;
            if (!RoundToType(Type::Double, EvalReal(e), r)) Fail(e, kErrOverflow);
            return Value::Real(static_cast<double>(r));
        }
        case Type::Bool: return Value::Boolean(EvalBool(e));
        case Type::String: return Value::Str(EvalStr(e));
        case Type::Variant: return EvalVar(e);
    }
    return Value{};
}

namespace {

bool Odd(int64_t v) { return (v & 1) != 0; }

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
    try {
        switch (e.fn) {
            case Builtin::Abs: {
                const int64_t v = EvalInt(*a[0]);
                const int64_t r = v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
                return e.type == Type::Int32 ? WrapInt32(r) : r;
            }
            case Builtin::Trunc: return PascalTrunc(EvalReal(*a[0]));
            case Builtin::Round: return PascalRound(EvalReal(*a[0]));
            case Builtin::Odd: return Odd(EvalInt(*a[0]));
            case Builtin::Min: {
                const int64_t x = EvalInt(*a[0]), y = EvalInt(*a[1]);
                return x < y ? x : y;
            }
            case Builtin::Max: {
                const int64_t x = EvalInt(*a[0]), y = EvalInt(*a[1]);
                return x > y ? x : y;
            }
            case Builtin::StrToInt: return StrToIntPascal(EvalStr(*a[0]));
            case Builtin::Length: return static_cast<int64_t>(EvalStr(*a[0]).size());
            case Builtin::Pos: {
                const std::string sub = EvalStr(*a[0]), s = EvalStr(*a[1]);
                if (sub.empty()) return 0;
                // string::find can take the pattern's length times the text's;
                // the C library's memmem stays linear
                const void* p = memmem(s.data(), s.size(), sub.data(), sub.size());
                return p ? static_cast<const char*>(p) - s.data() + 1 : 0;
            }
            case Builtin::Ord: {
                const Expr& x = *a[0];
                if (x.type == Type::Bool) return EvalBool(x) ? 1 : 0;
                if (IsInteger(x.type)) return EvalInt(x);
                const std::string s = EvalStr(x);
                if (s.size() != 1) Fail(e, "Ord: ожидается один символ");
                return static_cast<unsigned char>(s[0]);
            }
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
                return StrToFloatPascal(EvalStr(*a[0]), ProcedureDecimalSeparator());
            default: return MathFunction(e.fn, static_cast<double>(EvalReal(*a[0])));
        }
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
}

std::string Evaluator::CallStr(const Expr& e) {
    const auto& a = e.args;
    try {
        switch (e.fn) {
            case Builtin::Str: return VarToStr(EvalVar(*a[0]));
            case Builtin::IntToStr: return std::to_string(EvalInt(*a[0]));
            case Builtin::FloatToStr:
                return FloatToStrPascal(static_cast<double>(EvalReal(*a[0])), ProcedureDecimalSeparator());
            case Builtin::FormatDateTime: {
                const std::string fmt = EvalStr(*a[0]);
                const double dt = VarToReal(EvalVar(*a[1]));
                // only the years 1..9999 have a calendar date
                if (!(dt >= -693593.0 && dt < 2958466.0)) throw PascalError{kErrDateEncode};
                return silotherm::FormatDateTime(fmt, dt, ProgramNotation());
            }
            case Builtin::Copy: {
                const std::string s = EvalStr(*a[0]);
                int64_t index = EvalInt(*a[1]);
                const int64_t count = EvalInt(*a[2]);
                if (index < 1) index = 1;
                const auto size = static_cast<int64_t>(s.size());
                if (index > size || count <= 0) return "";
                return s.substr(static_cast<size_t>(index - 1),
                                static_cast<size_t>(std::min(count, size - index + 1)));
            }
            case Builtin::UpperCase: return Upper(EvalStr(*a[0]), true);
            case Builtin::LowerCase: return Upper(EvalStr(*a[0]), false);
            case Builtin::Trim: {
                const std::string s = EvalStr(*a[0]);
                size_t b = 0, n = s.size();
                while (b < n && static_cast<unsigned char>(s[b]) <= ' ') ++b;
                while (n > b && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
                return s.substr(b, n - b);
            }
            case Builtin::Chr: return std::string(1, static_cast<char>(EvalInt(*a[0]) & 0xFF));
            default: break;
        }
    } catch (const PascalError& pe) {
        Fail(e, pe.message);
    }
    Fail(e, kErrVariantCast);
}

Value Evaluator::CallToVariant(const Expr& e) {
    if (e.fn == Builtin::PsIf) {
        const Value cond = EvalVar(*e.args[0]);
        Value yes = EvalVar(*e.args[1]);
        Value no = EvalVar(*e.args[2]);
        const bool truth = cond.kind == Value::Kind::Bool ? cond.i != 0
                                                          : VarCompare(Op::Ne, cond, Value::Int(0));
        return truth ? std::move(yes) : std::move(no);
    }
    Fail(e, "функция без реализации");
}

}  // namespace silotherm::procedure
