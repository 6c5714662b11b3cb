/*
 * Turns each routine's statement tree into a flat list of instructions in its CodeBlock. Run
 * resets the block and fills the image with the scalar cells and their initial values. It lowers
 * the body through Statement, which hands expressions to Int, Double, Bool and Branch; each of
 * these uses a dedicated instruction where it can and otherwise emits a Tree instruction that
 * points at the node. Jumps name labels, and constants are appended to the image as they are met.
 * Once the code is complete, Run patches jump and case targets, turns jumps to Halt into Halts,
 * and moves temporaries to just after the last constant.
 */
#include "procedure/lower.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace silotherm::procedure {
namespace {

// Temporaries are numbered from here until the number of constants, and so
// their real place after them, is known.
constexpr int32_t kTempBase = 1 << 30;

// Every statement takes one step of the budget when it begins (a repeat loop
// one more per pass). The step is charged by the first instruction that runs
// for the statement, so that straight-line code pays no instruction of its
// own for it; an instruction carries the steps of all statements that begin
// there, in order.
class Lowering {
public:
    // code_ aliases r.code; the block is cleared only in Run, not here.
    explicit Lowering(Routine& r) : r_(r), code_(r.code) {}
    void Run();

private:
    using Label = int32_t;
    // Where continue (next) and break (end) of the innermost loop jump; loops_ is a stack of
    // these.
    struct Loop {
        Label next, end;  // continue, break
    };

    // --- instructions, labels and steps
    size_t Emit(Instr in);
    // steps and firstStep are left for Emit to fill.
    Instr Make(Code op, int32_t dst = 0, int32_t a = 0, int32_t b = 0) const {
        Instr in;
        in.op = op;
        in.dst = dst;
        in.a = a;
        in.b = b;
        return in;
    }
    // The instruction records only a label here; Run writes the real index once every label is
    // bound, so forward jumps work.
    void EmitJump(Instr in, Label to) {
        patches_.emplace_back(Emit(in), to);
    }
    void Jump(Label to) { EmitJump(Make(Code::Jump), to); }
    // Labels start unbound (-1) and get the index of the next instruction when Bind is called.
    Label NewLabel() {
        labels_.push_back(-1);
        return static_cast<Label>(labels_.size() - 1);
    }
    void Bind(Label l);
    Label GotoLabel(int id);
    void Begin(const Stmt& s);
    void FlushSteps();
    void ThreadJumpsToHalt();

    // --- cells
    int32_t Temp();
    int32_t Constant(Cell value);
    int32_t IntConstant(int64_t v) {
        Cell c;
        c.i = v;
        return Constant(c);
    }
    int32_t DoubleConstant(double d) {
        Cell c;
        c.d = d;
        return Constant(c);
    }
    // The value in `cell`, moved to `dst` when one is asked for.
    int32_t Place(int32_t cell, int32_t dst, uint8_t flags = 0);
    // Writes into the given cell, or into a fresh temporary when dst is negative.
    int32_t Result(int32_t dst) { return dst >= 0 ? dst : Temp(); }

    // --- statements
    void Statement(const Stmt& s);
    void Assign(const Stmt& s);
    void Tree(Code op, const Stmt& s);
    // The integer value of `e` wrapped to the variable type `t` in `dst`.
    int32_t IntInto(const Expr& e, Type t, int32_t dst);
    bool StoreVariant(int32_t slot, const Expr& e);
    void For(const Stmt& s);
    void Case(const Stmt& s);

    // --- expressions: each returns the cell that holds the value, which is
    // `dst` when it is not negative.
    int32_t Int(const Expr& e, int32_t dst = -1, bool wrap32 = false);
    int32_t Double(const Expr& e, int32_t dst = -1);
    int32_t Bool(const Expr& e, int32_t dst = -1);
    int32_t Binary(Code op, const Expr& e, int32_t dst, uint8_t flags, bool real);
    int32_t DoubleOperand(const Expr& e, uint8_t& flags, uint8_t isInt);
    int32_t FromTree(Code op, const Expr& e, int32_t dst, uint8_t flags = 0);
    // Jumps to `to` when `cond` is `when`, else falls through.
    void Branch(const Expr& cond, bool when, Label to);

    Routine& r_;
    CodeBlock& code_;
    // Indexed by Label.
    std::vector<int32_t> labels_;  // instruction index, -1 while unbound
    // Each pair is an instruction index and the label whose index its target gets in Run.
    std::vector<std::pair<size_t, Label>> patches_;
    // Kept at 255 or fewer by Begin, because Instr::steps is a uint8_t.
    std::vector<const Stmt*> pending_;  // statements begun, not yet charged
    std::vector<Loop> loops_;
    std::unordered_map<int, Label> gotoLabels_;
    // Keyed by the cell's 64 bits, so equal constants share one image cell.
    std::unordered_map<int64_t, int32_t> constants_;
    // temps_ is the number currently in use; maxTemps_ is its peak, which sets how many cells
    // follow the image.
    int32_t temps_ = 0, maxTemps_ = 0;
    Label exit_ = 0;
};

// ---------------------------------------------------------------------------
// Instructions, labels and steps

size_t Lowering::Emit(Instr in) {
    // The instruction charges every pending statement. For example, in "begin x := 1 end" with an
    // Int32 x, the Move of the constant carries two steps, the block's and the assignment's.
    in.steps = static_cast<uint8_t>(pending_.size());
    in.firstStep = static_cast<uint32_t>(code_.stepStmts.size());
    code_.stepStmts.insert(code_.stepStmts.end(), pending_.begin(), pending_.end());
    pending_.clear();
    code_.instrs.push_back(in);
    return code_.instrs.size() - 1;
}

void Lowering::Begin(const Stmt& s) {
    // Flushing here keeps pending_ small enough for the uint8_t steps count.
    if (pending_.size() == 0xFF) FlushSteps();  // a long run of empty statements
    pending_.push_back(&s);
}

void Lowering::FlushSteps() {
    // A Nop is emitted only when some statement is still unpaid.
    if (!pending_.empty()) Emit(Make(Code::Nop));
}

// Jumps to a label must not pay for statements that began before it.
void Lowering::Bind(Label l) {
    // Without the flush, the first instruction after the label would charge statements from before
    // it to every jump that lands there.
    FlushSteps();
    labels_[static_cast<size_t>(l)] = static_cast<int32_t>(code_.instrs.size());
}

// A label is made on whichever comes first, the goto or the labelled statement, so forward gotos
// resolve.
Lowering::Label Lowering::GotoLabel(int id) {
    auto [it, added] = gotoLabels_.emplace(id, 0);
    if (added) it->second = NewLabel();
    return it->second;
}

// ---------------------------------------------------------------------------
// Cells

int32_t Lowering::Temp() {
    // Temporaries are allocated like a stack; callers save temps_ and restore it to free
    // everything allocated since.
    const int32_t t = kTempBase + temps_++;
    if (temps_ > maxTemps_) maxTemps_ = temps_;
    return t;
}

int32_t Lowering::Constant(Cell value) {
    int64_t bits;
    // Only the first 64 bits of the cell form the key, so an integer and a double with the same
    // bit pattern share a cell.
    std::memcpy(&bits, &value, sizeof bits);
    auto [it, added] = constants_.emplace(bits, 0);
    if (added) {
        // Constants are appended after the scalar cells in the order they are first met.
        it->second = static_cast<int32_t>(code_.image.size());
        code_.image.push_back(value);
    }
    return it->second;
}

int32_t Lowering::Place(int32_t cell, int32_t dst, uint8_t flags) {
    // A move to the same cell is still emitted when flags are set, so a Load into its own slot
    // with kWrap32 still wraps.
    if (dst < 0 || (dst == cell && flags == 0)) return cell;
    Instr in = Make(Code::Move, dst, cell);
    in.flags = flags;
    Emit(in);
    return dst;
}

// ---------------------------------------------------------------------------
// Statements

void Lowering::Statement(const Stmt& s) {
    // The label is bound before Begin, so the labelled statement's step is charged by the first
    // instruction a goto reaches.
    if (s.kind == StmtKind::Label) {
        // a goto pays for the labelled statement, not for those before it
        Bind(GotoLabel(s.label));
        Statement(*s.s1);
        return;
    }
    Begin(s);
    // Every temporary used by this statement is free again at its end.
    const int32_t mark = temps_;
    switch (s.kind) {
        case StmtKind::Empty: break;
        case StmtKind::Assign: Assign(s); break;
        case StmtKind::If: {
            // The condition jumps to otherwise when false; the then-part falls through from the
            // test.
            const Label otherwise = NewLabel();
            Branch(*s.e, false, otherwise);
            Statement(*s.s1);
            if (s.s2) {
                const Label end = NewLabel();
                // The then-part jumps over the else-part.
                Jump(end);
                Bind(otherwise);
                Statement(*s.s2);
                Bind(end);
            } else {
                Bind(otherwise);
            }
            break;
        }
        case StmtKind::While: {
            // the condition after the body: one jump per pass
            const Label body = NewLabel(), cond = NewLabel(), end = NewLabel();
            // The while statement's own step is charged by this first jump; after that each pass
            // runs the body and one conditional jump back.
            Jump(cond);
            Bind(body);
            // continue goes to the condition, break past it.
            loops_.push_back({cond, end});
            Statement(*s.s1);
            loops_.pop_back();
            Bind(cond);
            Branch(*s.e, true, body);
            Bind(end);
            break;
        }
        case StmtKind::Repeat: {
            const Label top = NewLabel(), cond = NewLabel(), end = NewLabel();
            Bind(top);
            // After Bind(top) has flushed the first Begin into a Nop, this adds one more step on
            // each pass. The first pass therefore pays two steps, and each later one pays one.
            Begin(s);  // each pass
            loops_.push_back({cond, end});
            for (const auto& x : s.list) Statement(*x);
            loops_.pop_back();
            Bind(cond);
            // Loops back to top while the until-condition is false.
            Branch(*s.e, false, top);
            Bind(end);
            break;
        }
        case StmtKind::ForTo:
        case StmtKind::ForDownto: For(s); break;
        case StmtKind::Case: Case(s); break;
        case StmtKind::Block:
            for (const auto& x : s.list) Statement(*x);
            break;
        case StmtKind::Exit:
            // The assignment has no Begin of its own, so the exit statement's step pays for it.
            if (s.s1) Assign(*s.s1);  // the value, without a step of its own
            // exit_ is bound after the first Halt, at a second Halt.
            Jump(exit_);
            break;
        case StmtKind::Break: Jump(loops_.back().end); break;
        case StmtKind::Continue: Jump(loops_.back().next); break;
        case StmtKind::Inc: {
            // A statement with a target goes to the general tree instruction; only plain slots are
            // lowered here.
            if (s.target) {
                Tree(Code::TreeInc, s);
                break;
            }
            const int32_t delta = Int(*s.e);
            // Int32 and Int64 slots add in place. Narrower or unsigned types add into a temporary,
            // and Narrow then writes the result back into the slot in the slot's type.
            const bool direct = s.type == Type::Int32 || s.type == Type::Int64;
            Instr in = Make(Code::AddI, direct ? s.slot : Temp(), s.slot, delta);
            if (s.type == Type::Int32) in.flags = kWrap32;
            Emit(in);
            if (!direct) {
                Instr narrow = Make(Code::Narrow, s.slot, in.dst);
                narrow.sub = static_cast<uint8_t>(s.type);
                Emit(narrow);
            }
            break;
        }
        case StmtKind::Eval: Tree(Code::TreeEval, s); break;
        case StmtKind::Goto: Jump(GotoLabel(s.label)); break;
        case StmtKind::Label: break;  // above
    }
    temps_ = mark;
}

// The instruction carries the whole statement for general evaluation.
void Lowering::Tree(Code op, const Stmt& s) {
    Instr in = Make(op);
    in.stmt = &s;
    Emit(in);
}

// Int32 wraps during evaluation; Int64, UInt64 and Char are stored unchanged; other types need an
// explicit narrowing.
int32_t Lowering::IntInto(const Expr& e, Type t, int32_t dst) {
    switch (t) {
        case Type::Int32: return Int(e, dst, true);
        case Type::Int64:
        case Type::UInt64:
        case Type::Char: return Int(e, dst);  // a Char's code is always in its range
        default: break;
    }
    // A constant is wrapped at lowering time, so no Narrow is emitted.
    if (e.op == Op::Const) return Place(IntConstant(WrapTo(t, e.ival)), dst);
    const int32_t mark = temps_;
    const int32_t v = Int(e);
    // The operand's temporary is freed before Result, so with no dst the Narrow may write back
    // into the cell it reads.
    temps_ = mark;
    Instr in = Make(Code::Narrow, Result(dst), v);
    in.sub = static_cast<uint8_t>(t);
    Emit(in);
    return in.dst;
}

// Only plain slots of Int, Char, Double, Bool or a Variant fed by ToVariant get dedicated code;
// everything else becomes TreeAssign.
void Lowering::Assign(const Stmt& s) {
    if (!s.target) {
        if (IsInteger(s.type) || s.type == Type::Char) {
            IntInto(*s.e, s.type, s.slot);
            return;
        }
        switch (s.type) {
            case Type::Double: Double(*s.e, s.slot); return;
            case Type::Bool: Bool(*s.e, s.slot); return;
            case Type::Variant:
                if (StoreVariant(s.slot, *s.e)) return;
                break;
            default: break;  // Single, String
        }
    }
    Tree(Code::TreeAssign, s);
}

// A number or a boolean goes into a variant without a temporary Variant.
bool Lowering::StoreVariant(int32_t slot, const Expr& e) {
    // Returning false lets Assign fall back to TreeAssign.
    if (e.op != Op::ToVariant) return false;
    const Expr& x = *e.a;
    Instr in;
    if (x.type == Type::Double) {
        const int32_t cell = Double(x);
        // the operation that computed a temporary stores it itself
        if (cell >= kTempBase) {
            Instr& last = code_.instrs.back();
            const bool arithmetic = last.op == Code::AddD || last.op == Code::SubD || last.op == Code::MulD ||
                                    last.op == Code::DivD;
            // The last instruction is retargeted only if it wrote this very temporary; it then
            // writes the variant slot with kToVariant, saving a StoreVarD.
            if (arithmetic && last.dst == cell) {
                last.dst = slot;
                last.flags |= kToVariant;
                return true;
            }
        }
        in = Make(Code::StoreVarD, slot, cell);
    } else if (IsInteger(x.type) && x.type != Type::UInt64) {
        in = Make(Code::StoreVarI, slot, Int(x));
        // kIs32 is set when FitsInteger holds for the source type.
        if (FitsInteger(x.type)) in.flags = kIs32;
    } else if (x.type == Type::Bool) {
        in = Make(Code::StoreVarB, slot, Bool(x));
    } else {
        // UInt64 and the remaining types go to the tree.
        return false;
    }
    Emit(in);
    return true;
}

// The running value and the final one live in two hidden cells, so that
// neither the body nor a changed bound can alter the number of passes.
void Lowering::For(const Stmt& s) {
    // Two adjacent temporaries, hidden and hidden + 1, allocated before mark so the body's
    // statements cannot reuse them. Renumbering in Run shifts all temporaries by one offset, so
    // they stay adjacent.
    const int32_t hidden = Temp();
    Temp();
    const int32_t mark = temps_;
    // the bounds in the variable's type
    const bool narrow = s.type != Type::Int32 && s.type != Type::Int64 && s.type != Type::Char;
    const int32_t from = narrow ? IntInto(*s.e, s.type, Temp()) : Int(*s.e);
    const int32_t to = narrow ? IntInto(*s.e2, s.type, Temp()) : Int(*s.e2);
    Instr init = Make(Code::ForInit, hidden, from, to);
    init.stmt = &s;
    if (s.type == Type::Int32) init.flags = kWrap32;
    const Label body = NewLabel(), next = NewLabel(), end = NewLabel();
    // ForInit gets end as its jump target, and ForNext below gets body.
    EmitJump(init, end);
    // The bound temporaries are free once ForInit has read them; the hidden pair stays reserved
    // until Statement restores its own mark.
    temps_ = mark;
    Bind(body);
    // continue reaches ForNext, break goes past it.
    loops_.push_back({next, end});
    Statement(*s.s1);
    loops_.pop_back();
    Bind(next);
    Instr step = Make(Code::ForNext, hidden, s.slot);
    step.stmt = &s;
    EmitJump(step, body);
    Bind(end);
}

void Lowering::Case(const Stmt& s) {
    const Expr& sel = *s.e;
    const Label end = NewLabel();
    std::vector<int32_t> targets;
    // One label per arm, followed by one for the else-part, or end when there is none.
    for (size_t k = 0; k < s.arms.size(); ++k) targets.push_back(NewLabel());
    const Label otherwise = s.s1 ? NewLabel() : end;
    targets.push_back(otherwise);
    // The table's index goes into operand b, which stays below kTempBase and so is left alone by
    // renumbering in Run.
    const auto table = static_cast<int32_t>(code_.caseTargets.size());
    // The stored entries are label numbers until Run maps them to instruction indices.
    code_.caseTargets.push_back(targets);  // labels until Run() resolves them

    Instr in;
    // A String selector is read from the statement, so a stays 0; other selectors are evaluated
    // into a cell first.
    if (sel.type == Type::String) in = Make(Code::CaseStr, 0, 0, table);
    else in = Make(Code::CaseI, 0, sel.type == Type::Bool ? Bool(sel) : Int(sel), table);
    in.stmt = &s;
    Emit(in);
    for (size_t k = 0; k < s.arms.size(); ++k) {
        Bind(targets[k]);
        Statement(*s.arms[k].body);
        // Each arm, the last one included, jumps to end.
        Jump(end);
    }
    if (s.s1) {
        Bind(otherwise);
        Statement(*s.s1);
    }
    Bind(end);
}

// ---------------------------------------------------------------------------
// Expressions

int32_t Lowering::FromTree(Code op, const Expr& e, int32_t dst, uint8_t flags) {
    // The fallback for any expression: the instruction carries the node, and only its destination
    // cell is fixed here.
    Instr in = Make(op, Result(dst));
    in.flags = flags;
    in.expr = &e;
    Emit(in);
    return in.dst;
}

// Operands first, left to right; their temporaries are free again once the
// operation has read them, so the result may take the place of one.
int32_t Lowering::Binary(Code op, const Expr& e, int32_t dst, uint8_t flags, bool real) {
    // Example: for (a + b) * c with Int64 loads, AddI writes T0. Freeing temporaries before Result
    // then lets MulI also write T0, reading T0 and c.
    const int32_t mark = temps_;
    const int32_t a = real ? DoubleOperand(*e.a, flags, kAInt) : Int(*e.a);
    const int32_t b = real ? DoubleOperand(*e.b, flags, kBInt) : Int(*e.b);
    temps_ = mark;
    Instr in = Make(op, Result(dst), a, b);
    in.flags = flags;
    // The source operator is recorded; BitI serves And, Or, Xor, Shl and Shr alike.
    in.sub = static_cast<uint8_t>(e.op);
    in.expr = &e;
    Emit(in);
    return in.dst;
}

// An integer converted to Double is read as the integer itself.
int32_t Lowering::DoubleOperand(const Expr& e, uint8_t& flags, uint8_t isInt) {
    // UInt64 is excluded because a signed reading of its bits would change the value.
    if (e.op == Op::IntToReal && e.type == Type::Double && IsInteger(e.a->type) && e.a->type != Type::UInt64) {
        // isInt is kAInt or kBInt and marks which operand is an integer cell.
        flags |= isInt;
        return Int(*e.a);
    }
    return Double(e);
}

int32_t Lowering::Int(const Expr& e, int32_t dst, bool wrap32) {
    // the node's own width, or the Integer variable the value goes into
    const uint8_t wrap = (wrap32 || e.type == Type::Int32) ? kWrap32 : 0;
    // True only when both operands exist and are of integer type; unary and leaf nodes give false.
    const bool integers = e.a && IsInteger(e.a->type) && e.b && IsInteger(e.b->type);
    switch (e.op) {
        // With wrap32, the constant is wrapped by WrapInt32 at lowering time.
        case Op::Const: return Place(IntConstant(wrap32 ? WrapInt32(e.ival) : e.ival), dst);
        case Op::Load: return Place(e.slot, dst, wrap32 ? kWrap32 : 0);
        case Op::Not:
            // the unsigned narrow types keep only their own bits
            if (e.type == Type::UInt8 || e.type == Type::UInt16 || e.type == Type::UInt32) break;
            [[fallthrough]];
        case Op::Neg: {
            const int32_t mark = temps_;
            const int32_t a = Int(*e.a);
            temps_ = mark;
            // negation is at 64 bits, whatever the node's width
            Instr in = Make(e.op == Op::Neg ? Code::NegI : Code::NotI, Result(dst), a);
            // Neg wraps only for the caller's wrap32; Not also wraps when the node itself is
            // Int32.
            in.flags = e.op == Op::Neg ? (wrap32 ? kWrap32 : 0) : wrap;
            Emit(in);
            return in.dst;
        }
        case Op::Add:
            if (integers) return Binary(Code::AddI, e, dst, wrap, false);
            break;
        case Op::Sub:
            if (integers) return Binary(Code::SubI, e, dst, wrap, false);
            break;
        case Op::Mul:
            if (integers) return Binary(Code::MulI, e, dst, wrap, false);
            break;
        case Op::IDiv:
            // Integer division and modulo get dedicated code only for Int64 results; other widths
            // come from the tree.
            if (integers && e.type == Type::Int64) return Binary(Code::DivI, e, dst, wrap, false);
            break;
        case Op::Mod:
            if (integers && e.type == Type::Int64) return Binary(Code::ModI, e, dst, wrap, false);
            break;
        case Op::Shl:
        case Op::Shr:
            // a Cardinal result is zero-extended: from the tree
            if (e.type == Type::UInt32) break;
            [[fallthrough]];
        case Op::And:
        case Op::Or:
        case Op::Xor:
            if (integers)
                return Binary(Code::BitI, e, dst, wrap | (IntBits(e.type) <= 32 ? kIs32 : 0), false);
            break;
        default: break;
    }
    return FromTree(Code::TreeInt, e, dst, wrap);
}

namespace {

// The builtins that MathD computes from a single Double argument; the builtin itself goes in sub.
bool IsMathFunction(Builtin fn) {
    switch (fn) {
        case Builtin::Int:
        case Builtin::Frac:
        case Builtin::Exp:
        case Builtin::Cos:
        case Builtin::Sin:
        case Builtin::Ln:
        case Builtin::ArcTan:
        case Builtin::Sqrt:
        case Builtin::Sqr:
        case Builtin::Tan: return true;
        default: return false;
    }
}

}  // namespace

int32_t Lowering::Double(const Expr& e, int32_t dst) {
    // True only when both operands exist and are Double.
    const bool doubles = e.a && e.a->type == Type::Double && e.b && e.b->type == Type::Double;
    // Nodes that are not Double, such as Single, all go to the tree.
    if (e.type == Type::Double) {
        switch (e.op) {
            // The literal's long double value is rounded to double when stored as a constant.
            case Op::Const: return Place(DoubleConstant(static_cast<double>(e.dval)), dst);
            case Op::Load: return Place(e.slot, dst);
            case Op::IntToReal: {
                if (e.a->type == Type::UInt64) break;  // converted without a sign: from the tree
                const int32_t mark = temps_;
                const int32_t a = Int(*e.a);
                temps_ = mark;
                // the integer operation that computed a temporary converts it itself
                if (a >= kTempBase) {
                    Instr& last = code_.instrs.back();
                    const bool arithmetic = last.op == Code::AddI || last.op == Code::SubI || last.op == Code::MulI;
                    if (arithmetic && last.dst == a && !(last.flags & kWrap32)) {
                        last.dst = Result(dst);
                        last.flags |= kToDouble;
                        return last.dst;
                    }
                }
                Instr in = Make(Code::IntToD, Result(dst), a);
                Emit(in);
                return in.dst;
            }
            case Op::Add:
                if (doubles) return Binary(Code::AddD, e, dst, 0, true);
                break;
            case Op::Sub:
                if (doubles) return Binary(Code::SubD, e, dst, 0, true);
                break;
            case Op::Mul:
                if (doubles) return Binary(Code::MulD, e, dst, 0, true);
                break;
            case Op::RDiv:
                if (doubles) return Binary(Code::DivD, e, dst, 0, true);
                break;
            case Op::Neg:
                if (e.a->type == Type::Double) {
                    const int32_t mark = temps_;
                    const int32_t a = Double(*e.a);
                    temps_ = mark;
                    Instr in = Make(Code::NegD, Result(dst), a);
                    Emit(in);
                    return in.dst;
                }
                break;
            case Op::Call:
                // Only a call with exactly one Double argument to a math builtin is lowered to
                // MathD.
                if (IsMathFunction(e.fn) && e.args.size() == 1 && e.args[0]->type == Type::Double) {
                    const int32_t mark = temps_;
                    const int32_t a = Double(*e.args[0]);
                    temps_ = mark;
                    Instr in = Make(Code::MathD, Result(dst), a);
                    in.sub = static_cast<uint8_t>(e.fn);
                    in.expr = &e;
                    Emit(in);
                    return in.dst;
                }
                break;
            default: break;
        }
    }
    return FromTree(Code::TreeDouble, e, dst);
}

int32_t Lowering::Bool(const Expr& e, int32_t dst) {
    switch (e.op) {
        // Any non-zero constant becomes 1, so boolean cells hold only 0 or 1.
        case Op::Const: return Place(IntConstant(e.ival != 0 ? 1 : 0), dst);
        case Op::Load: return Place(e.slot, dst);
        case Op::Not: {
            const int32_t mark = temps_;
            const int32_t a = Bool(*e.a);
            temps_ = mark;
            Instr in = Make(Code::NotB, Result(dst), a);
            Emit(in);
            return in.dst;
        }
        case Op::Xor:
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge: {
            // Boolean xor is lowered as "not equal". For example, true xor false compares 1 with 0
            // and gives true.
            const Type t = e.op == Op::Xor ? Type::Bool : e.opType;
            const Op cmp = e.op == Op::Xor ? Op::Ne : e.op;
            const int32_t mark = temps_;
            int32_t a, b;
            uint8_t flags = 0;
            Code op = Code::CmpI;
            // Signed integers and Bool use CmpI and Double uses CmpD; UInt64 and every other
            // operand type break to the tree.
            if (IsInteger(t) && t != Type::UInt64) {
                a = Int(*e.a);
                b = Int(*e.b);
            } else if (t == Type::Double) {
                a = DoubleOperand(*e.a, flags, kAInt);
                b = DoubleOperand(*e.b, flags, kBInt);
                op = Code::CmpD;
            } else if (t == Type::Bool) {
                a = Bool(*e.a);
                b = Bool(*e.b);
            } else {
                break;
            }
            temps_ = mark;
            Instr in = Make(op, Result(dst), a, b);
            in.sub = static_cast<uint8_t>(cmp);
            in.flags = flags;
            Emit(in);
            return in.dst;
        }
        case Op::And:
        case Op::Or: {
            // short-circuit, as a condition
            const Label no = NewLabel(), end = NewLabel();
            // Branch frees its own temporaries, so the result cell is taken afterwards and may
            // reuse one of them.
            Branch(e, false, no);
            const int32_t r = Result(dst);
            // The result is 1 on the fall-through path and 0 at no.
            Place(IntConstant(1), r);
            Jump(end);
            Bind(no);
            Place(IntConstant(0), r);
            Bind(end);
            return r;
        }
        default: break;
    }
    return FromTree(Code::TreeBool, e, dst);
}

void Lowering::Branch(const Expr& e, bool when, Label to) {
    const int32_t mark = temps_;
    switch (e.op) {
        case Op::Const:
            // A constant condition gives an unconditional jump or no code at all.
            if ((e.ival != 0) == when) Jump(to);
            return;
        case Op::Not: Branch(*e.a, !when, to); return;
        case Op::And:
        case Op::Or: {
            // "a and b" is false as soon as a is; "a or b" true as soon as a is
            const bool decides = e.op == Op::Or;
            // When `when` is the value that decides, each operand can jump to `to` on its own.
            // Otherwise, for example with "a and b" and when true, a false a jumps to skip and
            // only b's test can reach `to`.
            if (when == decides) {
                Branch(*e.a, when, to);
                Branch(*e.b, when, to);
            } else {
                const Label skip = NewLabel();
                Branch(*e.a, decides, skip);
                Branch(*e.b, when, to);
                Bind(skip);
            }
            return;
        }
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Gt:
        case Op::Le:
        case Op::Ge:
            // Signed integer and Double comparisons become one compare-and-jump, with kWhenTrue
            // holding `when`; other types are evaluated as a Bool and then tested.
            if ((IsInteger(e.opType) && e.opType != Type::UInt64) || e.opType == Type::Double) {
                const bool real = e.opType == Type::Double;
                uint8_t flags = when ? kWhenTrue : 0;
                const int32_t a = real ? DoubleOperand(*e.a, flags, kAInt) : Int(*e.a);
                const int32_t b = real ? DoubleOperand(*e.b, flags, kBInt) : Int(*e.b);
                temps_ = mark;
                Instr in = Make(real ? Code::JumpCmpD : Code::JumpCmpI, 0, a, b);
                in.sub = static_cast<uint8_t>(e.op);
                in.flags = flags;
                EmitJump(in, to);
                return;
            }
            break;
        default: break;
    }
    const int32_t c = Bool(e);
    temps_ = mark;
    EmitJump(Make(when ? Code::JumpIfNonZero : Code::JumpIfZero, 0, c), to);
}

// ---------------------------------------------------------------------------

// A jump to the end stops right there: it charges its own statements and then
// those of the end, as the jump and the end would have.
void Lowering::ThreadJumpsToHalt() {
    // Runs after patching, so target is already an instruction index.
    for (Instr& in : code_.instrs) {
        if (in.op != Code::Jump) continue;
        const Instr& end = code_.instrs[static_cast<size_t>(in.target)];
        // The threading is skipped when the combined step count would not fit in the uint8_t steps
        // field.
        if (end.op != Code::Halt || in.steps + end.steps > 0xFF) continue;
        if (end.steps > 0) {
            // The jump's steps and the Halt's steps are not adjacent in stepStmts, so both runs
            // are copied to its end as one contiguous range.
            const auto first = static_cast<uint32_t>(code_.stepStmts.size());
            for (uint32_t k = 0; k < in.steps; ++k) code_.stepStmts.push_back(code_.stepStmts[in.firstStep + k]);
            for (uint32_t k = 0; k < end.steps; ++k) code_.stepStmts.push_back(code_.stepStmts[end.firstStep + k]);
            in.firstStep = first;
            in.steps = static_cast<uint8_t>(in.steps + end.steps);
        }
        // With no steps on the Halt, the jump keeps its own range and only changes its opcode.
        in.op = Code::Halt;
    }
}

void Lowering::Run() {
    // Any earlier lowering of this routine is discarded.
    code_ = CodeBlock{};
    // Scalar cells occupy the first layout.scalars entries of the image, zero unless cellInits
    // gives a value.
    code_.image.assign(static_cast<size_t>(r_.layout.scalars), Cell{0});
    for (const auto& [slot, value] : r_.cellInits) code_.image[static_cast<size_t>(slot)] = value;
    // exit_ is made first so that Exit statements can jump to it while the body is lowered.
    exit_ = NewLabel();
    if (r_.body) Statement(*r_.body);
    // This Halt charges any statements still pending at the end of the body.
    Emit(Make(Code::Halt));
    Bind(exit_);  // Exit must not pay for the statements at the end
    Emit(Make(Code::Halt));

    // Patching comes before ThreadJumpsToHalt, which needs real targets.
    for (const auto& [at, label] : patches_) code_.instrs[at].target = labels_[static_cast<size_t>(label)];
    ThreadJumpsToHalt();
    for (auto& table : code_.caseTargets)
        for (int32_t& t : table) t = labels_[static_cast<size_t>(t)];
    // Example: with 10 scalars and 3 constants, tempStart is 13, so the cell kTempBase + 2 becomes
    // 15.
    const auto tempStart = static_cast<int32_t>(code_.image.size());
    for (Instr& in : code_.instrs)
        for (int32_t* cell : {&in.dst, &in.a, &in.b})
            if (*cell >= kTempBase) *cell = *cell - kTempBase + tempStart;
    // The cell count covers the image plus the peak number of temporaries alive at once.
    code_.cells = code_.image.size() + static_cast<size_t>(maxTemps_);
}

}  // namespace

// The main routine and each routine are lowered independently, each with fresh labels, constants
// and temporaries.
void Lower(Program& program) {
    Lowering(program.main).Run();
    for (auto& r : program.routines) Lowering(*r).Run();
}

}  // namespace silotherm::procedure
