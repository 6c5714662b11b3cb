// The interpreter against Free Pascal (Delphi mode, x86-64): every procedure
// of the table is compiled by fpc as one function of a single program, which
// reads the inputs at run time (so nothing is folded by the compiler) and
// prints each result; the interpreter must print the same, bit for bit for
// reals, error texts included. The library's Extended functions are mapped to
// Double on both sides so that the last digits can agree. Cases that index
// arrays or strings are compiled with Free Pascal's range checks on, which the
// interpreter always applies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "procedure/psexpress.h"
#include "procedure/wrap.h"
#include "testutil.h"

namespace silotherm {
namespace {

// One table row: a procedure text and the four inputs it runs with. Every row runs in two places,
// the interpreter and the Free Pascal program, and the two printed lines must be equal.
struct Case {
    // The procedure's source as the interpreter compiles it. A null pointer stands for the default
    // procedure, which CaseText swaps in. Sweep runs also keep null here, because they find their
    // text through TableRun::function instead.
    const char* text;
    // The values U1 to U4 take for this run. The interpreter's constructor receives them, and the
    // reference program reads them from the same line of inputs.txt as the case's function number.
    int u1, u2, u3, u4;
};

// clang-format off
const Case kCases[] = {
    // --- the default procedure and arithmetic, precedence
    {nullptr, 1051, 1000, 10, 60},  // nullptr: the default procedure
    {nullptr, 1000, 1051, -10, 77},
    {nullptr, 1000, 1000, 10, 60},
    {"U1 + U2 * U3 - U4", 7, 5, 3, 2},
    {"(U1 + U2) * (U3 - U4)", 7, 5, 3, 2},
    {"U1 - U2 - U3 - U4", 7, 5, 3, 2},
    {"-U1 * U2 + -U3", 7, 5, 3, 2},
    {"U1 / U2", 1, 3, 0, 0},
    {"U1 / U2 * U3", 2, 3, 7, 0},
    {"U1 * 0.1 + U2 / 7", 3, 1, 0, 0},
    {"U1 * 1.5e3 - U2 * 2.5E-3 + U3 * 0.3", 11, 7, 1, 0},
    {"2 * U1 / 3 + 1", 5, 0, 0, 0},
    {"U1 + U2 > U3 * 2", 3, 4, 3, 0},
    {"(U1 > U2) = (U3 > U4)", 3, 4, 3, 9},
    {"U1 / U2 < 0.5", 1, 3, 0, 0},
    {"$FF and U1 + $10", -2, 0, 0, 0},
    {"U1 * U2 * U3 * U4", 32767, 32767, 32767, 32767},
    {"U1 * U2 * U3 * U4 * U1", -32768, -32768, -32768, -32768},
    {"U1 * 65536 + U2", 32767, 65535, 0, 0},
    {"Ri * U1 - 3 * Ri", 2, 0, 0, 0},
    {"U1 + 2147483647", 1, 0, 0, 0},
    {"U1 / 3 + U2 / 3 = (U1 + U2) / 3", 1, 1, 0, 0},
    // real literals take the narrowest type that holds them exactly (1.5 is
    // a Single, 0.1 an Extended), and the arithmetic follows
    {"var a: Integer; begin a := U1 * 1000 + 1; Result := a * 1.5; end;", 20000, 0, 0, 0},
    {"U1 / 2.5 + U2 * 0.1", 1, 3, 0, 0},
    {"const F = 0.1; H = 1 / 3;\nbegin\n  Result := U1 * F + U2 * H;\nend;", 7, 5, 0, 0},
    {"(U1 * 0.5 = U1 / 2) and (U2 * 0.1 = U2 / 10)", 3, 3, 0, 0},
    {"var d: Double; begin d := U1 * 0.1; Result := d * 3 - U1 * 0.3; end;", 7, 0, 0, 0},
    {"Abs(U1 * 0.1) + Min(U2 * 0.1, U2 / 10) + Max(U1 * 1.5, U2)", -3, 7, 0, 0},
    // Abs of a real constant is computed by the compiler, in Extended
    {"U1 * 0.5 / (Abs(1.5) + 1) - U2 / 7 / (Abs(-2.25) + 1) + U1 / (Abs(-2147483648) + 1) + 1.5 / (Abs(-2) + 1)",
     24709, 1, 0, 0},
    // Min and Max of an integer and a real select the Single overload
    {"Str(Min(U1 / 7, U2)) + ' ' + Str(Max(-U2, U1 / 9)) + ' ' + Str(Max(U1 * 0.1, U2 * 0.5))", 12345, 30000, 0, 0},
    {"Trunc(U1 * 0.1 * 10) * 100 + Round(U2 * 0.15)", 3, 50, 0, 0},
    // --- div, mod, shifts with negative operands
    {"U1 div U2", -7, 2, 0, 0},
    {"U1 div U2", 7, -2, 0, 0},
    {"U1 div U2", -7, -2, 0, 0},
    {"U1 mod U2", -7, 2, 0, 0},
    {"U1 mod U2", 7, -2, 0, 0},
    {"U1 mod U2", -7, -2, 0, 0},
    {"U1 mod U2 * U3 div U4", 17, 5, 7, 3},
    {"U1 shl U2", -8, 3, 0, 0},
    {"U1 shl U2", 1, 31, 0, 0},
    {"U1 shl U2", 1, 32, 0, 0},
    {"U1 shl U2", 3, 33, 0, 0},
    {"U1 shl U2", 3, -1, 0, 0},
    {"U1 shr U2", -8, 1, 0, 0},
    {"U1 shr U2", -1, 28, 0, 0},
    {"-U1 shr U2", 8, 1, 0, 0},
    {"(U1 + 0) shl U2", 3, 40, 0, 0},
    {"(U1 * 1) shr U2", -1, 60, 0, 0},
    {"U1 shl 20 shl 20", 1, 0, 0, 0},
    {"1 shl U1", 40, 0, 0, 0},
    // constants of the unsigned types (Byte, Word, Cardinal) shift at 32 bits without a sign
    {"Str($FF shl U1) + ' ' + Str(128 shl U1) + ' ' + Str($FFFF shl U2) + ' ' + Str($FFFFFFFF shl U3) + ' ' + "
     "Str(-1 shl U1) + ' ' + Str($80 shr U4)", 24, 16, 4, 3},
    {"const M = $FF;\nbegin\n  Result := Str(M shl U1) + ' ' + Str(($FF shl (U1 + 0)) div 2);\nend;", 24, 0, 0, 0},
    // with one of them, "or" and "xor" of an Integer work at Int64; "and" stays an Integer
    {"((U1 xor $FF) shl U2) + ((U1 or $FFFF) shl U2) + (($FFFF and U1) shl U2) + ((U1 or 100) shl U2)", -13720, 53, 0, 0},
    {"not U1", 5, 0, 0, 0},
    {"not (U1 + 0)", 5, 0, 0, 0},
    {"not U1 shl 1", 2000, 0, 0, 0},
    {"U1 and U2 or U3 xor U4", 12, 10, 3, 5},
    {"-U1 and U2", 7, 2, 0, 0},
    {"U1 xor $FFFFFFFF", 5, 0, 0, 0},
    {"(U1 > 0) and (U2 > 0) or not (U3 > 0)", 1, -1, -1, 0},
    {"(U1 > 0) xor (U2 > 0)", 1, 1, 0, 0},
    // --- integer widths and wrapping on assignment
    {"var a: Integer; begin a := U1 * U2 * U3; Result := a; end;", 30000, 30000, 3, 0},
    {"var c: Int64; begin c := U1 * U2 * U3; Result := c; end;", 30000, 30000, 3, 0},
    {"var a: Integer; begin a := 2147483647; a := a + U1; Result := a; end;", 1, 0, 0, 0},
    {"var a: Integer; begin a := 2147483647; Result := a + U1; end;", 1, 0, 0, 0},
    {"var a: Integer; begin a := U1; Inc(a, 2147483647); Result := a; end;", 2, 0, 0, 0},
    {"var a: Int64; begin a := U1; Inc(a, 2147483647); Dec(a); Result := a; end;", 2, 0, 0, 0},
    {"var a: Integer; begin a := -2147483647 - U1; Result := Abs(a); end;", 1, 0, 0, 0},
    {"var a: Int64; begin a := -2147483647 - U1; Result := Abs(a); end;", 1, 0, 0, 0},
    {"var a: LongInt; d: Double; begin d := U1 / 4; a := Round(d) + Trunc(d); Result := a; end;", 10, 0, 0, 0},
    {"var a: Int64; begin a := U1; a := a * a * a * a * a; Result := a; end;", 32767, 0, 0, 0},
    {"var a, b: Int64; begin a := -9223372036854775807 - U1; b := U2; Result := a div b; end;", 1, -1, 0, 0},
    {"var a, b: Int64; begin a := -9223372036854775807 - U1; b := U2; Result := a mod b; end;", 1, -1, 0, 0},
    {"var a: Integer; d: Extended; r: Real; begin a := U1; d := a; r := d / 3; Result := r; end;", 10, 0, 0, 0},
    // --- the function library of the procedure language
    {"Int(U1 / 3) + Frac(U2 / 3)", 10, -10, 0, 0},
    {"Frac(-U1 / 4)", 7, 0, 0, 0},
    {"Exp(U1 / 10)", 7, 0, 0, 0},
    {"Cos(U1 / 10) + Sin(U2 / 10)", 7, -3, 0, 0},
    {"Ln(U1 / 10)", 7, 0, 0, 0},
    {"ArcTan(U1 / 10)", -7, 0, 0, 0},
    {"Sqrt(U1)", 2, 0, 0, 0},
    {"Sqr(U1 / 3)", 10, 0, 0, 0},
    {"Sqr(U1)", 30000, 0, 0, 0},
    {"Pi * U1", 3, 0, 0, 0},
    {"Power(U1, U2)", 2, 10, 0, 0},
    {"Power(U1 / 10, U2)", 11, -3, 0, 0},
    {"Power(U1, U2 / 10)", 2, 5, 0, 0},
    {"Power(U1, 0)", 0, 0, 0, 0},
    {"Power(U1, U2)", 0, 3, 0, 0},
    {"Power(U1, U2)", -2, 3, 0, 0},
    {"Tan(U1 / 10)", 7, 0, 0, 0},
    {"Str(U1) + '|' + Str(U1 / 3) + '|' + Str(U1 > 0) + '|' + Str('x')", 7, 0, 0, 0},
    {"Str(U1 * 1000000.0 * 1000000000)", 7, 0, 0, 0},
    {"Str(U1 / 100000) + ' ' + Str(U1 / 1000000)", 1, 0, 0, 0},
    {"Str(U1 * 1.0E300 * U2)", 1, 1, 0, 0},
    {"Str(U1 * 1.0E14 + 0.5) + ' ' + Str(U1 * 1.0E15)", 9, 0, 0, 0},
    {"Str(U1 + 0.0) + ' ' + Str(-U1 / 8)", 0, 3, 0, 0},
    // the choice of the exponent form follows the rounded digits
    {"Str(U1 * 9.999999999999995e-6) + ' ' + Str(-U1 * 9.99999999999999e-6) + ' ' + Str(U1 * 999999999999999.5)", 1, 0, 0, 0},
    {"Str(U1 * U2 * U3)", 32767, 32767, 32767, 0},
    {"FormatDateTime('dd.mm.yyyy hh:nn:ss.zzz', 45000 + U1 / 1000)", 512, 0, 0, 0},
    {"FormatDateTime('d.m.yy h:n:s z', U1 + U2 / 1440)", 2, 605, 0, 0},
    {"FormatDateTime('yyyy-mm-dd', U1 * 10)", 4000, 0, 0, 0},
    {"PS_IF(U1 > U2, U3, U4)", 1, 2, 3, 4},
    {"PS_IF(U1 > U2, U3, U4)", 2, 1, 3, 4},
    {"PS_IF(U1, 'yes', 'no')", 0, 0, 0, 0},
    {"PS_IF(U1, U2 / 4, 'no')", -3, 5, 0, 0},
    {"PS_IF(U1 / 2, 1, 2)", 0, 0, 0, 0},
    // --- the built-ins an operator expects
    {"Abs(U1) + Abs(U2 / 4)", -5, -3, 0, 0},
    {"Trunc(U1 / 4) * 1000 + Trunc(-U1 / 4)", 15, 0, 0, 0},
    {"Round(U1 / 2)", 5, 0, 0, 0},
    {"Round(U1 / 2)", 7, 0, 0, 0},
    {"Round(U1 / 2)", -5, 0, 0, 0},
    {"Round(U1 / 2)", 1, 0, 0, 0},
    {"Round(U1 / 3)", -5, 0, 0, 0},
    {"Odd(U1) and not Odd(U2)", -3, 4, 0, 0},
    {"Min(U1, U2) * 1000 + Max(U1, U2)", 7, -3, 0, 0},
    {"Min(U1 / 2, U2) + Max(U1, U2 + 0.5)", 7, 3, 0, 0},
    {"Max(U1 * 100000, U2)", 7, 3, 0, 0},
    {"IntToStr(U1) + IntToStr(U2 * 100000)", -7, 30000, 0, 0},
    {"FloatToStr(U1 / 7) + ';' + FloatToStr(U2)", 22, 3, 0, 0},
    {"FloatToStr(U1 / 1000000) + ';' + FloatToStr(U1 / 100000)", 1, 0, 0, 0},
    {"FloatToStr(U1 * 99999999999999.9)", 10, 0, 0, 0},
    {"StrToInt('$1F') + StrToInt(' 12') * U1 + StrToInt('-2147483648')", 2, 0, 0, 0},
    {"StrToInt('12 ')", 0, 0, 0, 0},
    {"StrToInt('2147483648')", 0, 0, 0, 0},
    {"StrToInt(IntToStr(U1) + 'x')", 5, 0, 0, 0},
    {"StrToInt('x' + Str(U1)) + StrToInt('%101') + StrToInt('&17') + StrToInt('4294967295')", 1, 0, 0, 0},
    {"StrToInt('-2147483649')", 0, 0, 0, 0},
    {"StrToFloat('2,5') * U1 + StrToFloat('-0,5E-2') + StrToFloat('1e3')", 2, 0, 0, 0},
    {"StrToFloat(' 7 ') + StrToFloat('+3')", 0, 0, 0, 0},
    {"StrToFloat('2.5')", 0, 0, 0, 0},
    {"StrToFloat('')", 0, 0, 0, 0},
    {"StrToFloat(FloatToStr(U1 / 3)) = U1 / 3", 1, 0, 0, 0},
    {"Length('abc' + Str(U1))", 12345, 0, 0, 0},
    {"Copy('hello', U1, U2)", 2, 3, 0, 0},
    {"Copy('hello', U1, U2) + '|'", 0, 2, 0, 0},
    {"Copy('hello', U1, U2) + '|'", -1, 3, 0, 0},
    {"Copy('hello', U1, U2) + '|'", 4, 100, 0, 0},
    {"Copy('hello', U1, U2) + '|'", 6, 1, 0, 0},
    {"Copy('hello', U1, U2) + '|'", 2, -1, 0, 0},
    {"Pos('l', 'hello') * 10 + Pos('z', 'hello') + Pos('lo', 'hello' + Str(U1)) * 100", 1, 0, 0, 0},
    {"Pos('', 'abc')", 0, 0, 0, 0},
    {"UpperCase('abc Ж' + Str(U1)) + LowerCase('XyZ')", 1, 0, 0, 0},
    {"'[' + Trim('  a b' + #9 + #13#10) + ']'", 0, 0, 0, 0},
    {"Ord('A') + Ord(U1 > 0) * 1000 + Ord(U1)", 7, 0, 0, 0},
    {"Chr(U1) + Chr(U2) + Chr(U3)", 65, 97, 321, 0},
    {"Ord(Chr(U1))", 200, 0, 0, 0},
    // --- loops, case, exit
    {"var i, s: Integer;\nbegin\n  s := 0;\n  for i := U1 to U2 do s := s + i * i;\n  Result := s;\nend;", 1, 10, 0, 0},
    {"var i, s: Integer;\nbegin\n  s := 0;\n  for i := U1 downto U2 do s := s * 10 + i;\n  Result := s;\nend;", 5, 1, 0, 0},
    {"var i, s: Integer;\nbegin\n  s := 7;\n  for i := U1 to U2 do s := s + 1;\n  Result := s;\nend;", 5, 1, 0, 0},
    {"var i, s: Integer;\nbegin\n  s := 0;\n  for i := 2147483645 to 2147483646 + U1 do s := s + 1;\n  Result := s;\nend;", 1, 0, 0, 0},
    {"var i, j, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to U1 do\n    for j := i to U1 do\n      if (i + j) mod 3 = 0 then s := s + i * j;\n  Result := s;\nend;", 20, 0, 0, 0},
    {"var n, steps: Integer;\nbegin\n  n := U1; steps := 0;\n  while n <> 1 do begin\n    if Odd(n) then n := 3 * n + 1 else n := n div 2;\n    Inc(steps);\n  end;\n  Result := steps;\nend;", 27, 0, 0, 0},
    {"var n: Integer;\nbegin\n  n := 0;\n  repeat\n    n := n + U1;\n  until n > U2;\n  Result := n;\nend;", 7, 50, 0, 0},
    {"var n: Integer;\nbegin\n  n := 100;\n  repeat n := n + 1 until True;\n  Result := n;\nend;", 0, 0, 0, 0},
    {"var i, s: Integer;\nbegin\n  s := 0;\n  for i := 1 to 100 do begin\n    if i mod U1 = 0 then Continue;\n    if i > U2 then Break;\n    s := s + i;\n  end;\n  Result := s * 1000 + i;\nend;", 3, 20, 0, 0},
    {"var i: Integer;\nbegin\n  i := 0;\n  while True do begin\n    Inc(i, U1);\n    if i > 50 then Break;\n  end;\n  repeat Dec(i) until i mod 10 = 0;\n  Result := i;\nend;", 7, 0, 0, 0},
    {"begin\n  Result := 1;\n  if U1 > 0 then Exit;\n  Result := 2;\nend;", 1, 0, 0, 0},
    {"begin\n  Result := 1;\n  if U1 > 0 then Exit;\n  Result := 2;\nend;", -1, 0, 0, 0},
    {"var i: Integer;\nbegin\n  for i := 1 to 10 do\n    if i * i > U1 then Exit(i);\n  Result := -1;\nend;", 50, 0, 0, 0},
    {"begin\n  case U1 of\n    1: Result := 'one';\n    2, 3: Result := 'two or three';\n    4..9: Result := 'few';\n  else\n    Result := 'many'; Result := Result + '!';\n  end;\nend;", 3, 0, 0, 0},
    {"begin\n  case U1 of\n    1: Result := 'one';\n    2, 3: Result := 'two or three';\n    4..9: Result := 'few';\n  else\n    Result := 'many'; Result := Result + '!';\n  end;\nend;", 7, 0, 0, 0},
    {"begin\n  case U1 of\n    1: Result := 'one';\n    2, 3: Result := 'two or three';\n    4..9: Result := 'few';\n  else\n    Result := 'many'; Result := Result + '!';\n  end;\nend;", -4, 0, 0, 0},
    {"begin\n  Result := 0;\n  case U1 * 2 of -10..-1: Result := -1; 0: ; $10: Result := 16 end;\nend;", 8, 0, 0, 0},
    {"begin\n  case U1 > U2 of True: Result := 'gt'; False: Result := 'le' end;\nend;", 3, 2, 0, 0},
    {"const K = 3; S = 'k='; F = 2.5;\nbegin\n  Result := S + Str(K * U1 + F);\nend;", 4, 0, 0, 0},
    {"const Big = 1 shl 40; Neg = -2147483648;\nbegin\n  Result := Big + Neg * U1;\nend;", 2, 0, 0, 0},
    // --- strings
    {"'it''s ' + Str(U1) + #33", 5, 0, 0, 0},
    {"var s: String; i: Integer;\nbegin\n  s := '';\n  for i := 1 to U1 do s := s + Chr(Ord('a') + i - 1);\n  Result := UpperCase(s) + s;\nend;", 5, 0, 0, 0},
    {"('abc' < 'abd') and ('b' > 'abc') and ('' < 'a') and ('x' = 'x' + '')", 0, 0, 0, 0},
    {"var s: String; v: Variant;\nbegin\n  v := U1;\n  v := v * 2 + 1;\n  s := v;\n  Result := s + '/' + Str(v / 4);\nend;", 7, 0, 0, 0},
    {"var v: Variant; d: Double;\nbegin\n  v := U1 / 4;\n  d := v + U2;\n  Result := d;\nend;", 7, 3, 0, 0},
    {"var v, w: Variant;\nbegin\n  v := 'ab'; w := 'cd';\n  Result := v + w + Str(v < w);\nend;", 0, 0, 0, 0},
    {"var b: Boolean;\nbegin\n  b := U1 > 0;\n  Result := not b;\nend;", 5, 0, 0, 0},
    {"begin Result := Result + U1; Result := Result * 2; end;", 21, 0, 0, 0},
    {"var v: Variant; begin v := U1; Result := PS_IF(v > 3, v / 2, v - 10); end;", 7, 0, 0, 0},
    {"PS_IF(U1 <> 0, 'a', 'b') + PS_IF(U2 > 0, 'c', 'd')", 0, 1, 0, 0},
    {"var v: Variant; begin v := U1 > 0; Result := v and (U2 > 0); end;", 1, 1, 0, 0},
    {"var v: Variant; begin v := '12'; Result := v + U1; end;", 30, 0, 0, 0},
    // --- run-time errors
    {"U1 div U2", 7, 0, 0, 0},
    {"U1 mod U2", 7, 0, 0, 0},
    {"U1 / U2", 7, 0, 0, 0},
    {"var d: Double; begin d := U1; Result := d / U2; end;", 7, 0, 0, 0},
    {"U1 / U2", 0, 0, 0, 0},
    {"U1 / U2 + 1", -7, 0, 0, 0},
    {"Sqrt(U1)", -1, 0, 0, 0},
    {"Ln(U1)", 0, 0, 0, 0},
    {"Ln(U1)", -1, 0, 0, 0},
    {"Exp(U1)", 1000, 0, 0, 0},
    {"U1 * 1.0E300 * U2 * 1.0E300", 1, 1, 0, 0},
    {"Power(U1, U2 / 3)", -8, 1, 0, 0},
    {"Power(U1, U2)", 0, -1, 0, 0},
    {"StrToInt('z' + Str(U1))", 1, 0, 0, 0},
    {"StrToFloat('x' + Str(U1))", 1, 0, 0, 0},
    {"PS_IF('abc', U1, U2)", 1, 2, 0, 0},
    {"Round(U1 * 1.0E300)", 1, 0, 0, 0},
    {"Trunc(-U1 * 1.0E19)", 1, 0, 0, 0},
    {"var v: Variant;\nbegin\n  v := 'abc';\n  Result := v + U1;\nend;", 1, 0, 0, 0},
    // --- the ordinal types: assignment wraps to the type's range
    {"var b: Byte; w: Word; si: ShortInt; sm: SmallInt; c: Cardinal;\nbegin\n  b := U1; w := U2; si := U3; sm := U4 * 3;"
     " c := U1 * U2;\n  Result := Str(b) + ' ' + Str(w) + ' ' + Str(si) + ' ' + Str(sm) + ' ' + Str(c);\nend;",
     -1, -32768, 200, 32767},
    {"var b: Byte; w: Word; si: ShortInt; sm: SmallInt; c: Cardinal;\nbegin\n  b := U1; w := U2; si := U3; sm := U4 * 3;"
     " c := U1 * U2;\n  Result := Str(b) + ' ' + Str(w) + ' ' + Str(si) + ' ' + Str(sm) + ' ' + Str(c);\nend;",
     1234, -4321, -129, -12345},
    // unsigned operands are added and multiplied as a QWord, which a
    // negative difference wraps to a huge number
    {"var b: Byte; w: Word;\nbegin\n  b := U1; w := U2;\n  Result := Str(b + 200 - 500) + ' ' + Str((b + 200 - 500) div 7) + ' ' +"
     " Str(b + 200 - 500 < 0) + ' ' + Str(w * w * w * w) + ' ' + Str(w - 60000) + ' ' + Str(b * w);\nend;",
     10, -1, 0, 0},
    {"var hi, lo: Byte; d: Double; i: Integer;\nbegin\n  hi := U1; lo := U2;\n  d := (hi shl 8) + lo - 32768;\n"
     "  i := (hi shl 8) + lo - 32768;\n  Result := Str(d) + ' ' + Str(i) + ' ' + Str(hi * 256 + lo - 32768);\nend;",
     0x12, 0x34, 0, 0},
    {"var w: Word; d: Double;\nbegin\n  w := U1;\n  d := w + 40000 - 100000;\n  Result := d / U2;\nend;", 7, 3, 0, 0},
    // not and the shifts keep the narrow types' widths
    {"var b: Byte; w: Word; si: ShortInt;\nbegin\n  b := U1; w := U2; si := U3;\n  Result := Str(not b) + ' ' + Str(not w) + ' ' +"
     " Str(not si) + ' ' + Str(b shl 24) + ' ' + Str(w shl U4) + ' ' + Str(si shr 1) + ' ' + Str(b and si) + ' ' +"
     " Str(b or si) + ' ' + Str(w xor b);\nend;",
     200, 60000, -100, 20},
    {"var b: Byte; w: Word; si: ShortInt;\nbegin\n  b := U1; w := U2; si := U3;\n  Result := Str(not b) + ' ' + Str(not w) + ' ' +"
     " Str(not si) + ' ' + Str(b shl 24) + ' ' + Str(w shl U4) + ' ' + Str(si shr 1) + ' ' + Str(b and si) + ' ' +"
     " Str(b or si) + ' ' + Str(w xor b);\nend;",
     -32768, 32767, 127, 40},
    {"var c, d: Cardinal;\nbegin\n  c := U1; d := U2;\n  Result := Str(c + d) + ' ' + Str(c - d) + ' ' + Str(c * d) + ' ' +"
     " Str(c div 3) + ' ' + Str(c mod 1000) + ' ' + Str(c shl 4) + ' ' + Str(not c) + ' ' + Str(c > d) + ' ' + Str(c / 2);\nend;",
     -5, 32767, 0, 0},
    {"var b: Byte; si: ShortInt; w: Word; c: Char; c2: Cardinal;\nbegin\n  b := U1; Inc(b, U2); si := U3; Dec(si, 100); w := 0; Dec(w);\n"
     "  c := 'y'; Inc(c, 3); c2 := 1; Dec(c2, 2);\n  Result := Str(b) + ' ' + Str(si) + ' ' + Str(w) + ' ' + c + ' ' + Str(c2);\nend;",
     250, 10, -100, 0},
    // a for loop's bounds are taken in its variable's type
    {"var b: Byte; n: Integer;\nbegin\n  n := 0;\n  for b := U1 to U2 do n := n * 3 + b;\n  Result := n;\nend;", -6, 255, 0, 0},
    {"var b: Byte; n: Integer;\nbegin\n  n := 7;\n  for b := U1 to U2 do n := n * 3 + b;\n  Result := n;\nend;", 250, 260, 0, 0},
    {"var c: Char; s: string;\nbegin\n  s := '';\n  for c := Chr(U1) downto 'a' do s := s + c;\n  Result := s;\nend;", 102, 0, 0, 0},
    // typecasts, Ord, Chr, Succ, Pred, High and Low of the types
    {"Str(Byte(U1)) + ' ' + Str(ShortInt(U1)) + ' ' + Str(Word(U2)) + ' ' + Str(SmallInt(U2 * 3)) + ' ' + Str(Cardinal(U3))"
     " + ' ' + Str(Integer(U1 * 100000)) + ' ' + Str(Ord(Char(U4))) + ' ' + Str(Word(Char(U4)))",
     -32768, 32767, -1, 321},
    {"Str(High(Byte)) + ' ' + Str(Low(ShortInt)) + ' ' + Str(High(Word) + U1) + ' ' + Str(High(Integer) + U1) + ' ' +"
     " Str(Low(Int64)) + ' ' + Str(High(Cardinal)) + ' ' + Str(Succ(U1)) + ' ' + Pred(Chr(U2)) + Succ('a') + ' ' + Str(Ord(High(Char)))",
     32767, 66, 0, 0},
    {"var b: Byte; c: Cardinal; si: ShortInt;\nbegin\n  b := U1; c := U2; si := U3;\n  Result := Str(Min(b, si)) + ' ' +"
     " Str(Max(c, c + 1)) + ' ' + Str(Abs(si)) + ' ' + Str(Abs(c)) + ' ' + Str(Min(c, si)) + ' ' + Str(Max(b, 1.5));\nend;",
     255, -1, -128, 0},
    // Single: its own precision in arithmetic and in FloatToStr
    {"var s: Single; d: Double;\nbegin\n  s := U1 / 7; d := s;\n  Result := Str(s * U2) + ' ' + Str(d) + ' ' + Str(s + 0.1) + ' ' +"
     " FloatToStr(s) + ' ' + FloatToStr(s * 3) + ' ' + Str(s / U3) + ' ' + Str(s > d);\nend;",
     -32768, 12345, 3, 0},
    {"var s: Single; b: Byte;\nbegin\n  b := U1; s := 1.5;\n  Result := b / s + s * b - b * 0.1 + U2 / s;\nend;", 200, -7, 0, 0},
    {"var s: Single;\nbegin\n  s := U1 * 1.0E300;\n  Result := s;\nend;", 1, 0, 0, 0},
    {"var s: Single;\nbegin\n  s := U1 * 1.0E-300;\n  Result := FloatToStr(s) + FloatToStr(U1 / 3.0E7);\nend;", 1, 0, 0, 0},
    // Char: an ordinal, and a text of one character
    {"var c, d: Char;\nbegin\n  c := Chr(U1); d := 'x';\n  Result := c + d + Str(c < d) + Str(Ord(c)) + Str(c = #65) + UpperCase(d) + Str(d = 'x') + c;\nend;",
     65, 0, 0, 0},
    {"var c: Char; v: Variant;\nbegin\n  v := U1; c := v;\n  Result := Str(Ord(c)) + c + 'z';\nend;", -42, 0, 0, 0},
    // --- typed constants
    {"const K: Double = 1.5; N: Integer = 7; S: string = 'ab'; C: Char = 'z'; F: Single = 0.1; W: Word = 65535;\n"
     "begin\n  Result := Str(U1 * K + N) + S + C + Str(F * U2) + Str(W + U1);\nend;",
     -3, 1000, 0, 0},
    {"const T: array[0..4] of Double = (0.0, 1.5, 3.25, 7, 12.5);\n  M: array[1..2, 1..3] of Integer = ((1, 2, 3), (4, 5, 6));\n"
     "begin\n  Result := T[Abs(U1) mod 5] * U2 + M[2, Abs(U3) mod 3 + 1] + T[4] * M[1][3];\nend;",
     -32768, 32767, -7, 0},
    // a calibration table interpolated, as sites keep them
    {"const R: array[0..4] of Double = (80.31, 100.0, 119.4, 138.51, 157.33);\n  T: array[0..4] of Double = (-50, 0, 50, 100, 150);\n"
     "var x: Double; k: Integer;\nbegin\n  x := U1 / 100;\n  k := 0;\n  while (k < 3) and (x > R[k + 1]) do Inc(k);\n"
     "  Result := T[k] + (x - R[k]) * (T[k + 1] - T[k]) / (R[k + 1] - R[k]);\nend;",
     10873, 0, 0, 0},
    {"const R: array[0..4] of Double = (80.31, 100.0, 119.4, 138.51, 157.33);\n  T: array[0..4] of Double = (-50, 0, 50, 100, 150);\n"
     "var x: Double; k: Integer;\nbegin\n  x := U1 / 100;\n  k := 0;\n  while (k < 3) and (x > R[k + 1]) do Inc(k);\n"
     "  Result := T[k] + (x - R[k]) * (T[k + 1] - T[k]) / (R[k + 1] - R[k]);\nend;",
     -32768, 0, 0, 0},
    // --- functions and procedures of the procedure's own
    {"function Sq(x: Double): Double;\nbegin\n  Result := x * x;\nend;\n\nbegin\n  Result := Sq(U1 / 3) + Sq(U2);\nend;", -32768, 32767, 0, 0},
    {"procedure Swap(var a, b: Integer);\nvar t: Integer;\nbegin\n  t := a; a := b; b := t;\nend;\n\nvar x, y: Integer;\n"
     "begin\n  x := U1; y := U2;\n  Swap(x, y);\n  Result := x * 100000 + y;\nend;",
     -32768, 32767, 0, 0},
    {"function Pad(const s: string; n: Integer): string;\nbegin\n  Result := s;\n  while Length(Result) < n do Result := ' ' + Result;\nend;\n\n"
     "begin\n  Result := Pad(IntToStr(U1), 8) + '|' + Pad('x', U2);\nend;",
     -1234, 3, 0, 0},
    {"function Fib(n: Integer): Int64;\nbegin\n  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\nend;\n\n"
     "begin\n  Result := Fib(Abs(U1) mod 20 + 5);\nend;",
     -32768, 0, 0, 0},
    {"function Fact(n: Integer): Int64;\nbegin\n  if n <= 1 then Exit(1);\n  Result := n * Fact(n - 1);\nend;\n\nbegin\n  Result := Fact(U1);\nend;",
     25, 0, 0, 0},
    {"var total: Integer;\n\nprocedure Add(k: Integer);\nbegin\n  if k < 0 then Exit;\n  total := total + k;\nend;\n\n"
     "var i: Integer;\nbegin\n  total := 0;\n  for i := U1 to U2 do Add(i * 3);\n  Result := total;\nend;",
     -5, 100, 0, 0},
    {"function Half(x: Integer): Double;\nbegin\n  Half := x / 2;\nend;\n\nbegin\n  Result := Half(U1) + Half(U2);\nend;", 32767, -32768, 0, 0},
    {"function Outer(x: Integer): Integer;\nvar k: Integer;\n\n  function Inner(y: Integer): Integer;\n  begin\n    Inner := y + k;\n"
     "    k := k + 1;\n  end;\n\nbegin\n  k := x * 2;\n  Result := Inner(x);\n  Result := Result * 10 + Inner(1);\nend;\n\nbegin\n  Result := Outer(U1);\nend;",
     -32768, 0, 0, 0},
    {"function Count(var n: Integer; step: Byte): Boolean;\nbegin\n  n := n + step;\n  Result := n > 100;\nend;\n\n"
     "var n, k: Integer;\nbegin\n  n := U1; k := 0;\n  while not Count(n, U2) do Inc(k);\n  Result := k * 1000 + n;\nend;",
     -500, 300, 0, 0},
    {"function R2T(r: Double): Double;\nconst A = 3.9083E-3; B = -5.775E-7; R0 = 100;\nbegin\n"
     "  Result := (-A + Sqrt(A * A - 4 * B * (1 - r / R0))) / (2 * B);\nend;\n\nbegin\n  Result := R2T(100 + U1 / 100);\nend;",
     3851, 0, 0, 0},
    {"function Sign(x: Variant): Variant;\nbegin\n  if x > 0 then Result := 'plus' else if x < 0 then Result := -1 else Result := x;\nend;\n\n"
     "begin\n  Result := Str(Sign(U1)) + Str(Sign(U2)) + Str(Sign(U3 / 4));\nend;",
     7, -7, 0, 0},
    {"procedure Note(var s: string; const t: string; n: Integer);\nvar i: Integer;\nbegin\n  for i := 1 to n do s := s + t;\nend;\n\n"
     "var s: string;\nbegin\n  s := '<';\n  Note(s, IntToStr(U1), 3);\n  Note(s, '>', U2);\n  Result := s;\nend;",
     -32768, 2, 0, 0},
    // --- Format, Delete, Insert, StrToFloat
    {"Format('%d|%5d|%-5d|%.3d|%x|%.4x|%u|%d', [U1, U2, U3, U4, U1, U2, U3, U1 * 100000])", -32768, 32767, -1, 5},
    {"Format('%d|%5d|%-5d|%.3d|%x|%.4x|%u|%d', [U1, U2, U3, U4, U1, U2, U3, U1 * 100000])", 255, -7, 0, -12},
    {"Format('%f|%.1f|%.0f|%e|%.3e|%g|%.4g|%10.2f|%-10.3f|', [U1 / 7, U2 / 3, U3 * 0.5, U4 * 1.5, U1 / 1000, U2 / 9,"
     " U3 * 1.1, U4 / 11, U1 * 0.01])",
     -32768, 32767, 5, -3},
    {"Format('%f|%.1f|%.0f|%e|%.3e|%g|%.4g|%10.2f|%-10.3f|', [U1 / 7, U2 / 3, U3 * 0.5, U4 * 1.5, U1 / 1000, U2 / 9,"
     " U3 * 1.1, U4 / 11, U1 * 0.01])",
     1, -1, -1, 0},
    {"Format('%s=%s %s %5s|%-4s|%.2s', ['U1', IntToStr(U1), Chr(65 + Abs(U2) mod 26), 'ab', 'c', 'xyz'])", 42, -32768, 0, 0},
    {"var b: Byte; w: Word; c: Cardinal; i: Int64; s: Single; v: Variant;\nbegin\n  b := U1; w := U2; c := U1; i := U2 * 1000000000; s := U1 / 3;"
     " v := U2;\n  Result := Format('%d %d %d %d %x %f %s %d', [b, w, c, i, i, s, v, Int64(U1)]);\nend;",
     -2, -3, 0, 0},
    // a type letter the runtime does not know writes the previous text again
    {"Format('%2:s %0:s %1:d|%3:*d|%-*d|%%|%q|%5q', ['a', U1, 'c', 6, U2, 4, U3])", 5, -6, 7, 0},
    {"Format('%d', [U1 / 2])", 1, 0, 0, 0},
    {"Format('%d %d', [U1])", 1, 0, 0, 0},
    {"Format('%5', [U1])", 1, 0, 0, 0},
    {"Format('%s', [U1])", 1, 0, 0, 0},
    {"var s: string;\nbegin\n  s := 'hello world';\n  Delete(s, U1, U2);\n  Insert('[' + IntToStr(U3) + ']', s, U4);\n  Result := s;\nend;",
     3, 2, 7, 1},
    {"var s: string;\nbegin\n  s := 'hello world';\n  Delete(s, U1, U2);\n  Insert('[' + IntToStr(U3) + ']', s, U4);\n  Result := s;\nend;",
     0, 5, -3, 100},
    {"var s: string;\nbegin\n  s := 'hello world';\n  Delete(s, U1, U2);\n  Insert('[' + IntToStr(U3) + ']', s, U4);\n  Result := s;\nend;",
     11, 32767, -32768, -32768},
    {"var s: string;\nbegin\n  s := 'hello world';\n  Delete(s, U1, U2);\n  Insert('', s, U4);\n  Result := s;\nend;",
     -1, -1, 0, 6},
    {"StrToFloat('1.5') * U1 + StrToFloat(IntToStr(U2) + '.25') + StrToFloat('-2,5E1')", 3, -7, 0, 0},
    {"FloatToStr(StrToFloat('0,1') * U1) + ' ' + FloatToStr(U1 / 3) + ' ' + FloatToStr(StrToFloat(IntToStr(U2) + '.3'))",
     -32768, 12345, 0, 0},
    // --- labels and goto within one routine
    {"label again;\nvar n, steps: Integer;\nbegin\n  n := U1; steps := 0;\nagain:\n  if n > 1 then begin\n"
     "    if Odd(n) then n := 3 * n + 1 else n := n div 2;\n    Inc(steps);\n    goto again;\n  end;\n  Result := steps;\nend;",
     27, 0, 0, 0},
    {"label done;\nvar i, j: Integer;\nbegin\n  Result := -1;\n  for i := 1 to 50 do\n    for j := 1 to 50 do\n"
     "      if i * j = U1 then begin\n        Result := i * 1000 + j;\n        goto done;\n      end;\ndone:\nend;",
     391, 0, 0, 0},
    {"function F(x: Integer): Integer;\nlabel 1, 2;\nbegin\n  Result := 0;\n1: Inc(Result);\n  x := x div 2;\n  if x <> 0 then goto 1;\n"
     "  goto 2;\n  Result := -1;\n2:\nend;\n\nbegin\n  Result := F(U1) * 100 + F(U2);\nend;",
     -32768, 32767, 0, 0},
    {"label l2;\nbegin\n  Result := 0;\n  if U1 > 0 then goto l2;\n  if U1 < -5 then begin\n    Result := 5;\n"
     "    l2: Result := Result + 7;\n  end;\nend;",
     1, 0, 0, 0},
    // --- the types, routines and texts at their edges
    {"const C = 200 + 200 - 500; D = -(-128); E = not 0; F = 1 shl 31;\nbegin\n  Result := Str(C * U1) + ' ' + Str(D * U1) + ' ' + Str(E * U1) + ' ' + Str(Abs(-128) + U1) + ' ' + Str(F * U1) + ' ' + Str(Abs(-32768) * U1);\nend;", 3, 0, 0, 0},
    {"var b: Byte; i: Integer;\nbegin\n  b := U1; i := U2;\n  Result := Str(b + 200 > i) + Str(b + 200 - 500 > i) + Str((b + 200 - 500) div i) + Str((b + 200 - 500) mod 7);\nend;", 10, -5, 0, 0},
    {"var b: Byte; v: Variant;\nbegin\n  b := U1; v := b;\n  Result := v * v + v shl 3;\nend;", 200, 0, 0, 0},
    {"var c: Char;\nbegin\n  c := Chr(U1);\n  Result := Str(c = 'ab') + Str(c < 'ab') + Str('a' + c = 'aa');\n  case c of 'a'..'f': Result := Result + '1'; 'x', 'y': Result := Result + '2'; else Result := Result + '3'; end;\nend;", 97, 0, 0, 0},
    {"var i, n: Integer;\nprocedure Shrink;\nbegin\n  n := n - 1;\nend;\nbegin\n  n := U1; Result := 0;\n  for i := 1 to n do begin Shrink; Result := Result + i; end;\n  Result := Result * 1000 + n;\nend;", 10, 0, 0, 0},
    {"procedure Down(var k: Integer; depth: Integer);\nbegin\n  if depth > 0 then begin k := k * 2 + depth; Down(k, depth - 1); end;\nend;\nvar k: Integer;\nbegin\n  k := U1;\n  Down(k, 10);\n  Result := k;\nend;", -3, 0, 0, 0},
    {"var b: Byte; c: Char; w: Word;\nbegin\n  b := U1; c := Chr(U2); w := U3;\n  Result := Str(Succ(b)) + ' ' + Str(Pred(b)) + ' ' + Succ(c) + ' ' + Str(Pred(w)) + ' ' + Str(Ord(Pred(c)));\nend;", 255, 0, 0, 0},
    {"var b: Byte; c: Cardinal; i: Int64;\nbegin\n  b := U1; c := U2; i := U3;\n  Result := Str(b shl U4) + ' ' + Str(c div U4) + ' ' + Str(i * c) + ' ' + Str(c * c * c) + ' ' + Str(c - i);\nend;", 200, -1, -7, -3},
    {"var c: Char; v: Variant; s: string;\nbegin\n  c := 'q'; v := c; s := v + c + 'x';\n  Result := s + Str(Length(c)) + Str(Str(v) = 'q');\nend;", 0, 0, 0, 0},
    {"Format('%.1f|%.0f|%.2f|%e|%g', [-0.04 * U1, -0.4 * U1, -0.0 * U1, -0.0 * U1, -0.0 * U1])", 1, 0, 0, 0},
    {"var s: Single;\nbegin\n  s := U1;\n  Result := Format('%f %e %g %s', [s / 3, s / 3, s / 3, FloatToStr(s / 3)]);\nend;", 10, 0, 0, 0},
    {"var si: ShortInt; sm: SmallInt;\nbegin\n  si := U1; sm := U2;\n  Result := Str(si * sm) + ' ' + Str(si div sm) + ' ' + Str(si shl 28) + ' ' + Str(sm shr 3) + ' ' + Str(-si) + ' ' + Str(si - sm) + ' ' + Str(si xor sm) + ' ' + Str(si and sm);\nend;", -128, -32768, 0, 0},
    {"var b: Boolean; i: Integer;\nbegin\n  b := U1 > 0; i := Ord(b) + Ord(not b) * 10;\n  Result := Str(i) + Str(Succ(False)) + Str(Pred(True)) + Str(Ord(High(Boolean)));\nend;", 1, 0, 0, 0},
    {"var w: Word; b: Byte; x: Double;\nbegin\n  w := U1; b := U2;\n  x := w / b;\n  Result := Str(x) + ' ' + Str(w * 0.5) + ' ' + Str(b - w) + ' ' + Str(w mod b) + ' ' + Str(Odd(w)) + ' ' + Str(w = b);\nend;", 1000, 7, 0, 0},
    {"var a: Integer; b: Byte;\nbegin\n  a := U1; b := U2;\n  Result := Str(Max(a, b)) + ' ' + Str(Min(a, b)) + ' ' + Str(Max(b * 1.5, a)) + ' ' + Str(Abs(b - 300));\nend;", -32768, 255, 0, 0},
    {"var s: string;\nbegin\n  s := 'x' + IntToStr(U1);\n  Result := Copy(s, U2, U3) + '|' + Str(Pos('1', s)) + UpperCase(s[1]) + LowerCase('AbC') + Trim('  ' + s[2] + ' ');\nend;", 12345, 2, 3, 0},
    {"IntToStr(Byte(U1)) + IntToStr(Word(U1) * Word(U2)) + IntToStr(Cardinal(U1) + Cardinal(U2))", -1, -1, 0, 0},
};

// Cases that need Free Pascal's range checks to fail where the interpreter
// always checks: array indices and string indices. None of them stores a value
// out of its variable's range (which the checks would also catch).
const Case kRangeCheckedCases[] = {
    // --- static arrays, one and two dimensions
    {"var a: array[0..3] of Integer; i: Integer;\nbegin\n  for i := 0 to 3 do a[i] := U1 * i;\n  Result := a[U2];\nend;", -32768, 2, 0, 0},
    {"var a: array[0..3] of Integer; i: Integer;\nbegin\n  for i := 0 to 3 do a[i] := U1 * i;\n  Result := a[U2];\nend;", 5, 4, 0, 0},
    {"var a: array[0..3] of Integer; i: Integer;\nbegin\n  for i := 0 to 3 do a[i] := U1 * i;\n  Result := a[U2];\nend;", 5, -1, 0, 0},
    {"var a: array[0..3] of Integer;\nbegin\n  a[U1] := 1;\n  Result := a[0];\nend;", 32767, 0, 0, 0},
    {"var m: array[1..3, 1..3] of Double; i, j: Integer;\nbegin\n  for i := 1 to 3 do\n    for j := 1 to 3 do m[i, j] := U1 / (i + j);\n"
     "  Result := m[U2, U3] + m[2][3];\nend;",
     -32768, 3, 1, 0},
    {"var m: array[1..3, 1..3] of Double; i, j: Integer;\nbegin\n  for i := 1 to 3 do\n    for j := 1 to 3 do m[i, j] := U1 / (i + j);\n"
     "  Result := m[U2, U3] + m[2][3];\nend;",
     7, 3, 4, 0},
    {"var m: array[-2..2] of array[0..1] of Int64; i: Integer;\nbegin\n  for i := -2 to 2 do begin m[i, 0] := i * U1; m[i][1] := m[i, 0] * U2; end;\n"
     "  Result := m[U3][1] + m[-2, 0];\nend;",
     -32768, 32767, -2, 0},
    {"var cnt: array['a'..'e'] of Integer; f: array[Boolean] of string; s: string; i: Integer;\nbegin\n"
     "  s := 'abcabe' + Chr(U1);\n  for i := 1 to Length(s) do\n    if (s[i] >= 'a') and (s[i] <= 'e') then Inc(cnt[s[i]]);\n"
     "  f[False] := 'no'; f[True] := 'yes';\n  Result := Str(cnt['a']) + Str(cnt['e']) + f[U2 > 0];\nend;",
     97, -1, 0, 0},
    {"var a, b: array[1..3] of string;\nbegin\n  a[1] := 'x'; a[2] := IntToStr(U1); a[3] := a[1] + a[2];\n  b := a;\n  a[1] := 'changed';\n"
     "  Result := b[1] + b[3] + a[1];\nend;",
     -32768, 0, 0, 0},
    {"var a: array[Byte] of Word; b: Byte; i: Integer;\nbegin\n  for i := 0 to 255 do a[i] := i * 257;\n  b := U1;\n  Result := a[b] + a[b + 1];\nend;",
     -1, 0, 0, 0},
    {"type TArr = array[1..5] of Integer;\n\nprocedure Fill(var a: TArr; v: Integer);\nvar i: Integer;\nbegin\n"
     "  for i := 1 to 5 do a[i] := v * i;\nend;\n\nfunction Total(const a: TArr): Integer;\nvar i: Integer;\nbegin\n"
     "  Result := 0;\n  for i := Low(a) to High(a) do Result := Result + a[i];\nend;\n\nfunction Bump(a: TArr): Integer;\nbegin\n"
     "  a[1] := 1000;\n  Result := a[1] + Length(a);\nend;\n\nvar x: TArr;\nbegin\n  Fill(x, U1);\n"
     "  Result := Str(Total(x)) + ' ' + Str(Bump(x)) + ' ' + Str(x[1]);\nend;",
     -32768, 0, 0, 0},
    // an array reached through var parameters, from a nested procedure, and copied
    {"type TArr = array[1..3] of Integer;\nvar g: TArr;\n\nprocedure B(var y: TArr; k: Integer);\nbegin\n  y[k] := y[k] * 10;\nend;\n\n"
     "procedure A(var x: TArr);\n\n  procedure Inner;\n  begin\n    x[2] := x[2] + g[3];\n    B(x, 1);\n  end;\n\nbegin\n"
     "  Inner;\n  B(x, 3);\nend;\n\nfunction Sum(const a: TArr): Integer;\nvar i: Integer;\n\n  function Zeroed(b: TArr): Integer;\n"
     "  begin\n    b[1] := 0;\n    Result := b[1] + b[2] + b[3] + a[1];\n  end;\n\nbegin\n  Result := 0;\n"
     "  for i := 1 to 3 do Result := Result + a[i];\n  Result := Result * 1000 + Zeroed(a);\nend;\n\n"
     "begin\n  g[1] := U1; g[2] := U2; g[3] := U3;\n  A(g);\n  Result := Sum(g);\nend;",
     -32768, 32767, 12345, 0},
    {"procedure Twice(var v: Double);\nbegin\n  v := v * 2;\nend;\n\nvar a: array[0..2] of Double;\nbegin\n  a[1] := U1 / 3;\n"
     "  Twice(a[1]);\n  Twice(a[U2]);\n  Result := a[1];\nend;",
     32767, 1, 0, 0},
    // --- string indexing, 1-based and checked
    {"var s: string; i: Integer;\nbegin\n  s := IntToStr(U1);\n  Result := '';\n  for i := Length(s) downto 1 do Result := Result + s[i];\nend;",
     -32768, 0, 0, 0},
    {"var s: string;\nbegin\n  s := 'abcdef';\n  s[U1] := 'X';\n  s[1] := Chr(Ord(s[2]) + U2);\n  Result := s;\nend;", 3, 1, 0, 0},
    {"var s: string;\nbegin\n  s := 'abcdef';\n  s[U1] := 'X';\n  Result := s;\nend;", 0, 0, 0, 0},
    {"var s: string;\nbegin\n  s := 'abcdef';\n  Result := s[U1];\nend;", 7, 0, 0, 0},
    {"function Rev(const s: string): string;\nbegin\n  if Length(s) <= 1 then Result := s\n"
     "  else Result := Rev(Copy(s, 2, Length(s))) + s[1];\nend;\n\nbegin\n  Result := Rev(IntToStr(U1) + 'abc');\nend;",
     -32768, 0, 0, 0},
};
// clang-format on

// The library as the procedures see it, Extended mapped to Double, and
// StrToFloat with its deliberate difference; the rest comes from System,
// SysUtils and Math.
const char* const kPrelude = R"(
function now: Double; begin Result := SysUtils.Now; end;
function Int(const X: Double): Double; var e: Extended; begin e := X; Result := System.Int(e); end;
function Frac(const X: Double): Double; var e: Extended; begin e := X; Result := System.Frac(e); end;
function Exp(const X: Double): Double; var e: Extended; begin e := X; Result := System.Exp(e); end;
function Cos(const X: Double): Double; var e: Extended; begin e := X; Result := System.Cos(e); end;
function Sin(const X: Double): Double; var e: Extended; begin e := X; Result := System.Sin(e); end;
function Ln(const X: Double): Double; var e: Extended; begin e := X; Result := System.Ln(e); end;
function ArcTan(const X: Double): Double; var e: Extended; begin e := X; Result := System.ArcTan(e); end;
function Sqrt(const X: Double): Double; var e: Extended; begin e := X; Result := System.Sqrt(e); end;
function Sqr(const X: Double): Double; var e: Extended; begin e := X; Result := System.Sqr(e); end;
function Pi: Double; begin Result := System.Pi; end;
function Power(const Base, Exponent: Double): Double;
var b, e: Extended; begin b := Base; e := Exponent; Result := Math.Power(b, e); end;
function Tan(const X: Double): Double; var e: Extended; begin e := X; Result := Math.Tan(e); end;
function Str(const Value: Variant): string; begin Result := VarToStr(Value); end;
// deliberately unlike SysUtils: a decimal point reads as well as the comma
function StrToFloat(const S: string): Extended;
var fs: TFormatSettings;
begin
  if TryStrToFloat(S, Result) then Exit;
  fs := DefaultFormatSettings; fs.DecimalSeparator := '.';
  if TryStrToFloat(S, Result, fs) then Exit;
  Result := SysUtils.StrToFloat(S);
end;
function FormatDateTime(const Fmt: string; const Value: Variant): string;
begin Result := SysUtils.FormatDateTime(Fmt, Double(Value)); end;
function PS_IF(const Expr: Variant; const Statment1, Statment2: Variant): Variant;
var b: Boolean;
begin
  if VarType(Expr) = varBoolean then b := Expr else b := Expr <> 0;
  if b then Result := Statment1 else Result := Statment2;
end;
procedure Emit(const v: Variant);
var d: Double; s: string; i: Integer;
begin
  case VarType(v) of
    varEmpty: WriteLn('E');
    varBoolean: if v then WriteLn('BTrue') else WriteLn('BFalse');
    varDouble, varSingle: begin d := v; WriteLn('D', IntToHex(PInt64(@d)^, 16)); end;
    varShortInt, varSmallInt, varInteger, varByte, varWord, varLongWord, varInt64:
      WriteLn('I', IntToStr(Int64(v)));
    varQWord: WriteLn('I', UIntToStr(QWord(v)));
  else
    if VarIsStr(v) then begin
      s := VarToStr(v); Write('S');
      for i := 1 to Length(s) do Write(IntToHex(Ord(s[i]), 2));
      WriteLn;
    end else WriteLn('?', VarType(v));
  end;
end;
)";

// Writes each byte of `s` as two uppercase hex digits, the same form Emit uses for strings with
// IntToHex(Ord(s[i]), 2). For example, "ab" becomes "6162". Because the text is hex-encoded, a CR,
// LF or non-ASCII byte inside a result cannot split a line or change it, so each run still gives
// exactly one line to compare.
std::string Hex(const std::string& s) {
    std::string out;
    // Room for two digits and the terminating zero that snprintf always writes.
    char buf[4];
    // Reading the byte as unsigned char keeps bytes of 0x80 and above as two digits. With a plain
    // signed char they would be sign-extended into a longer hex number.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// The interpreter's line for one case, in the format Emit prints.
std::string Interpret(const std::string& text, const Case& c) {
    // Every path of the case ends in one string, so a failure turns into a line that can differ
    // from the reference rather than into a crash of the test.
    try {
        // The interpreter gets the case's four inputs directly. The Pascal program gets them
        // through the globals U1 to U4, which it reads from inputs.txt for each run.
        TPSExpress e(c.u1, c.u2, c.u3, c.u4);
        // Compile errors are thrown here and reach the "compile:" branch below. No line of the
        // reference program starts with that text, so a text the interpreter will not compile
        // always shows up as a mismatch.
        e.Compile(text);
        // Run-time errors are thrown from here and become the "X" line, to be compared with the
        // message Free Pascal's exception handler prints.
        const procedure::Value v = e.Run();
        using K = procedure::Value::Kind;
        switch (v.kind) {
            case K::Empty: return "E";
            // The Boolean is held in the integer field. Any non-zero value prints as BTrue, as
            // Emit prints a true variant.
            case K::Bool: return v.i ? "BTrue" : "BFalse";
            // When the u64 flag is set, the 64-bit field is printed as unsigned, which matches
            // Emit's varQWord branch and its UIntToStr. For example, -290 with the flag set prints
            // as I18446744073709551326. Without the flag it prints signed, which matches Int64(v)
            // for the other integer variant types.
            case K::Int: return "I" + (v.u64 ? std::to_string(static_cast<uint64_t>(v.i)) : std::to_string(v.i));
            case K::String: return "S" + Hex(v.s);
            // A real is compared by its bit pattern, not its decimal text, so the test catches a
            // difference in the last bit. For example, 0.5 prints as D3FE0000000000000.
            case K::Double: {
                uint64_t bits;
                // memcpy copies the double's bits into an integer without breaking strict
                // aliasing. Emit reads the same bits through PInt64(@d)^.
                std::memcpy(&bits, &v.d, sizeof bits);
                char buf[32];
                // Sixteen uppercase hex digits with leading zeros, matching IntToHex(..., 16) in
                // Emit.
                std::snprintf(buf, sizeof buf, "D%016" PRIX64, bits);
                return buf;
            }
        }
    } catch (const EPSRunError& e) {
        // The reason text must equal the message of the exception Free Pascal raises, for example
        // on a division by zero or a bad StrToInt. The reference program prints 'X' followed by
        // E.Message in the same form.
        return "X" + e.Reason();
    } catch (const Exception& e) {
        // Reached for exceptions that are not run errors, such as compile failures. The lowercase
        // prefix never equals a reference line.
        return std::string("compile: ") + e.what();
    }
    // Reached only for a kind the switch does not list. The reference program prints '?' followed
    // by a variant type number, so a bare "?" never matches and such a value is reported.
    return "?";
}

// Gives the text a case is compiled from: its own text, or the default procedure when the text is
// null. Both the interpreter and the reference program use this result, so a null entry tests the
// default procedure on both sides.
std::string CaseText(const Case& c) { return c.text ? c.text : DefaultProcedure(); }

// Formulas run over many inputs across the whole 16-bit range: the last bits
// of the reals must agree everywhere, not only at the chosen points.
const char* const kSweeps[] = {
    nullptr,  // the default procedure
    "(U4 - 2 * U3) / ((U1 - U2) / Ri)",
    "U1 * 0.1 + U2 / 7 - Sqrt(Abs(U3)) * Ln(Abs(U4) + 1)",
    "Power(Abs(U1) / 1000, U2 / 10000)",
    "Exp(U3 / 10000)",
    "Cos(U4)",
    "ArcTan(U1 / 100)",
    "Sin(U4) + Tan(U3 / 1000)",
    "Tan(U4) + Sqrt(Abs(U3) * 0.1)",
    "FloatToStr(U1 * 0.001 + U2) + ' ' + Str(Sqrt(Abs(U3)) * U4)",
    "Str(U1 / U2) + ' ' + Str(U3 * 1.5 + U4 * 0.01)",
    "Round(U1 / U2 * 100) div 3 + U3 mod (U4 or 1) + (U1 shl 3) xor U2",
    "var b: Byte; w: Word; si: ShortInt; c: Cardinal;\nbegin\n  b := U1; w := U2; si := U3; c := U4;\n"
    "  Result := Str(b * w - si) + ' ' + Str((b shl 8) + w - 32768) + ' ' + Str(w div (b or 1)) + ' ' + Str(not si) + ' ' +"
    " Str(c + U1) + ' ' + Str(si * 0.1) + ' ' + Str(w * 1.5 - b);\nend;",
    "Format('%.2f %e %g %.5g %8.3f %d %x %.1e', [U1 / U2, U3 / 7, U4 / 3, U1 / 1000, U2 / 13, U3, U4, U1 / 1000000])",
    "var s: Single;\nbegin\n  s := U1 / U2;\n  Result := FloatToStr(s) + ' ' + FloatToStr(s * U3) + ' ' + FloatToStr(StrToFloat('0,1') * U4);\nend;",
    "function Poly(x: Double): Double;\nconst C: array[0..3] of Double = (1.5, -0.25, 0.125, 3.0E-5);\nvar k: Integer;\nbegin\n"
    "  Result := 0;\n  for k := 3 downto 0 do Result := Result * x + C[k];\nend;\n\nbegin\n  Result := Poly(U1 / 100) - Poly(U2 / 1000);\nend;",
};
// The number of random input sets run through each sweep formula. With the sixteen formulas of
// kSweeps, this adds 4800 runs after the table's cases.
constexpr int kSweepRuns = 300;

// One line of inputs.txt and one line of the reference output. runs_ keeps them in the order both
// files use, so the k-th run pairs with the k-th expected line.
struct TableRun {
    // The same index picks the text from texts_ and the Pascal function case_<index> that the
    // program's case statement calls. Table cases come first, then the range-checked ones, then
    // one text per sweep.
    size_t function;  // index into the program's functions
    Case inputs;
};

// The suite's static members carry state from SetUpTestSuite to the single test. The setup builds
// the texts and runs, writes and compiles one Pascal program, and runs it over all the inputs. It
// collects one expected line per run or sets skip_ or failure_. The test then interprets every run
// and compares its line with the expected one.
class FreePascalTable : public ::testing::Test {
protected:
    // Builds and runs the reference program once for the table and the sweeps.
    static void SetUpTestSuite() {
        // gtest_repeat sets the suite up again: start from nothing
        texts_.clear();
        // Every list is emptied. Otherwise a repeated setup would append a second copy, and the
        // indices in runs_ would no longer match texts_.
        runs_.clear();
        expected_.clear();
        skip_.clear();
        // An empty failure_ and an empty skip_ mean the reference output is usable.
        failure_.clear();
        // Table texts are pushed in kCases order, so case k's text is at index k.
        for (const Case& c : kCases) texts_.push_back(CaseText(c));
        // The range-checked texts follow, at indices from std::size(kCases) onward. Those entries
        // always have a text, so they skip CaseText.
        for (const Case& c : kRangeCheckedCases) texts_.push_back(c.text);
        // One flag per text. At this point texts_ holds only the two tables, so every entry starts
        // unchecked.
        checked_.assign(texts_.size(), false);
        // Only the entries from the range-checked table onward get the flag. In Free Pascal this
        // wraps their functions in {$R+}, so out-of-range array and string indices raise errors
        // there as they do in the interpreter.
        std::fill(checked_.begin() + std::size(kCases), checked_.end(), true);
        // Each table case runs once, with its own inputs, against its own text.
        for (size_t k = 0; k < std::size(kCases); ++k) runs_.push_back({k, kCases[k]});
        // The offset std::size(kCases) points each of these runs at its text after the first
        // table.
        for (size_t k = 0; k < std::size(kRangeCheckedCases); ++k)
            runs_.push_back({std::size(kCases) + k, kRangeCheckedCases[k]});
        // A fixed seed makes the sweep inputs the same on every run. A mismatch reported with its
        // U1 to U4 can then be reproduced.
        uint32_t seed = 12345;
        auto next = [&]() {
            // A linear congruential step. uint32_t arithmetic wraps modulo 2^32, so the overflow
            // is well defined.
            seed = seed * 1103515245u + 12345u;
            // The upper 16 bits are the better-mixed ones. Reading them as int16_t spreads the
            // inputs over the whole signed 16-bit range: an upper half of 0x8000 gives -32768 and
            // one of 0x7FFF gives 32767.
            return static_cast<int>(static_cast<int16_t>(seed >> 16));
        };
        // Each sweep adds one text and then kSweepRuns runs of that text, so the sweep's index is
        // texts_.size() - 1 while its runs are added.
        for (const char* sweep : kSweeps) {
            // As with CaseText, a null sweep stands for the default procedure.
            texts_.push_back(sweep ? sweep : DefaultProcedure());
            // Sweeps are compiled without range checks. Their texts index no array or string with
            // an input.
            checked_.push_back(false);
            for (int k = 0; k < kSweepRuns; ++k) {
                // Braced list-initialisation evaluates its elements from left to right, so U1 to
                // U4 take four successive values of the sequence in a fixed order.
                Case c{nullptr, next(), next(), next(), next()};
                // On every third run, U1 becomes U2 plus 0 to 63. This draws one more value from
                // the sequence and puts U1 - U2 near zero, where formulas that divide by that
                // difference are most sensitive.
                if (k % 3 == 0) c.u1 = c.u2 + (next() & 0x3F);  // near-equal U1, U2 as a sensor gives
                // The run points at the sweep text just pushed.
                runs_.push_back({texts_.size() - 1, c});
            }
        }

        // The shell's command -v gives a non-zero status when fpc is not on the PATH. The inputs
        // are already built at this point, but the test only reads skip_ in that case.
        if (std::system("command -v fpc >/dev/null 2>&1") != 0) {
            // Setting skip_ turns the missing compiler into a skipped test instead of a failure.
            // The test checks skip_ before anything else.
            skip_ = "fpc (package fp-compiler) is not installed";
            // Returning here means no folder is made, so dir_ stays null and TearDownTestSuite
            // deletes nothing.
            return;
        }
        // The folder is held through a pointer because it must last from this setup until
        // TearDownTestSuite, across the test in between.
        dir_ = new testutil::TempDir();
        std::ostringstream src;
        // Delphi mode with $H+ makes string a long string. SysUtils, Math and Variants supply what
        // the prelude calls. The globals Ri and U1 to U4 are the names the wrapped procedures
        // read, and they are declared before the prelude and all the case functions.
        src << "{$mode delphi}{$H+}\nprogram proctable;\nuses SysUtils, Math, Variants;\n"
               "var Ri, U1, U2, U3, U4: Integer;\n"
            << kPrelude;
        // Each text becomes one function of the program, numbered by its index in texts_.
        for (size_t k = 0; k < texts_.size(); ++k) {
            // procedure::Wrap turns the procedure text into a Pascal function. Its code is taken
            // to start with the header on the next line, and that header is renamed so each text
            // gets its own name.
            std::string code = procedure::Wrap(texts_[k]).Code();
            const std::string header = "function main : Variant;";
            // The first header.size() characters are overwritten with a numbered header. For index
            // 3 this gives "function case_3 : Variant;", the name the case statement below calls.
            code.replace(0, header.size(), "function case_" + std::to_string(k) + " : Variant;");
            // {$R+} and {$R-} bracket only a checked text's function. Range checks then apply just
            // to the range-checked cases, and every other function is compiled without them.
            src << (checked_[k] ? "{$R+}\r\n" : "") << code << "\r\n" << (checked_[k] ? "{$R-}\r\n" : "");
        }
        // DecimalSeparator is set to a comma, so FloatToStr prints a comma and SysUtils'
        // StrToFloat reads one, as the table's cases with '2,5' expect. The loop runs exactly
        // runs_.size() times and reads one line of inputs.txt per iteration: the function number,
        // then U1 to U4. Ri is 51 in every run.
        src << "var n, f: Integer; v: Variant;\nbegin\n"
               "  DefaultFormatSettings.DecimalSeparator := ',';\n"
               "  DefaultFormatSettings.DateSeparator := '.';\n"
               "  DefaultFormatSettings.TimeSeparator := ':';\n"
               "  for n := 1 to " << runs_.size() << " do begin\n"
               "    ReadLn(f, U1, U2, U3, U4); Ri := 51;\n"
               // a failed case must not leave its exception flags to the next
               "    ClearExceptions(False);\n"
               "    try\n"
               "      case f of\n";
        // One branch per text, keyed by the index that TableRun::function holds.
        for (size_t k = 0; k < texts_.size(); ++k) src << "        " << k << ": v := case_" << k << ";\n";
        // Emit writes one line for the value. If the case raises, the handler writes one 'X' line
        // with the message instead. Each run therefore gives one output line, in the same order as
        // inputs.txt.
        src << "      end;\n      Emit(v);\n"
               "    except on E: Exception do WriteLn('X', E.Message); end;\n"
               "  end;\nend.\n";
        // Binary mode writes the \r\n line ends unchanged.
        std::ofstream(dir_->file("proctable.pas"), std::ios::binary) << src.str();
        std::ofstream inputs(dir_->file("inputs.txt"));
        // Each line holds the function number, then U1 to U4, in runs_ order. This is the order
        // the program reads them and prints its results.
        for (const TableRun& r : runs_)
            inputs << r.function << ' ' << r.inputs.u1 << ' ' << r.inputs.u2 << ' ' << r.inputs.u3 << ' '
                   << r.inputs.u4 << '\n';
        // Closing the file flushes it to disk before the reference program reads it through
        // std::system below.
        inputs.close();

        // fpc writes its messages to fpc.log in the temporary folder. With -vew they include
        // errors and warnings, and the log becomes the failure text if compilation fails.
        const std::string compile = "cd " + dir_->path() + " && fpc -Mdelphi -vew proctable.pas > fpc.log 2>&1";
        if (std::system(compile.c_str()) != 0) {
            // A compile failure makes the test fail with fpc's log, rather than skip it. expected_
            // stays empty.
            failure_ = "fpc failed:\n" + testutil::ReadFile(dir_->file("fpc.log"));
            return;
        }
        // The compiled program reads its inputs from standard input and writes one line per run to
        // out.txt.
        const std::string run = "cd " + dir_->path() + " && ./proctable < inputs.txt > out.txt";
        // A non-zero exit marks a failure, but the lines already written are still collected
        // below. The test stops on failure_ before comparing them.
        if (std::system(run.c_str()) != 0) failure_ = "the reference program failed";
        std::istringstream out(testutil::ReadFile(dir_->file("out.txt")));
        // Each output line becomes the expected line of the run at the same position in runs_.
        for (std::string line; std::getline(out, line);) expected_.push_back(line);
    }
    static void TearDownTestSuite() {
        // delete on a null pointer does nothing, so this also covers the skipped and early-return
        // paths.
        delete dir_;
        // Resetting the pointer lets a repeated suite setup allocate a new folder without deleting
        // the old one twice.
        dir_ = nullptr;
    }

    // These are static inline so the one test sees what SetUpTestSuite built, and so they need no
    // definition outside the class.
    static inline testutil::TempDir* dir_ = nullptr;
    // skip_ is set only when fpc is missing. failure_ is set only when compiling or running the
    // program fails.
    static inline std::string skip_, failure_;
    // texts_ is indexed by TableRun::function. expected_ is indexed like runs_.
    static inline std::vector<std::string> texts_, expected_;
    static inline std::vector<TableRun> runs_;
    static inline std::vector<bool> checked_;  // per text: compiled with range checks
};

// One test, so that fpc runs once per test run.
TEST_F(FreePascalTable, InterpreterAgreesWithFreePascal) {
    // Skips only when the compiler is missing. A compile or run failure is reported on the next
    // line as an error.
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    // On failure, the message carries fpc's log or the run's failure, so the cause shows in the
    // test output.
    ASSERT_TRUE(failure_.empty()) << failure_;
    // Equal sizes mean each run produced exactly one line. Any lost or extra line would shift
    // every later comparison, so the test stops here rather than report a flood of mismatches.
    ASSERT_EQ(expected_.size(), runs_.size());
    int mismatches = 0;
    // The report stops after 20 mismatches, which keeps the output readable when many runs differ.
    for (size_t k = 0; k < runs_.size() && mismatches < 20; ++k) {
        const TableRun& r = runs_[k];
        // The interpreter runs the same text with the same inputs as the reference run at position
        // k.
        const std::string got = Interpret(texts_[r.function], r.inputs);
        // An exact string match covers the type prefix, every hex digit of a string, the full bit
        // pattern of a real and the full error text.
        if (got == expected_[k]) continue;
        ++mismatches;
        // Table runs come first and take one run per case, so a position below this count is also
        // the case's index in the two tables combined. Later positions are sweep runs.
        const size_t cases = std::size(kCases) + std::size(kRangeCheckedCases);
        // The report shows the text, the inputs, and both lines in Emit's format, so the failing
        // run can be found and rerun.
        ADD_FAILURE() << (k < cases ? "case " : "sweep run ") << k << ": " << texts_[r.function]
                      << "\n  with U1..U4 = " << r.inputs.u1 << ' ' << r.inputs.u2 << ' ' << r.inputs.u3
                      << ' ' << r.inputs.u4 << "\n  interpreter: " << got << "\n  Free Pascal: " << expected_[k];
    }
}

}  // namespace
}  // namespace silotherm
