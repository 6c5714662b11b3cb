// The temperature calculation procedure: the operator's text, wrapped into a
// function main, compiled once per distinct text and run for every reading
// with the inputs Ri and U1..U4.
//
//   TProcedure p(text);                  // cached by text; throws EPSCompileError / EPSLoadError
//   double r = p.Evaluate(u1, u2, u3, u4);  // throws EPSRunError
//
// or, one evaluator per reading:
//
//   TPSExpress e(u1, u2, u3, u4);
//   e.Compile(text);
//   double r = e.RunAsDouble();
//
// The compiled form is immutable and shared; every run gets its own fresh
// variables, so any number of threads may evaluate at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/errors.h"
#include "procedure/value.h"

namespace silotherm {

// "Ошибка в выражении: (" + compiler message + ")".
class EPSCompileError : public Exception {
public:
    EPSCompileError(const std::string& message, int line, int col, std::string detail)
        : Exception(message), line_(line), col_(col), detail_(std::move(detail)) {}
    int Line() const { return line_; }  // in the operator's text
    int Col() const { return col_; }
    const std::string& Detail() const { return detail_; }  // what was expected

private:
    int line_, col_;
    std::string detail_;
};

// "Скрипт не загружен.": the procedure calls a function that has no implementation.
class EPSLoadError : public Exception {
public:
    using Exception::Exception;
};

// A run that failed: "Скрипт не выполнен. (" + reason + ")".
class EPSRunError : public Exception {
public:
    EPSRunError(const std::string& message, int line, int col, std::string reason, bool stepBudget)
        : Exception(message), line_(line), col_(col), reason_(std::move(reason)),
          stepBudget_(stepBudget) {}
    int Line() const { return line_; }  // 0 when the result, not a statement, failed
    int Col() const { return col_; }
    // The runtime's own text, e.g. "Division by zero".
    const std::string& Reason() const { return reason_; }
    bool StepBudgetExceeded() const { return stepBudget_; }

private:
    int line_, col_;
    std::string reason_;
    bool stepBudget_;
};

inline constexpr int32_t kMeasuringResistor = 51;  // Ri
// Statements and loop passes one run may take (a few tenths of a second).
inline constexpr uint64_t kDefaultStepBudget = 10'000'000;

// The procedure used when the settings hold none (CR LF line breaks).
const std::string& DefaultProcedure();

namespace procedure {
struct CompiledProcedure;
}

// A compiled procedure. Copies share the compiled form.
class TProcedure {
public:
    // Takes the compiled form of the same text from the cache, or compiles it.
    explicit TProcedure(const std::string& text);

    // Thread-safe.
    procedure::Value Run(const int32_t (&u)[4], int32_t ri = kMeasuringResistor,
                         uint64_t stepBudget = kDefaultStepBudget) const;
    // Runs and converts the result: an integer, a real, or a text that reads
    // as a number; anything else (unassigned, boolean, other text) fails.
    double Evaluate(int32_t u1, int32_t u2, int32_t u3, int32_t u4, int32_t ri = kMeasuringResistor,
                    uint64_t stepBudget = kDefaultStepBudget) const;

    static double ResultToDouble(const procedure::Value& v);

private:
    std::shared_ptr<const procedure::CompiledProcedure> code_;
};

class TPSExpress {
public:
    TPSExpress(int32_t u1, int32_t u2, int32_t u3, int32_t u4);

    // Wraps and compiles the text, or takes the compiled form of the same text
    // from the cache.
    void Compile(const std::string& text);

    // Runs main. Throws EPSRunError, also when nothing was compiled.
    procedure::Value Run(uint64_t stepBudget = kDefaultStepBudget) const;
    // Runs main and converts the result as TProcedure::Evaluate does.
    double RunAsDouble(uint64_t stepBudget = kDefaultStepBudget) const;

    // Compile + RunAsDouble for one reading.
    static double Evaluate(const std::string& text, int32_t u1, int32_t u2, int32_t u3, int32_t u4);

private:
    int32_t u_[4];
    std::shared_ptr<const procedure::CompiledProcedure> code_;
};

// Compiles without the cache (for the fuzzer and tests of the compiler).
std::shared_ptr<const procedure::CompiledProcedure> CompileProcedureUncached(const std::string& text);

}  // namespace silotherm
