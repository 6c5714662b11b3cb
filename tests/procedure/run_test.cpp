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
