// Run-time operations shared by the evaluator and the constant folder: checked
// real arithmetic, the conversions of Variant and the library functions, with
// the results and error texts of Free Pascal on x86-64.
#pragma once

#include <cstdint>
#include <string>

#include "procedure/ast.h"
#include "procedure/format.h"
#include "procedure/value.h"

namespace silotherm::procedure {

// A run-time failure without position; the evaluator adds it.
struct PascalError {
    std::string message;
};

inline constexpr const char* kErrIntDivByZero = "Division by zero";
inline constexpr const char* kErrRealDivByZero = "Floating point division by zero";
inline constexpr const char* kErrInvalidOp = "Invalid floating point operation";
inline constexpr const char* kErrOverflow = "Floating point overflow";
inline constexpr const char* kErrVariantCast = "Invalid variant type cast";
inline constexpr const char* kErrOutOfMemory = "Out of memory";
inline constexpr const char* kErrDateEncode = "Invalid argument to date encode";
inline constexpr const char* kErrRangeCheck = "Range check error";

// Longest string a procedure may build: a doubling loop must fail, not take
// the memory of the whole process.
inline constexpr size_t kMaxStringLength = size_t{1} << 20;
std::string Concat(const std::string& a, const std::string& b);

// A real result must be finite: infinity is an overflow, NaN an invalid
// operation (every operand is finite, since every result is checked).
double CheckReal(double r);
double RealDivide(double a, double b);
int64_t IntDivide(int64_t a, int64_t b);
int64_t IntModulo(int64_t a, int64_t b);

// The integer operations of the language, with the result in `type`: shifts
// work at 32 bits unless it has 64, div and mod of a QWord without a sign.
int64_t IntBinary(Op op, int64_t a, int64_t b, Type type);
// One comparison for every ordered type: integers, reals, booleans as 0/1.
template <class F>
inline bool RealCompare(Op op, F a, F b) {
    switch (op) {
        case Op::Eq: return a == b;
        case Op::Ne: return a != b;
        case Op::Lt: return a < b;
        case Op::Gt: return a > b;
        case Op::Le: return a <= b;
        default: return a >= b;
    }
}
inline bool IntCompare(Op op, int64_t a, int64_t b) { return RealCompare<int64_t>(op, a, b); }
bool StrCompare(Op op, const std::string& a, const std::string& b);

// Out of the Int64 range: an invalid operation.
int64_t PascalTrunc(long double x);
int64_t PascalRound(long double x);  // halves to even

int32_t StrToIntPascal(const std::string& s);
// A number in C syntax (decimal point), read the same whatever regional
// settings the C library was switched to (a GUI toolkit switches it to the
// workstation's, which may have a decimal comma).
long double ReadDecimal(const char* text);
// With `pointToo` a decimal point is read as well as the separator: a
// procedure written on a workstation with other settings reads '1.5' too.
long double StrToFloatPascal(const std::string& s, char decimalSeparator, bool pointToo = false);
double PowerPascal(double base, double exponent);
// The library's math functions, computed in extended precision as the
// original library does and rounded to double.
double MathFunction(Builtin fn, double x);

// Variant conversions.
int64_t VarToInt(const Value& v);
double VarToReal(const Value& v);
bool VarToBool(const Value& v);
std::string VarToStr(const Value& v);  // also Str()
Value VarUnary(Op op, const Value& v);
Value VarBinary(Op op, const Value& a, const Value& b);
bool VarCompare(Op op, const Value& a, const Value& b);

// The decimal separator of the operator's regional settings (Str, FloatToStr,
// StrToFloat).
char ProcedureDecimalSeparator();

}  // namespace silotherm::procedure
