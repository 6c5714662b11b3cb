// Running compiled procedures: the step budget counts every statement, loops
// and jumps do exactly what the text says, and the right side of a boolean
// operator runs only when the left one does not decide.
#include <gtest/gtest.h>

#include <string>

#include "procedure/psexpress.h"

namespace silotherm {
namespace {

struct BudgetCase {
    const char* text;  // nullptr: the default procedure
    int u1, u2;
    uint64_t steps;    // exactly what the run needs
    int line, col;     // the statement that finds the budget empty with one step less
};

// Each statement takes a step when it begins (a block too, and a repeat loop
// once more per pass); a run with one step less fails at the statement that
// would have taken the last one.
TEST(ProcedureRun, StepBudgetCountsEveryStatementExactly) {
    const BudgetCase cases[] = {
        // block, 4 statements, the assignment under if, the empty statement before "end"
        {nullptr, 1051, 1000, 7, 17, 1},
        {nullptr, 1000, 1000, 7, 17, 1},
        {"var i: Integer;\nbegin\n  while i < 3 do\n    i := i + 1;\n  Result := i\nend;", 0, 0, 6, 5, 3},
        // entry, then a step per pass besides the body
        {"var i: Integer;\nbegin\n  repeat\n    Inc(i)\n  until i = 3;\n  Result := i\nend;", 0, 0, 9, 6, 3},
        // the empty body of each pass
        {"var i: Integer;\nbegin\n  for i := 1 to U1 do ;\n  Result := i\nend;", 4, 0, 7, 4, 3},
        {"var i: Integer;\nbegin\n  for i := 1 to U1 do ;\n  Result := i\nend;", 0, 0, 3, 4, 3},
        // statements after Exit or Break are never charged
        {"begin\n  Result := 1;\n  Exit;\n  Result := 2\nend;", 0, 0, 3, 3, 3},
        {"begin\n  Result := 1;\n  if U1 > 0 then Exit;\n  Result := 2;\nend;", 1, 0, 4, 3, 18},
        {"var i: Integer;\nbegin\n  for i := 1 to 9 do\n    if i = U1 then Break;\n  Result := i\nend;", 2, 0, 6, 5, 3},
        // the else part is a block, and ends with an empty statement
        {"begin\n  case U1 of\n    1: Result := 1;\n  else\n    Result := 2;\n  end\nend;", 5, 0, 5, 6, 3},
        // a routine's statements take their steps from the same budget
        {"function F: Integer;\nbegin\n  Result := 1\nend;\nbegin\n  Result := F + F\nend;", 0, 0, 6, 3, 3},
        {"procedure P(n: Integer);\nbegin\n  if n > 0 then P(n - 1)\nend;\nbegin\n  P(U1);\n  Result := 0\nend;", 2, 0, 11, 7, 3},
        // a goto pays for the labelled statement each time
        {"label l;\nvar i: Integer;\nbegin\n  i := 0;\nl: i := i + 1;\n  if i < 3 then goto l;\n  Result := i\nend;", 0, 0, 11, 7, 3},
    };
    for (const BudgetCase& c : cases) {
        const std::string text = c.text ? c.text : DefaultProcedure();
        SCOPED_TRACE(text);
        const TProcedure p(text);
        const int32_t u[4] = {c.u1, c.u2, 10, 60};
        EXPECT_NO_THROW(p.Run(u, kMeasuringResistor, c.steps));
        try {
            p.Run(u, kMeasuringResistor, c.steps - 1);
            ADD_FAILURE() << "ran with one step less";
        } catch (const EPSRunError& e) {
            EXPECT_TRUE(e.StepBudgetExceeded());
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Col(), c.col);
        }
    }
}

struct FlowCase {
    const char* text;
    int u1, u2;
    double result;
};

TEST(ProcedureRun, LoopsJumpsAndShortCircuitDoWhatTheTextSays) {
    const FlowCase cases[] = {
        // the bounds of a for loop are taken once
        {"var i, n: Integer;\nbegin\n  n := U1;\n  for i := 1 to n do n := n - 1;\n  Result := n * 100 + i;\nend;", 5,
         0, 5},
        // continue in repeat goes to the test, break leaves at once
        {"var k: Integer;\nbegin\n  repeat\n    k := k + 1;\n    if k = 3 then Continue;\n    if k > U1 then Break;\n"
         "  until k >= 10;\n  Result := k;\nend;",
         4, 0, 5},
        {"var k: Integer;\nbegin\n  repeat\n    k := k + 1;\n    if k < U1 then Continue;\n  until True;\n  Result := k;\nend;",
         4, 0, 1},
        // break in a case inside a loop leaves the loop
        {"var i: Integer; begin for i := 1 to 3 do case i of 2: Break; end; Result := i; end;", 0, 0, 2},
        {"var i, j: Integer;\nbegin\n  for i := 1 to 3 do\n    for j := 1 to 3 do begin\n      if j = 2 then Continue;\n"
         "      if i = 3 then Break;\n      Result := Result + i * 10 + j;\n    end;\nend;",
         0, 0, 11 + 13 + 21 + 23},
        {"var i: Integer;\nbegin\n  i := U1;\n  while i > 0 do begin\n    Dec(i);\n    if i = 5 then Exit(i * 10);\n  end;\n"
         "  Result := -1;\nend;",
         20, 0, 50},
        {"var i: Integer; begin for i := U1 downto U2 do Result := Result * 10 + i; end;", 3, 1, 321},
        // the right side would divide by zero: it must not run
        {"begin if (U2 = 0) or (U1 div U2 > 1) then Result := 1 else Result := 2; end;", 7, 0, 1},
        {"begin if (U2 <> 0) and (U1 div U2 > 1) then Result := 1 else Result := 2; end;", 7, 0, 2},
        {"var b: Boolean; begin b := (U1 > 0) or (10 div U2 > 0); Result := Ord(b); end;", 7, 0, 1},
        {"var b: Boolean; begin b := not ((U1 < 0) and (10 div U2 > 0)); Result := Ord(b); end;", 7, 0, 1},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TPSExpress::Evaluate(c.text, c.u1, c.u2, 0, 0), c.result);
    }
}

// Recursion ends at a depth limit with a clear error, and before the C++
// stack or the memory of the process could run out, however each call is
// made.
TEST(ProcedureRun, RecursionStopsAtItsLimitsWithAClearError) {
    const std::string depth =
        "function F(n: Integer): Integer;\nbegin\n  if n = 0 then Result := 0 else Result := F(n - 1) + 1;\nend;\n"
        "begin\n  Result := F(U1);\nend;";
    EXPECT_EQ(TPSExpress::Evaluate(depth, 999, 0, 0, 0), 999.0);  // 1000 calls deep
    try {
        TPSExpress::Evaluate(depth, 1000, 0, 0, 0);
        ADD_FAILURE() << "1001 calls deep";
    } catch (const EPSRunError& e) {
        EXPECT_EQ(e.Reason(), "слишком глубокая рекурсия: больше 1000 вложенных вызовов");
        EXPECT_EQ(e.Line(), 3);
        EXPECT_EQ(e.Col(), 44);
        EXPECT_FALSE(e.StepBudgetExceeded());
    }
    // each call made deep inside an expression takes much of the stack
    std::string nested = "'x' + (";
    std::string closing = ")";
    for (int k = 1; k < 150; ++k) nested += "'x' + (", closing += ")";
    const std::string expression = "function F(n: Integer): string;\nbegin\n  if n = 0 then Result := '' else Result := " +
                                   nested + "F(n - 1)" + closing + ";\nend;\nbegin\n  Result := Length(F(U1));\nend;";
    // each activation holds a large array
    const std::string memory =
        "function F(n: Integer): Integer;\nvar a: array[0..65535] of Double;\nbegin\n  a[n mod 10] := n;\n"
        "  if n = 0 then Result := 0 else Result := F(n - 1) + 1;\nend;\nbegin\n  Result := F(U1);\nend;";
    for (const std::string& text : {expression, memory}) {
        SCOPED_TRACE(text.substr(0, 60));
        try {
            TPSExpress::Evaluate(text, 999, 0, 0, 0);
            ADD_FAILURE() << "returned";
        } catch (const EPSRunError& e) {
            EXPECT_EQ(e.Reason().rfind("слишком глубокая рекурсия", 0), 0u) << e.Reason();
        }
    }
}

// Every call starts from fresh locals (Free Pascal leaves them undefined), and
// typed constants at their values.
TEST(ProcedureRun, EveryCallStartsWithFreshLocals) {
    const char* text =
        "function F: Integer;\nconst C: Integer = 5;\nvar k: Integer; s: string; a: array[1..2] of Integer;\nbegin\n"
        "  k := k + 1; s := s + 'x'; a[1] := a[1] + C;\n  Result := k * 100 + Length(s) * 10 + a[1];\nend;\n"
        "begin\n  Result := F * 1000 + F;\nend;";
    EXPECT_EQ(TPSExpress::Evaluate(text, 0, 0, 0, 0), 115115.0);
}

// Filling a routine's frame is work in proportion to its variables: a loop of
// calls that takes far fewer statements than the budget still ends at it.
TEST(ProcedureRun, LargeFramesAreChargedToTheStepBudget) {
    const TProcedure p(
        "function F: Integer;\nvar a: array[0..65535] of Integer;\nbegin\n  Result := a[0];\nend;\n\n"
        "var i: Integer;\nbegin\n  Result := 0;\n  for i := 1 to 1000 do\n    Result := Result + F;\nend;");
    const int32_t u[4] = {0, 0, 0, 0};
    try {
        p.Run(u, kMeasuringResistor, 200000);
        ADD_FAILURE() << "returned";
    } catch (const EPSRunError& e) {
        EXPECT_TRUE(e.StepBudgetExceeded());
        EXPECT_EQ(e.Line(), 11);
    }
}

// A thread keeps the activations of its runs for the next ones: procedures
// whose routines have other variables, and runs that failed inside a call,
// must not disturb each other.
TEST(ProcedureRun, ActivationsKeptBetweenRunsFitEachProcedure) {
    const std::string a =
        "function F(n: Integer): string;\nvar s: string;\nbegin\n  s := IntToStr(n);\n"
        "  if n > 0 then Result := s + F(n - 1) else Result := s;\nend;\nbegin\n  Result := Length(F(U1));\nend;";
    const std::string b =
        "function G(n: Integer): Double;\nvar t: array[0..99] of Double; k: Integer;\nbegin\n"
        "  for k := 0 to 99 do t[k] := k * n;\n  Result := t[99] + t[U2];\nend;\nbegin\n  Result := G(U1);\nend;";
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(TPSExpress::Evaluate(a, 12, 0, 0, 0), 16.0);  // "12" "11" "10" "9" ... "0"
        EXPECT_EQ(TPSExpress::Evaluate(b, 2, 3, 0, 0), 204.0);
        EXPECT_THROW(TPSExpress::Evaluate(b, 2, 100, 0, 0), EPSRunError);  // out of range inside G
    }
}

// The last text a thread used is remembered; another text, or the same text
// after it, must still get its own compiled form.
TEST(ProcedureRun, AlternatingTextsKeepTheirOwnResults) {
    std::string a = "U1 + 1", b = "U1 * 10";
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(TPSExpress::Evaluate(a, k, 0, 0, 0), k + 1.0);
        EXPECT_EQ(TPSExpress::Evaluate(b, k, 0, 0, 0), k * 10.0);
    }
    // the same buffer with new contents
    a[3] = '-';
    EXPECT_EQ(TPSExpress::Evaluate(a, 5, 0, 0, 0), 4.0);
    a = "U1 +";
    EXPECT_THROW(TPSExpress::Evaluate(a, 5, 0, 0, 0), EPSCompileError);
    EXPECT_EQ(TPSExpress::Evaluate(b, 5, 0, 0, 0), 50.0);
}

}  // namespace
}  // namespace silotherm
