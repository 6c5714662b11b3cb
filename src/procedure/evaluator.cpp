/*
 * Runs a compiled procedure. The constructor lays out main's frame from its code image, and Run
 * writes the inputs into fixed cells and executes main's flat instructions through a threaded
 * dispatch loop. Instructions the flat code cannot do hand their expression or statement to tree
 * evaluators such as EvalInt, EvalStr and Store. Those may call the procedure's own routines
 * through Call, which takes an activation from per-thread pools, fills its arguments, points the
 * evaluator's frame pointers at it and restores them afterwards. A step budget and a text-byte
 * budget limit the work, while call depth, stack bytes and activation slots bound recursion.
 */
#include "procedure/evaluator.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>

#include "procedure/runtime.h"

namespace silotherm::procedure {

namespace {

const char* const kErrRecursion = "слишком глубокая рекурсия";

// A statement over a long text costs as much as many short statements: each
// step of the budget pays for this many bytes of text produced.
constexpr uint64_t kTextBytesPerStep = 64;

}  // namespace

// The text budget is the step budget times kTextBytesPerStep, saturating at UINT64_MAX instead of
// wrapping; for example, a budget of 1000 steps allows 64000 bytes of text.
Evaluator::Evaluator(const Program& program, uint64_t stepBudget)
    : program_(program), stepsLeft_(stepBudget),
      textLeft_(stepBudget > UINT64_MAX / kTextBytesPerStep ? UINT64_MAX : stepBudget * kTextBytesPerStep) {
    const Routine& main = program.main;
    const FrameLayout& l = main.layout;
    const std::vector<Cell>& image = main.code.image;
    // A heap is made only when main's cells do not fit the inline array, when main has strings, or
    // when it has more than one variant; otherwise the whole frame lives inside the evaluator.
    const bool smallCells = main.code.cells <= inlineCells_.size();
    if (!smallCells || l.strings > 0 || l.variants > 1) heap_ = std::make_unique<Heap>();
    if (smallCells) {
        cells_ = inlineCells_.data();
    } else {
        heap_->cells.resize(main.code.cells);
        cells_ = heap_->cells.data();
    }
    if (!image.empty()) std::memcpy(cells_, image.data(), image.size() * sizeof(Cell));
    if (l.strings > 0) {
        heap_->strings.resize(static_cast<size_t>(l.strings));
        strings_ = heap_->strings.data();
        // String variables with a declared initial value overwrite the empty strings resize made.
        for (const auto& [slot, v] : main.stringInits) strings_[slot] = v;
    }
    // With zero or one variant slot, the single inline result value serves as the variant area.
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

// Tries to evaluate a constant expression at once. It uses a separate evaluator over an empty
// program with a budget of 1000 steps. Any runtime error, running out of steps included, means the
// expression cannot be folded and gives false. Real-typed results go to `real` and others go to
// `out`.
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

// The inputs go into their fixed cells before main's code runs. The returned reference points into
// this evaluator's variant slots.
const Value& Evaluator::Run(const Inputs& inputs) {
    cells_[kSlotRi].i = inputs.ri;
    for (int k = 0; k < 4; ++k) cells_[kSlotU1 + k].i = inputs.u[k];
    return *Execute(program_.main.code);
}

// ---------------------------------------------------------------------------
// Calls of the procedure's own routines

Cell& Evaluator::Call::ResultCell() { return act_->cells[static_cast<size_t>(r_.resultSlot)]; }
std::string& Evaluator::Call::ResultString() { return act_->strings[static_cast<size_t>(r_.resultSlot)]; }
Value& Evaluator::Call::ResultVariant() { return act_->variants[static_cast<size_t>(r_.resultSlot)]; }

// Undoes the counts Enter took. Clearing act_ makes a second call do nothing.
void Evaluator::Call::Release() {
    if (!act_) return;
    --ev_.calls_->active[index_];
    --ev_.calls_->depth;
    act_ = nullptr;
}

// Enter and Arguments run while the evaluator is still on the caller's frame, so argument
// expressions are resolved there. Only then does Switch move to the new activation. If anything
// throws, the counts are released before the error goes on. Because Switch is made after
// Arguments, a failure in Enter or Arguments has no frame to restore.
Evaluator::Call::Call(Evaluator& ev, const Expr& call)
    : ev_(ev), r_(*ev.program_.routines[static_cast<size_t>(call.routine)]), index_(static_cast<size_t>(call.routine)) {
    // the caller's frame again when the routine is over, however it ends
    struct Switch {
        Evaluator& ev;
        const Frame* self;
        // Remembers the frame that was current when it was made; its destructor puts that frame
        // back, on return and on throw alike.
        explicit Switch(Evaluator& e) : ev(e), self(e.self_) {}
        void To(const Frame& f) {
            ev.self_ = &f;
            ev.cells_ = f.cells;
            ev.strings_ = f.strings;
            ev.variants_ = f.variants;
        }
        ~Switch() { To(*self); }
    };
    try {
        Enter(call);
        Arguments(call);
        act_->frame.parent = &ev_.FrameAt(call.up);
        Switch back(ev_);
        back.To(act_->frame);
        ev_.Execute(r_.code);
    } catch (...) {
        Release();
        throw;
    }
}

// The activations outlive the run: each thread keeps those of its last runs,
// so that a poll, which runs the same procedure for every reading, allocates
// them once. A run that finds the thread's set taken (a run inside a run)
// makes its own.
void Evaluator::EnterCalls() {
    // One set of activations is kept per thread. The busy flag marks it as in use by a run, so a
    // nested run gets a set owned by its own heap, which is freed with that evaluator.
    thread_local std::unique_ptr<Calls> kept;
    Calls* c;
    if (!kept) kept = std::make_unique<Calls>();
    if (!kept->busy) {
        c = kept.get();
    } else {
        if (!heap_) heap_ = std::make_unique<Heap>();
        heap_->calls = std::make_unique<Calls>();
        c = heap_->calls.get();
    }
    c->busy = true;
    const size_t routines = program_.routines.size();
    // The pools only grow here, so activations from earlier runs stay for reuse, while the
    // per-routine counts and the depth start from zero.
    if (c->activations.size() < routines) c->activations.resize(routines);
    c->active.assign(routines, 0);
    c->depth = 0;
    calls_ = c;
    // the first call comes from main's code
    main_ = Frame{cells_, strings_, variants_, nullptr};
    self_ = &main_;
}

// Activations beyond what a usual procedure needs are not kept.
void Evaluator::LeaveCalls() {
    calls_->busy = false;
    // The slot total covers every kept activation, so one large run does not leave all its memory
    // held by the thread.
    if (calls_->slots > kKeptActivationSlots) {
        calls_->activations.clear();
        calls_->slots = 0;
    }
}

void Evaluator::Call::Enter(const Expr& call) {
    // The address of this call's frame measures how much native stack the routine calls have
    // taken. The difference from stackTop_ grows as the stack deepens.
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!ev_.calls_) {
        ev_.EnterCalls();
        // the stack the calls take is counted from the first: what main's
        // code took before is bounded by the nesting of its expressions
        ev_.stackTop_ = here;
    }
    Calls& calls = *ev_.calls_;
    if (calls.depth >= kMaxCallDepth)
        Fail(call, std::string(kErrRecursion) + ": больше " + std::to_string(kMaxCallDepth) + " вложенных вызовов");
    if (ev_.stackTop_ - here > static_cast<std::ptrdiff_t>(kMaxStackBytes)) Fail(call, kErrRecursion);
    // Each routine has a pool, and the number of its active calls is the index of the next free
    // activation. A recursive call therefore takes the next entry and never one still in use.
    auto& pool = calls.activations[index_];
    const uint32_t n = calls.active[index_];
    if (n == pool.size()) pool.push_back(std::make_unique<Activation>());
    Activation& a = *pool[n];
    // an activation kept from another procedure's run takes this routine's sizes
    const FrameLayout& l = r_.layout;
    const auto strings = static_cast<size_t>(l.strings), variants = static_cast<size_t>(l.variants);
    // Resizing is charged against the slot total across all activations before it happens. For
    // example, reusing an activation of 10 cells and 2 strings for a routine with 20 cells, 1
    // string and 1 variant adds 10 slots.
    if (a.cells.size() != r_.code.cells || a.strings.size() != strings || a.variants.size() != variants) {
        const size_t before = a.cells.size() + a.strings.size() + a.variants.size();
        const size_t after = r_.code.cells + strings + variants;
        if (calls.slots - before + after > kMaxActivationSlots) Fail(call, kErrRecursion);
        calls.slots = calls.slots - before + after;
        a.cells.resize(r_.code.cells);
        a.strings.resize(strings);
        a.variants.resize(variants);
        a.frame = Frame{a.cells.data(), a.strings.data(), a.variants.data(), nullptr};
    }
    // act_ is set together with the counts, so the Release in the constructor's catch undoes them
    // exactly when they were taken. That includes when ChargeSlots below fails.
    act_ = &a;
    ++calls.active[index_];
    ++calls.depth;
    ev_.ChargeSlots(call, r_.code.image.size() + strings + variants);
    // fresh variables, typed constants at their values
    const std::vector<Cell>& image = r_.code.image;
    // A reused activation is reset: cells go back to the image, strings are cleared, and variants
    // become empty values.
    if (!image.empty()) std::memcpy(a.cells.data(), image.data(), image.size() * sizeof(Cell));
    for (std::string& s : a.strings) s.clear();
    for (Value& v : a.variants) v = Value{};
    for (const auto& [slot, v] : r_.stringInits) a.strings[static_cast<size_t>(slot)] = v;
}

// Parameters and arguments are matched by position. The argument count is taken to equal the
// parameter count.
void Evaluator::Call::Arguments(const Expr& call) {
    for (size_t k = 0; k < r_.params.size(); ++k) {
        const Param& p = r_.params[k];
        const Expr& a = *call.args[k];
        const auto slot = static_cast<size_t>(p.slot);
        // A by-reference parameter stores the address of the caller's place in its cell.
        if (p.ref) {
            act_->cells[slot].p = ev_.Locate(a);
            continue;
        }
        // An array parameter gets its own copy of every element, starting at the parameter's slot.
        // Each element costs a slot and each string its bytes.
        if (p.array) {
            // a copy of the whole array
            const void* src = ev_.Locate(a);
            const auto n = static_cast<size_t>(p.array->count);
            ev_.ChargeSlots(a, n);
            switch (StorageOf(p.array->elem)) {
                case Storage::Cell: std::memcpy(&act_->cells[slot], src, n * sizeof(Cell)); break;
                case Storage::String: {
                    const auto* s = static_cast<const std::string*>(src);
                    for (size_t i = 0; i < n; ++i) {
                        ev_.ChargeText(a, s[i].size());
                        act_->strings[slot + i] = s[i];
                    }
                    break;
                }
                case Storage::Variant: {
                    const auto* v = static_cast<const Value*>(src);
                    for (size_t i = 0; i < n; ++i) act_->variants[slot + i] = v[i];
                    break;
                }
            }
            continue;
        }
        // A scalar argument is converted to the parameter's type as an assignment would convert
        // it.
        switch (StorageOf(p.type)) {
            case Storage::Cell: act_->cells[slot] = ev_.ScalarOf(a, p.type); break;
            case Storage::String: act_->strings[slot] = ev_.EvalStr(a); break;
            case Storage::Variant: act_->variants[slot] = ev_.EvalVar(a); break;
        }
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
    // Every field is reset, so a variant that held a string or another kind keeps nothing of it.
    // clear() empties the string.
    v.kind = kind;
    v.is32 = is32;
    v.u64 = false;
    v.i = i;
    v.d = d;
    v.s.clear();
}

[[gnu::always_inline]] inline double OperandA(const Instr& in, const Cell* c) {
    // The kAInt flag lets a real operation read an integer operand, which is converted on read.
    return (in.flags & kAInt) ? static_cast<double>(c[in.a].i) : c[in.a].d;
}

[[gnu::always_inline]] inline double OperandB(const Instr& in, const Cell* c) {
    return (in.flags & kBInt) ? static_cast<double>(c[in.b].i) : c[in.b].d;
}

[[gnu::always_inline]] inline int64_t Wrapped(const Instr& in, uint64_t r) {
    // Callers do their arithmetic in uint64_t, which wraps without undefined behaviour. This then
    // reinterprets the result and narrows it to 32 bits when kWrap32 is set.
    const auto v = static_cast<int64_t>(r);
    return (in.flags & kWrap32) ? WrapInt32(v) : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Statements the flat code hands to the tree

// The instruction that ran out carries the statements that begin there; the
// one that found the budget empty is the one reported.
void Evaluator::OutOfSteps(const CodeBlock& code, const Instr& at, uint64_t stepsLeft) const {
    // An instruction may pay for several statements, starting at firstStep. With k steps left, the
    // statement at offset k is the first that was not paid for. For example, firstStep 10 with 1
    // step left reports statement 11.
    const Stmt& s = *code.stepStmts[at.firstStep + stepsLeft];
    throw RuntimeError{s.line, s.col, kErrOutOfSteps, true};
}

void Evaluator::RealFailed(const Expr& e, double r) {
    // NaN means an invalid operation, and an infinity means overflow.
    Fail(e, std::isnan(r) ? kErrInvalidOp : kErrOverflow);
}

double Evaluator::CallMath(const Instr& in, double x) {
    try {
        // The math library's own error is reported at the position of the instruction's
        // expression.
        return MathFunction(static_cast<Builtin>(in.sub), x);
    } catch (const PascalError& pe) {
        Fail(*in.expr, pe.message);
    }
}

// Index of the arm whose labels hold the selector; the else part after them.
int64_t Evaluator::SelectArm(const Instr& in, int64_t v) const {
    const std::vector<CaseArm>& arms = in.stmt->arms;
    // Labels are inclusive ranges, tried arm by arm in order. Returning arms.size() selects the
    // else target. For example, with arms [1..3] and [5..5], the value 4 gives 2, the else.
    for (size_t k = 0; k < arms.size(); ++k)
        for (const CaseLabel& l : arms[k].labels)
            if (v >= l.lo && v <= l.hi) return static_cast<int64_t>(k);
    return static_cast<int64_t>(arms.size());
}

int64_t Evaluator::SelectArmStr(const Instr& in) {
    const std::vector<CaseArm>& arms = in.stmt->arms;
    // The selector goes through the tree and may call routines, which is why Execute saves its
    // steps around this. Strings compare by std::string ordering.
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
            // A statement with a target needs its place located; without one, the variable is a
            // slot of the current frame.
            if (s.target) {
                Store(*s.target, *s.e);
                break;
            }
            switch (StorageOf(s.type)) {
                case Storage::String: strings_[s.slot] = EvalStr(*s.e); break;
                case Storage::Variant: variants_[s.slot] = EvalVar(*s.e); break;
                case Storage::Cell: cells_[s.slot] = ScalarOf(*s.e, s.type); break;
            }
            break;
        case Code::TreeEval:
            // A routine call used as a statement runs through Call and its result is dropped. A
            // Void builtin is a procedure, and any other expression is evaluated only for its
            // effects.
            if (s.e->op == Op::CallUser) {
                Call call(*this, *s.e);
            } else if (s.e->type == Type::Void) {
                CallProcedure(*s.e);
            } else {
                EvalAsVariant(*s.e);
            }
            break;
        case Code::TreeInc: IncPlace(s); break;
        default: break;
    }
}

// A place other than a variable of the running routine takes a value.
void Evaluator::Store(const Expr& place, const Expr& value) {
    switch (place.op) {
        case Op::ArrayRef: {
            // a whole array of the same type: element by element, so that an
            // array assigned to itself stays as it is
            void* dst = Locate(place);
            // memmove copes with overlapping cells. The string and variant copies are skipped when
            // source and destination are the same array.
            const void* src = Locate(value);
            const auto n = static_cast<size_t>(place.array->count);
            ChargeSlots(value, n);
            switch (StorageOf(place.array->elem)) {
                case Storage::Cell: std::memmove(dst, src, n * sizeof(Cell)); break;
                case Storage::String: {
                    auto* d = static_cast<std::string*>(dst);
                    const auto* s = static_cast<const std::string*>(src);
                    if (d != s) {
                        for (size_t i = 0; i < n; ++i) {
                            ChargeText(value, s[i].size());
                            d[i] = s[i];
                        }
                    }
                    break;
                }
                case Storage::Variant: {
                    auto* d = static_cast<Value*>(dst);
                    const auto* s = static_cast<const Value*>(src);
                    if (d != s)
                        for (size_t i = 0; i < n; ++i) d[i] = s[i];
                    break;
                }
            }
            return;
        }
        case Op::CharAt: {
            // The value is evaluated before the string is located, so the pointer is taken after
            // any routine call inside the value has run. Indexes are 1-based.
            const int64_t c = EvalInt(value);
            auto* s = static_cast<std::string*>(Locate(*place.a));
            const int64_t i = EvalInt(*place.b);
            if (i < 1 || i > static_cast<int64_t>(s->size())) Fail(place, kErrRangeCheck);
            (*s)[static_cast<size_t>(i - 1)] = static_cast<char>(c);
            return;
        }
        default: break;
    }
    switch (StorageOf(place.type)) {
        case Storage::String: {
            // As with CharAt, the value is computed before the place is located.
            std::string v = EvalStr(value);
            *static_cast<std::string*>(Locate(place)) = std::move(v);
            return;
        }
        case Storage::Variant: {
            Value v = EvalVar(value);
            *static_cast<Value*>(Locate(place)) = std::move(v);
            return;
        }
        case Storage::Cell: {
            const Cell v = ScalarOf(value, place.type);
            *static_cast<Cell*>(Locate(place)) = v;
            return;
        }
    }
}

// The value of a scalar expression as a variable of type `t` holds it.
Cell Evaluator::ScalarOf(const Expr& e, Type t) {
    Cell c;
    switch (t) {
        case Type::Bool: c.i = EvalBool(e) ? 1 : 0; break;
        case Type::Double: c.d = EvalDouble(e); break;
        // Single values are rounded through float and stored as double.
        case Type::Single: c.d = static_cast<double>(static_cast<float>(EvalReal(e))); break;
        // Integer kinds are wrapped to the width of `t`.
        default: c.i = WrapTo(t, EvalInt(e)); break;
    }
    return c;
}

void Evaluator::IncPlace(const Stmt& s) {
    const int64_t delta = EvalInt(*s.e);
    auto* c = static_cast<Cell*>(Locate(*s.target));
    // The addition is done unsigned so overflow wraps without undefined behaviour, then the result
    // is narrowed to the variable's type.
    c->i = WrapTo(s.type, static_cast<int64_t>(static_cast<uint64_t>(c->i) + static_cast<uint64_t>(delta)));
}

// Delete and Insert change a text in place.
void Evaluator::CallProcedure(const Expr& e) {
    const auto& a = e.args;
    if (e.fn == Builtin::Delete) {
        auto* s = static_cast<std::string*>(Locate(*a[0]));
        const int64_t index = EvalInt(*a[1]);
        const int64_t count = EvalInt(*a[2]);
        const auto size = static_cast<int64_t>(s->size());
        // An index outside the text or a count of zero or less changes nothing. The count is cut
        // to what remains: deleting 10 from index 3 of "abcdef" erases 4 and leaves "ab".
        if (index < 1 || index > size || count <= 0) return;
        ChargeText(e, s->size());
        s->erase(static_cast<size_t>(index - 1), static_cast<size_t>(std::min(count, size - index + 1)));
        return;
    }
    if (e.fn == Builtin::Insert) {
        // The source is copied before the target is located, so inserting a text into itself reads
        // the old contents.
        const std::string source = EvalStr(*a[0]);
        auto* s = static_cast<std::string*>(Locate(*a[1]));
        int64_t index = EvalInt(*a[2]);
        if (source.empty()) return;
        if (s->size() + source.size() > kMaxStringLength) Fail(e, kErrOutOfMemory);
        const auto size = static_cast<int64_t>(s->size());
        // The index is clamped, so 0 inserts at the front and anything past the end appends.
        index = std::clamp<int64_t>(index, 1, size + 1);
        ChargeText(e, s->size() + source.size());
        s->insert(static_cast<size_t>(index - 1), source);
    }
}

// ---------------------------------------------------------------------------
// The flat code

// Threaded dispatch: every handler ends in its own jump to the next one,
// which the processor predicts far better than one shared switch. The steps
// left live in a local while the code runs, and in stepsLeft_ while it calls
// out to the tree (which may run a routine's code).
const Value* Evaluator::Execute(const CodeBlock& block) {
    // The table is indexed by Code values, so its order must follow SILOTHERM_PROCEDURE_CODES
    // exactly as the enumeration does.
    static constexpr const void* kHandlers[] = {
#define SILOTHERM_PROCEDURE_HANDLER(name) &&L_##name,
        SILOTHERM_PROCEDURE_CODES(SILOTHERM_PROCEDURE_HANDLER)
#undef SILOTHERM_PROCEDURE_HANDLER
    };
    // The cell pointer is read once. A tree call that switches to a routine's frame restores
    // cells_ before it returns, so the cached pointer stays the current frame.
    Cell* const c = cells_;
    const Instr* const code = block.instrs.data();
    const Instr* in = code;
    uint64_t steps = stepsLeft_;

// Each instruction pays its steps before its handler runs. If too few are left, the instruction is
// reported without running.
#define DISPATCH()                                 \
    do {                                           \
        if (steps < in->steps) [[unlikely]]        \
            OutOfSteps(block, *in, steps);         \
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
    // The local step count is written back so that the caller, or an outer Execute, continues with
    // what is left.
    stepsLeft_ = steps;
    return variants_ + kSlotResult;
L_Jump:
    JUMP();
L_JumpIfZero:
    if (c[in->a].i == 0) JUMP();
    NEXT();
L_JumpIfNonZero:
    if (c[in->a].i != 0) JUMP();
    NEXT();
L_JumpCmpI:
    // The jump is taken when the comparison equals the kWhenTrue flag, so one instruction serves
    // both jumping when true and jumping when false.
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
L_Narrow:
    c[in->dst].i = WrapTo(static_cast<Type>(in->sub), c[in->a].i);
    NEXT();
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
    // INT64_MIN divided by -1 has no int64 result, so it fails with the same error as a zero
    // divisor.
    if (b == 0 || (b == -1 && a == std::numeric_limits<int64_t>::min())) [[unlikely]]
        Fail(*in->expr, kErrIntDivByZero);
    c[in->dst].i = Wrapped(*in, static_cast<uint64_t>(in->op == Code::DivI ? a / b : a % b));
    NEXT();
}
L_BitI:
    c[in->dst].i = Wrapped(*in, static_cast<uint64_t>(IntBinary(static_cast<Op>(in->sub), c[in->a].i, c[in->b].i,
                                                               (in->flags & kIs32) ? Type::Int32 : Type::Int64)));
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
        // 0/0 is an invalid operation and any other x/0 is division by zero. A non-finite quotient
        // with a nonzero divisor comes from overflow or a NaN operand.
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
    // The tree may run routine code that spends steps, so the count goes to stepsLeft_ before the
    // call and is read back after.
    stepsLeft_ = steps;
    const int64_t v = EvalInt(*in->expr);
    steps = stepsLeft_;
    c[in->dst].i = (in->flags & kWrap32) ? WrapInt32(v) : v;
    NEXT();
}
L_TreeDouble:
    stepsLeft_ = steps;
    c[in->dst].d = EvalDouble(*in->expr);
    steps = stepsLeft_;
    NEXT();
L_TreeBool:
    stepsLeft_ = steps;
    c[in->dst].i = EvalBool(*in->expr) ? 1 : 0;
    steps = stepsLeft_;
    NEXT();
L_TreeAssign:
L_TreeEval:
L_TreeInc:
    stepsLeft_ = steps;
    TreeStatement(*in);
    steps = stepsLeft_;
    NEXT();
L_ForInit: {
    // The bounds are read once, into dst and dst+1. An empty range jumps past the loop; for
    // example, counting up from 5 to 3 never runs the body.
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
    // The counter is compared with the stored limit before it steps, so a loop ending at the
    // type's extreme value stops there without stepping past it. The count is kept in its own cell
    // and copied to the variable at in->a each round.
    if (v == c[in->dst + 1].i) NEXT();
    const int64_t next = in->stmt->kind == StmtKind::ForTo ? v + 1 : v - 1;
    c[in->dst].i = next;
    c[in->a].i = next;
    JUMP();
}
L_CaseI:
L_CaseStr: {
    stepsLeft_ = steps;
    // Case arms are chosen through the tree, so the steps are synchronised as for the other tree
    // calls.
    const int64_t arm = in->op == Code::CaseI ? SelectArm(*in, c[in->a].i) : SelectArmStr(*in);
    steps = stepsLeft_;
    in = code + block.caseTargets[static_cast<size_t>(in->b)][static_cast<size_t>(arm)];
    DISPATCH();
}
#undef STORE_INT
#undef STORE_DOUBLE
#undef JUMP
#undef NEXT
#undef DISPATCH
}

}  // namespace silotherm::procedure
