// Compiler messages: the position is in the operator's own text, whatever the
// wrapping added, and the message says what was expected.
#include <gtest/gtest.h>

#include "procedure/psexpress.h"

namespace silotherm {
namespace {

// One expected compile failure: the operator's text, the position the compiler must report, and
// the message without its prefix.
struct ErrorCase {
    const char* text;
    int line, col;
    // Only the message text; the loop below also checks the full what() string built around it.
    const char* detail;
};

// Each case must fail with EPSCompileError. Any other exception leaves the catch, and gtest then
// reports the test as failed by an uncaught exception.
TEST(ProcedureCompiler, MessagesPointIntoTheOperatorsText) {
    // In the bare-expression cases, an error at the end of the text lands one column past the last
    // character. For "U1 +" that is column 5, where the ';' that follows the wrapped expression is
    // found.
    const ErrorCase cases[] = {
        // bare expressions: "result:=" is not counted
        {"U1 +", 1, 5, "ожидается выражение, найдено ';'"},
        {"\r\n\r\n   U1 * (U2", 3, 12, "ожидается ')', найдено ';'"},
        {"U1 + Foo(2)", 1, 6, "неизвестный идентификатор 'foo'"},
        {"U1 + 'ab'", 1, 4, "операция '+' неприменима к типам Integer и String"},
        {"U1 + 'a'", 1, 4, "операция '+' неприменима к типам Integer и Char"},
        {"U1 ? 2", 1, 4, "недопустимый символ '?'"},
        {"Sqrt(1, 2)", 1, 1, "функция sqrt ожидает параметров: 1, передано: 2"},
        // procedures with their own begin/end
        {"var x: Integer;\nbegin\n  x := U1 / 2;\n  Result := x;\nend;", 3, 3,
         "несовместимые типы: получен Double, ожидается Integer"},
        {"var x: Integer;\nbegin\n  x := 1\n  Result := x;\nend;", 4, 3, "ожидается ';' или 'end', найдено идентификатор 'result'"},
        {"var x: QWord;\nbegin Result := 1 end;", 1, 8, "неизвестный тип 'qword'"},
        {"var x, x: Integer;\nbegin Result := 1 end;", 1, 8, "повторное объявление 'x'"},
        {"begin\n  if U1 then Result := 1;\nend;", 2, 6, "ожидается логическое выражение, найдено выражение типа Integer"},
        {"var i: Integer;\nbegin\n  for i := 1 to 3 do i := 2;\n  Result := i\nend;", 3, 22,
         "нельзя изменять переменную цикла 'i'"},
        {"begin\n  break;\n  Result := 1\nend;", 2, 3, "'break' допустим только внутри цикла"},
        {"begin\n  case U1 of 1: Result := 1; 0..2: Result := 2 end;\nend;", 2, 30, "повторяющаяся метка выбора"},
        {"const K = 2;\nbegin K := 3; Result := K end;", 2, 7, "нельзя присвоить значение константе 'k'"},
        {"begin Result := 1 { unterminated\nend;", 1, 19, "незакрытый комментарий '{'"},
        {"begin Result := 'abc\nend;", 1, 17, "незакрытая строка"},
        {"begin Result := 1 end.", 1, 22, "ожидается ';', найдено '.'"},
        // a missing "end" is reported just past the operator's last character
        {"var x: Integer;\nbegin\n  Result := 1;", 3, 15, "ожидается ';' или 'end', найдено конец текста"},
        // columns count characters, not bytes
        {"begin { ёж } Result := 1 + ; end;", 1, 28, "ожидается выражение, найдено ';'"},
        // labels: declared, defined once, never jumped into a for loop
        {"label l;\nvar i: Integer;\nbegin\n  goto l;\n  for i := 1 to 3 do begin\n  l: Result := i;\n  end;\nend;", 4, 8,
         "переход внутрь цикла for"},
        {"begin\n  goto 10;\n  Result := 1\nend;", 2, 8, "метка '10' не объявлена"},
        {"label l;\nbegin\n  goto l;\n  Result := 1\nend;", 3, 8, "метка 'l' не определена"},
        {"label l;\nbegin\nl: Result := 1;\nl: Result := 2\nend;", 4, 1, "метка 'l' уже определена"},
        // routines: their parameters, results and arguments
        {"procedure P;\nbegin\n  Exit(1);\nend;\nbegin P; Result := 1 end;", 3, 3, "процедура не возвращает значения"},
        {"procedure P;\nbegin\nend;\nbegin\n  Result := P + 1\nend;", 5, 13, "процедура 'p' не возвращает значения"},
        {"function F(a, b: Integer): Integer;\nbegin\n  Result := a + b;\nend;\nbegin\n  Result := F(1)\nend;", 6, 13,
         "функция f ожидает параметров: 2, передано: 1"},
        {"procedure P(var x: Integer);\nbegin\nend;\nbegin\n  P(U1 + 1);\n  Result := 1\nend;", 5, 5,
         "var-параметру нужна переменная"},
        {"procedure P(var x: Integer);\nbegin\nend;\nvar b: Byte;\nbegin\n  P(b);\n  Result := 1\nend;", 6, 5,
         "несовместимые типы: получен Byte, ожидается Integer"},
        {"procedure P(var x: Integer);\nbegin\nend;\nconst K: Integer = 1;\nbegin\n  P(K);\n  Result := 1\nend;", 6, 5,
         "нельзя передать константу 'k' как var-параметр"},
        {"procedure P(const x: Integer);\nbegin\n  x := 1;\nend;\nbegin P(1); Result := 1 end;", 3, 3,
         "нельзя присвоить значение константе 'x'"},
        {"function F(a: array of Integer): Integer;\nbegin\n  Result := 0;\nend;\nbegin Result := 1 end;", 1, 15,
         "динамические и открытые массивы не поддерживаются"},
        {"type T = array[0..1] of Integer;\nfunction F: T;\nbegin\nend;\nbegin Result := 1 end;", 2, 13,
         "функция не может возвращать массив"},
        // arrays, typed constants, characters
        {"var a: array[0..2, 0..2] of Integer;\nbegin\n  Result := a[1]\nend;", 3, 14, "ожидается индексов: 2"},
        {"var a: array[0..2] of Integer;\nbegin\n  Result := a\nend;", 3, 13, "ожидается индекс массива 'a'"},
        {"var a: array[0..100000] of Double;\nbegin Result := 1 end;", 1, 14, "слишком большой массив: больше 65536 элементов"},
        {"const T: array[0..2] of Integer = (1, 2, 3, 4);\nbegin Result := T[0] end;", 1, 43, "слишком много значений: в массиве их 3"},
        {"const K: Double = 1.5;\nbegin\n  K := 2;\n  Result := K\nend;", 3, 3, "нельзя присвоить значение константе 'k'"},
        {"const V: Variant = 1;\nbegin Result := V end;", 1, 10, "типизированная константа не может иметь тип Variant"},
        {"var x: Integer;\nbegin\n  Result := x[1]\nend;", 3, 14, "индекс неприменим к типу Integer"},
        {"var c: Char;\nbegin\n  c := 'ab';\n  Result := c\nend;", 3, 3, "несовместимые типы: получен String, ожидается Char"},
        {"var s: string;\nbegin\n  Delete(s + 'x', 1, 1);\n  Result := s\nend;", 3, 10, "var-параметру нужна переменная"},
        {"begin\n  Result := Format('%d', U1)\nend;", 2, 26, "ожидается '[', найдено идентификатор 'u1'"},
    };
    for (const ErrorCase& c : cases) {
        // Puts the source text into any failure below, so a mismatch names its case.
        SCOPED_TRACE(c.text);
        try {
            CompileProcedureUncached(c.text);
            // ADD_FAILURE rather than FAIL, so one case that compiles does not stop the remaining
            // cases from being checked.
            ADD_FAILURE() << "compiled";
        } catch (const EPSCompileError& e) {
            // Line, column and detail are checked one by one, so a failure shows which of them
            // differs before the combined text is compared.
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Col(), c.col);
            EXPECT_EQ(e.Detail(), c.detail);
            // For the first case the full text is "Ошибка в выражении: ([Ошибка] (1:5): ожидается
            // выражение, найдено ';')": the prefix, then the position as line:col, then the detail
            // in parentheses.
            EXPECT_EQ(std::string(e.what()),
                      "Ошибка в выражении: ([Ошибка] (" + std::to_string(c.line) + ":" +
                          std::to_string(c.col) + "): " + c.detail + ")");
        }
    }
}

// Nesting that would exhaust the stack is refused by the compiler.
TEST(ProcedureCompiler, DeepNestingIsACompileErrorNotACrash) {
    // 100000 opening parentheses with no closing ones, deep enough that parsing them recursively
    // could exhaust the stack. Only the exception type is checked, not its message.
    EXPECT_THROW(CompileProcedureUncached(std::string(100000, '(') + "1"), EPSCompileError);
    std::string chain = "U1";
    // Builds 100001 terms joined by 100000 '+' operators, so the operators form one long
    // left-nested chain.
    for (int k = 0; k < 100000; ++k) chain += "+U1";
    // A long flat chain must be refused like deep parentheses, not compiled into a tree the stack
    // cannot walk.
    EXPECT_THROW(CompileProcedureUncached(chain), EPSCompileError);
    std::string ifs = "begin ";
    // 100000 nested if statements, each the body of the one before, so statements are limited in
    // depth as expressions are.
    for (int k = 0; k < 100000; ++k) ifs += "if U1 > 0 then ";
    // The innermost assignment and "end;" make the text otherwise complete, so nesting depth is
    // what the error rests on.
    EXPECT_THROW(CompileProcedureUncached(ifs + "Result := 1; end;"), EPSCompileError);
    // 50 balanced levels must still compile, so the depth limit lies somewhere between 50 and
    // 100000 and ordinary nesting is unaffected.
    EXPECT_NO_THROW(CompileProcedureUncached(std::string(50, '(') + "U1" + std::string(50, ')')));
}

}  // namespace
}  // namespace silotherm
