#include "procedure/psexpress.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "procedure/evaluator.h"
#include "procedure/lower.h"
#include "procedure/parser.h"
#include "procedure/runtime.h"
#include "procedure/wrap.h"

namespace silotherm {

namespace procedure {

// A compiled text, or the error it gave: a text that does not compile fails
// the same way on every reading without being compiled again.
struct CompiledProcedure {
    Program program;
    std::string error;  // empty when compiled
    bool loadError = false;
    int line = 0, col = 0;
    std::string detail;
};

}  // namespace procedure

namespace {

using procedure::CompiledProcedure;

const char* const kNotLoaded = "Скрипт не загружен.";

std::shared_ptr<const CompiledProcedure> Build(const std::string& text) {
    auto c = std::make_shared<CompiledProcedure>();
    const procedure::WrappedText wrapped = procedure::Wrap(text);
    try {
        c->program = procedure::Parse(wrapped);
        procedure::Lower(c->program);
        if (c->program.callsGetValue) {
            c->error = kNotLoaded;
            c->loadError = true;
        }
    } catch (const procedure::SyntaxError& e) {
        c->line = e.line;
        c->col = e.col;
        c->detail = e.message;
        c->error = "Ошибка в выражении: ([Ошибка] (" + std::to_string(e.line) + ":" +
                   std::to_string(e.col) + "): " + e.message + ")";
    }
    return c;
}

void ThrowIfFailed(const CompiledProcedure& c) {
    if (c.error.empty()) return;
    if (c.loadError) throw EPSLoadError(c.error);
    throw EPSCompileError(c.error, c.line, c.col, c.detail);
}

// Operators change the text rarely; the bound only keeps a process that is
// fed many texts (tests, tools) from growing.
constexpr size_t kCacheLimit = 32;

std::shared_ptr<const CompiledProcedure> SharedCached(const std::string& text) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const CompiledProcedure>> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(text); it != cache.end()) return it->second;
    }
    auto built = Build(text);  // outside the lock: other readings go on meanwhile
    std::lock_guard lock(mutex);
    if (cache.size() >= kCacheLimit) cache.clear();
    return cache.emplace(text, std::move(built)).first->second;
}

// A poll evaluates the same text for every reading: each thread remembers the
// text it used last, and comparing with it costs less than hashing the text
// and taking the lock. The entry holds the compiled form, so the reference
// stays valid until this thread asks for another text.
const std::shared_ptr<const CompiledProcedure>& Cached(const std::string& text) {
    struct Last {
        std::string text;
        std::shared_ptr<const CompiledProcedure> code;
    };
    thread_local Last last;
    if (last.code && last.text == text) return last.code;
    auto code = SharedCached(text);
    last.text = text;
    last.code = std::move(code);
    return last.code;
}

[[noreturn]] void RunFailed(int line, int col, const std::string& reason, bool budget) {
    std::string where;
    if (line > 0) where = "[Ошибка выполнения] (" + std::to_string(line) + ":" + std::to_string(col) + "): ";
    throw EPSRunError("Скрипт не выполнен. (" + where + reason + ")", line, col, reason, budget);
}

}  // namespace

const std::string& DefaultProcedure() {
    static const std::string text =
        "// входные переменные: Ri, U1, U2, U3, U4 типа integer\r\n"
        "var Ui, Uj, I: double;\r\n"
        "begin\r\n"
        "//U1=D[0]\r\n"
        "//U2=D[2]\r\n"
        "//U3=D[4]\r\n"
        "//U4=D[6]\r\n"
        "\r\n"
        "//  2х(U3-U2)=Uк(Uкомпенсации)\r\n"
        "//  U1-U2-Uк=Uд(Uдатчика)\r\n"
        "//  U2/Rизм=Iд(Rизмерительный;Iдатчика)\r\n"
        "//  Uд/Iд=Rд(Rдатчика),=>T(температура)\r\n"
        " I:=(U1-U2)/Ri;\r\n"
        " Uj:=2*U3;\r\n"
        " Ui:=U4-Uj;\r\n"
        " if I<>0 then Result:=Ui/I else Result:=65535;\r\n"
        "end;";
    return text;
}

std::shared_ptr<const CompiledProcedure> CompileProcedureUncached(const std::string& text) {
    auto c = Build(text);
    ThrowIfFailed(*c);
    return c;
}

TProcedure::TProcedure(const std::string& text) : code_(Cached(text)) { ThrowIfFailed(*code_); }

namespace {

// Runs and hands the result to `use` while the evaluator still holds it.
template <class Use>
auto RunWith(const CompiledProcedure& code, const int32_t (&u)[4], int32_t ri, uint64_t stepBudget,
             Use use) {
    procedure::Inputs in;
    in.ri = ri;
    for (int k = 0; k < 4; ++k) in.u[k] = u[k];
    try {
        procedure::Evaluator ev(code.program, stepBudget);
        return use(ev.Run(in));
    } catch (const procedure::RuntimeError& e) {
        RunFailed(e.line, e.col, e.message, e.stepBudget);
    }
}

}  // namespace

namespace {

// The usual result, a Double, without a call.
double AsDouble(const procedure::Value& v) {
    return v.kind == procedure::Value::Kind::Double ? v.d : TProcedure::ResultToDouble(v);
}

}  // namespace

procedure::Value TProcedure::Run(const int32_t (&u)[4], int32_t ri, uint64_t stepBudget) const {
    return RunWith(*code_, u, ri, stepBudget, [](const procedure::Value& v) { return v; });
}

double TProcedure::ResultToDouble(const procedure::Value& v) {
    using K = procedure::Value::Kind;
    switch (v.kind) {
        case K::Int: return v.u64 ? static_cast<double>(static_cast<uint64_t>(v.i)) : static_cast<double>(v.i);
        case K::Double: return v.d;
        case K::String: {
            double d = 0.0;
            try {
                d = static_cast<double>(procedure::StrToFloatPascal(v.s, procedure::ProcedureDecimalSeparator()));
            } catch (const procedure::PascalError&) {
                RunFailed(0, 0, "результат процедуры не число: '" + v.s + "'", false);
            }
            if (!std::isfinite(d)) RunFailed(0, 0, procedure::kErrOverflow, false);
            return d;
        }
        case K::Bool: RunFailed(0, 0, "результат процедуры не число: логическое значение", false);
        case K::Empty: break;
    }
    RunFailed(0, 0, "процедура не присвоила результат", false);
}

double TProcedure::Evaluate(int32_t u1, int32_t u2, int32_t u3, int32_t u4, int32_t ri,
                            uint64_t stepBudget) const {
    const int32_t u[4] = {u1, u2, u3, u4};
    return RunWith(*code_, u, ri, stepBudget, AsDouble);
}

TPSExpress::TPSExpress(int32_t u1, int32_t u2, int32_t u3, int32_t u4) : u_{u1, u2, u3, u4} {}

void TPSExpress::Compile(const std::string& text) {
    code_.reset();  // a text that fails leaves nothing to run
    const std::shared_ptr<const CompiledProcedure>& code = Cached(text);
    ThrowIfFailed(*code);
    code_ = code;
}

procedure::Value TPSExpress::Run(uint64_t stepBudget) const {
    if (!code_) RunFailed(0, 0, "процедура не скомпилирована", false);
    return RunWith(*code_, u_, kMeasuringResistor, stepBudget, [](const procedure::Value& v) { return v; });
}

double TPSExpress::RunAsDouble(uint64_t stepBudget) const {
    if (!code_) RunFailed(0, 0, "процедура не скомпилирована", false);
    return RunWith(*code_, u_, kMeasuringResistor, stepBudget, AsDouble);
}

double TPSExpress::Evaluate(const std::string& text, int32_t u1, int32_t u2, int32_t u3, int32_t u4) {
    const CompiledProcedure& code = *Cached(text);
    ThrowIfFailed(code);
    const int32_t u[4] = {u1, u2, u3, u4};
    return RunWith(code, u, kMeasuringResistor, kDefaultStepBudget, AsDouble);
}

}  // namespace silotherm
