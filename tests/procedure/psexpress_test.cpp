// The evaluator as the polls use it: the wrapping of the operator's text, the
// inputs, the error texts and the behaviour around failures.
#include "procedure/psexpress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "common/datetime.h"
#include "procedure/wrap.h"
#include "testutil.h"

namespace silotherm {
namespace {

double Eval(const std::string& text, int u1 = 0, int u2 = 0, int u3 = 0, int u4 = 0) {
    return TPSExpress::Evaluate(text, u1, u2, u3, u4);
}

TEST(PSExpress, DefaultProcedureGivesTheResistance) {
    EXPECT_DOUBLE_EQ(Eval(DefaultProcedure(), 1051, 1000, 10, 60), 40.0);
    EXPECT_EQ(Eval(DefaultProcedure(), 700, 700, 10, 60), 65535.0);
    // negative inputs as the line delivers them (signed 16-bit)
    EXPECT_DOUBLE_EQ(Eval(DefaultProcedure(), -1000, -1051, -10, -60), (-60.0 + 20.0) / (51.0 / 51.0));
}

TEST(PSExpress, BareExpressionIsWrapped) {
    EXPECT_EQ(Eval("U1+U2", 3, 4), 7.0);
    EXPECT_EQ(Eval("  \r\n(U4-2*U3)/((U1-U2)/Ri)\r\n\r\n", 1051, 1000, 10, 60), 40.0);
    EXPECT_EQ(Eval("Ri"), 51.0);
    EXPECT_EQ(TProcedure("Ri + U4").Evaluate(0, 0, 0, 1, 100), 101.0);

    const procedure::WrappedText w = procedure::Wrap("(U4-2*U3)/((U1-U2)/Ri)");
    EXPECT_EQ(w.Code(), "function main : Variant;\r\nbegin\r\nresult:=(U4-2*U3)/((U1-U2)/Ri);\r\nend;");
}

TEST(PSExpress, NowIsTheLocalDayNumber) {
    const double before = silotherm::Now();
    const double now = Eval("now");
    EXPECT_GE(now, before);
    EXPECT_LE(now, silotherm::Now());
}

TEST(PSExpress, FullProcedureOnlyGetsTheHeader) {
    const std::string text = "var x: Integer;\nbegin\n  x := U1 * 2;\n  Result := x\nend;";
    EXPECT_EQ(procedure::Wrap(text).Code(),
              "function main : Variant;\r\nvar x: Integer;\r\nbegin\r\n  x := U1 * 2;\r\n  Result := x\r\nend;");
    EXPECT_EQ(Eval(text, 21), 42.0);
}

// The keyword is found in any case, so that such a text does not get a
// second "begin" and fail.
TEST(PSExpress, BeginInAnyCaseIsRecognised) {
    EXPECT_EQ(Eval("VAR x: INTEGER;\r\nBEGIN\r\n  X := U1 + 1;\r\n  RESULT := X;\r\nEND;", 9), 10.0);
    EXPECT_EQ(Eval("Var x: Double;\nBegin x := U1 / 2; Result := x End;", 9), 4.5);
}

TEST(PSExpress, ResultInACommentPreventsTheExpressionWrapping) {
    try {
        Eval("U1+U2 // result", 1, 2);
        FAIL() << "compiled";
    } catch (const EPSCompileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка в выражении: (", 0), 0u) << e.what();
        EXPECT_EQ(e.Line(), 1);
        EXPECT_EQ(e.Col(), 3);  // the statement "U1" wants ":=" and finds "+"
        EXPECT_EQ(e.Detail(), "ожидается ':=', найдено '+'");
    }
}

TEST(PSExpress, GetValueIsDeclaredButCannotBeLoaded) {
    try {
        Eval("getValue('T1') + 1");
        FAIL() << "loaded";
    } catch (const EPSLoadError& e) {
        EXPECT_STREQ(e.what(), "Скрипт не загружен.");
    }
    // an unknown function is a compile error instead
    EXPECT_THROW(Eval("getValues('T1')"), EPSCompileError);
}

TEST(PSExpress, RunErrorsCarryThePositionAndTheRuntimeText) {
    try {
        Eval("var a: Integer;\nbegin\n  a := 0;\n  Result := U1 div a;\nend;", 5);
        FAIL();
    } catch (const EPSRunError& e) {
        EXPECT_EQ(e.Reason(), "Division by zero");
        EXPECT_EQ(e.Line(), 4);
        EXPECT_EQ(e.Col(), 16);
        EXPECT_STREQ(e.what(), "Скрипт не выполнен. ([Ошибка выполнения] (4:16): Division by zero)");
    }
}

// A failed operation or a result that is not a number must not become a reading.
TEST(PSExpress, FailuresAndNonNumbersNeverBecomeReadings) {
    struct Case {
        const char* text;
        const char* reason;  // empty: a number is expected
        double value;
    } cases[] = {
        {"'12,5'", "", 12.5},  // a text that reads as a number (regional notation)
        {"Str(U1)", "", 7.0},
        {"'abc'", "результат процедуры не число: 'abc'", 0},
        {"U1 > 0", "результат процедуры не число: логическое значение", 0},
        {"begin if U1 < 0 then Result := 1; end;", "процедура не присвоила результат", 0},
        {"U1 / (U2 - U2)", "Floating point division by zero", 0},
        {"(U2 - U2) / (U2 - U2)", "Invalid floating point operation", 0},
        {"Sqrt(U1 - 10.0)", "Invalid floating point operation", 0},
        {"Exp(U1 * 1000.0)", "Floating point overflow", 0},
        {"FormatDateTime('yyyy', U1 * 1.0E15)", "Invalid argument to date encode", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.reason == '\0') {
            EXPECT_EQ(Eval(c.text, 7), c.value);
            continue;
        }
        try {
            Eval(c.text, 7);
            ADD_FAILURE() << "no error";
        } catch (const EPSRunError& e) {
            EXPECT_EQ(e.Reason(), c.reason);
        }
    }
}

TEST(PSExpress, EndlessProcedureStopsAtTheStepBudget) {
    TPSExpress e(0, 0, 0, 0);
    e.Compile("begin while true do ; Result := 1; end;");
    const auto start = std::chrono::steady_clock::now();
    try {
        e.RunAsDouble();
        FAIL() << "returned";
    } catch (const EPSRunError& err) {
        EXPECT_TRUE(err.StepBudgetExceeded());
        EXPECT_EQ(err.Line(), 1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // repeat without statements counts its passes too
    e.Compile("begin repeat until false; Result := 0; end;");
    EXPECT_THROW(e.RunAsDouble(1000), EPSRunError);
}

// A statement over a long text does work in proportion to its length: loops of
// such statements must end as surely as loops of short ones. Each loop below
// takes far fewer statements than the budget, but produces far more text than
// it pays for, so only the charge for text can stop it (uncharged, each would
// run to its end and return).
TEST(PSExpress, LoopsOverLongTextsStopAtTheStepBudget) {
    constexpr uint64_t kBudget = 200000;  // 12.8 MB of text
    struct Case {
        const char* text;
        int line;  // of the statement in the loop
    } cases[] = {
        {"var s: String; i: Integer;\nbegin\n  Result := 0;\n  for i := 1 to 50000 do\n    s := s + 'x';\nend;", 5},
        {"var s, t: String; i: Integer;\nbegin\n  Result := 0; t := 'x';\n  for i := 1 to 16 do t := t + t;\n"
         "  for i := 1 to 1000 do\n    s := UpperCase(t);\nend;",
         6},
        {"var v: Variant; i: Integer;\nbegin\n  Result := 0; v := 'x';\n  for i := 1 to 19 do v := v + v;\n"
         "  for i := 1 to 1000 do\n    v := v + '';\nend;",
         6},
        // a pattern that string::find would compare almost whole at every position
        {"var s, t: String; i: Integer;\nbegin\n  Result := 0; t := 'a';\n  for i := 1 to 18 do t := t + t;\n"
         "  s := t + 'b'; t := t + s;\n  for i := 1 to 100 do\n    Result := Pos(s, t);\nend;",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPSExpress e(0, 0, 0, 0);
        e.Compile(c.text);
        try {
            e.Run(kBudget);
            ADD_FAILURE() << "returned";
        } catch (const EPSRunError& err) {
            EXPECT_TRUE(err.StepBudgetExceeded()) << err.what();
            EXPECT_EQ(err.Reason(), "процедура не завершилась за отведённое число шагов");
            EXPECT_EQ(err.Line(), c.line);
        }
    }
}

// A doubling string fails long before it could take the process's memory.
TEST(PSExpress, RunawayStringFailsInsteadOfExhaustingMemory) {
    TPSExpress e(0, 0, 0, 0);
    e.Compile("var s: String;\nbegin\n  s := 'x';\n  while True do s := s + s;\n  Result := s;\nend;");
    try {
        e.Run();
        FAIL() << "returned";
    } catch (const EPSRunError& err) {
        EXPECT_EQ(err.Reason(), "Out of memory");
        EXPECT_EQ(err.Line(), 4);
    }
}

// A GUI toolkit switches the C library to the workstation's regional
// settings, which may use a decimal comma: literals must still read and
// numbers still print the same. The locale is built here, with only its
// number category, so that the test does not depend on installed locales.
TEST(PSExpress, NumbersDoNotDependOnTheCLibrarysLocale) {
    testutil::TempDir dir;
    std::ofstream(dir.file("comma.src")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\n"
                                            "END LC_NUMERIC\n";
    const std::string build = "localedef -c -i " + dir.file("comma.src") + " -f ANSI_X3.4-1968 " +
                              dir.file("comma") + " >/dev/null 2>&1";
    std::system(build.c_str());
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    const bool switched = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    struct Restore {
        ~Restore() {
            std::setlocale(LC_NUMERIC, "C");
            ::unsetenv("LOCPATH");
        }
    } restore;
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma (localedef failed)";

    EXPECT_EQ(Eval("U1 * 0.5 + 1.25e1", 3), 14.0);
    const int32_t u[4] = {1, 0, 0, 0};
    const procedure::Value v =
        TProcedure("Str(U1 / 4) + ' ' + FloatToStr(StrToFloat('2,5') * U1) + ' ' + Str(U1 * 1.5E20)").Run(u);
    EXPECT_EQ(v.s, "0,25 2,5 1,5E20");
}

TEST(PSExpress, EveryRunStartsWithFreshVariables) {
    const std::string text =
        "var n: Integer; s: String;\nbegin\n  n := n + U1;\n  s := s + 'x';\n  Result := n * 10 + Length(s);\nend;";
    EXPECT_EQ(Eval(text, 5), 51.0);
    EXPECT_EQ(Eval(text, 5), 51.0);
}

TEST(PSExpress, RunWithoutCompileFails) {
    TPSExpress e(1, 2, 3, 4);
    EXPECT_THROW(e.Run(), EPSRunError);
    EXPECT_THROW(e.Compile("U1 +"), EPSCompileError);
    EXPECT_THROW(e.Run(), EPSRunError);  // a failed compile leaves nothing to run
}

// The compiled form is shared: several threads running the same and different
// texts at once must each get their own inputs' result.
TEST(PSExpress, ConcurrentRunsAreIndependent) {
    const std::string texts[] = {
        DefaultProcedure(),
        "var k, s: Integer;\nbegin\n  for k := 1 to U1 do s := s + k;\n  Result := s;\nend;",
        // the same sum by recursion, into an array: every run has its own activations
        "function Tri(k: Integer): Integer;\nbegin\n  if k = 0 then Result := 0 else Result := k + Tri(k - 1);\nend;\n"
        "var a: array[1..3] of Integer;\nbegin\n  a[2] := Tri(U1);\n  Result := a[2];\nend;",
    };
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 2000; ++n) {
                const int u = (n + t * 7) % 100 + 1;
                const double sum = Eval(texts[1], u);
                const double r = Eval(texts[0], 1000 + 51 * u, 1000, 10, 60 + u);
                const double tri = Eval(texts[2], u);
                if (sum != u * (u + 1) / 2.0 || r != (40.0 + u) / u || tri != sum) ++failures;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace silotherm
