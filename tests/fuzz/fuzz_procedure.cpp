// Texts through the procedure compiler and, when they compile, through the
// evaluator with a small step budget: any outcome but a silotherm::Exception
// is a fault.
//
// An input whose first byte is 0 is the text itself. Any other first byte
// picks one of the seed procedures below, which use every part of the
// language, and the rest of the input edits it: each three bytes insert a
// token at a position, or delete a few characters there. So the functions,
// arrays, labels and types are reached from the first run, and varied from
// there, without a corpus of files.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "procedure/psexpress.h"

namespace {

const char* const kSeeds[] = {
    // types, wrapping, casts, QWord arithmetic
    "var b: Byte; w: Word; si: ShortInt; sm: SmallInt; c: Cardinal; i: Int64; s: Single; ch: Char;\n"
    "begin\n  b := U1; w := U2; si := U3; sm := U4 * 3; c := U1 * U2; i := c * c;\n  s := U1 / 7; ch := Chr(U2);\n"
    "  Inc(b, U2); Dec(ch); w := not w; si := si shl 3;\n"
    "  Result := Str(b + 200 - 500) + Str(w * w) + Str(Byte(U3)) + Str(High(Word)) + FloatToStr(s) + ch + Str(Succ(si));\n"
    "end;",
    // typed constants and a table
    "const R: array[0..4] of Double = (80.31, 100.0, 119.4, 138.51, 157.33);\n"
    "  T: array[0..4] of Double = (-50, 0, 50, 100, 150);\n  KMax: Integer = 3; N: string = 'ab';\n"
    "var x: Double; k: Integer;\nbegin\n  x := U1 / 100; k := 0;\n  while (k < KMax) and (x > R[k + 1]) do Inc(k);\n"
    "  Result := T[k] + (x - R[k]) * (T[k + 1] - T[k]) / (R[k + 1] - R[k]) + Length(N);\nend;",
    // functions and procedures: parameters, nesting, recursion, Exit
    "type TArr = array[1..5] of Integer;\n"
    "function Fact(n: Integer): Int64;\nbegin\n  if n <= 1 then Exit(1);\n  Result := n * Fact(n - 1);\nend;\n"
    "procedure Swap(var a, b: Integer);\nvar t: Integer;\nbegin\n  t := a; a := b; b := t;\nend;\n"
    "function Total(const a: TArr): Integer;\nvar i: Integer;\nbegin\n  Result := 0;\n"
    "  for i := Low(a) to High(a) do Result := Result + a[i];\nend;\n"
    "function Outer(x: Integer): Integer;\nvar k: Integer;\n  function Inner(y: Integer): Integer;\n"
    "  begin\n    Inner := y + k;\n  end;\nbegin\n  k := x * 2;\n  Result := Inner(x);\nend;\n"
    "var x, y: Integer; a: TArr;\nbegin\n  x := U1; y := U2;\n  Swap(x, y);\n  a[U3 mod 5 + 1] := x;\n"
    "  Result := Fact(U4 mod 21) + Total(a) + Outer(y);\nend;",
    // arrays of two dimensions, indexed by Char and Boolean
    "var m: array[1..3, 1..3] of Double; cnt: array['a'..'e'] of Integer; f: array[Boolean] of string;\n"
    "  a, b: array[0..3] of string; i, j: Integer; s: string;\nbegin\n"
    "  for i := 1 to 3 do for j := 1 to 3 do m[i, j] := U1 / (i + j);\n  s := 'abcabe' + Chr(U2);\n"
    "  for i := 1 to Length(s) do if (s[i] >= 'a') and (s[i] <= 'e') then Inc(cnt[s[i]]);\n"
    "  f[False] := 'no'; f[True] := 'yes'; a[1] := s; b := a;\n"
    "  Result := m[Abs(U3) mod 3 + 1, Abs(U4) mod 3 + 1] + m[2][3] + cnt['a'] + Length(f[U1 > 0] + b[1]);\nend;",
    // texts: indexing, Delete, Insert, Format
    "var s: string; i: Integer;\nbegin\n  s := IntToStr(U1) + 'hello world';\n  s[Abs(U2) mod Length(s) + 1] := 'X';\n"
    "  Delete(s, U3, 2); Insert('[' + IntToStr(U4) + ']', s, U1);\n"
    "  for i := Length(s) downto 1 do if s[i] = 'l' then s[i] := Chr(Ord(s[i]) + 1);\n"
    "  Result := Format('%d|%5.2f|%-6s|%x|%e|%g|%.3d|%2:s|%7:*d', [U1, U2 / 7, s, U3, U4 * 1.5, U1 / 3, U2, 6, U3]) +\n"
    "    Copy(s, 2, 3) + Trim(UpperCase(s)) + Str(Pos('o', s)) + FloatToStr(StrToFloat('1.5') * U4);\nend;",
    // labels and goto
    "label again, done, 10;\nvar n, steps, i, j: Integer;\nbegin\n  n := U1; steps := 0;\nagain:\n"
    "  if n > 1 then begin\n    if Odd(n) then n := 3 * n + 1 else n := n div 2;\n    Inc(steps);\n    goto again;\n"
    "  end;\n  for i := 1 to 50 do for j := 1 to 50 do if i * j = U2 then goto done;\n"
    "10: steps := steps + 1;\n  if steps < 3 then goto 10;\ndone:\n  Result := steps;\nend;",
    // the default procedure
    "var Ui, Uj, I: double;\nbegin\n I:=(U1-U2)/Ri;\n Uj:=2*U3;\n Ui:=U4-Uj;\n"
    " if I<>0 then Result:=Ui/I else Result:=65535;\nend;",
};

const char* const kTokens[] = {
    " ", ";", ":", ":=", ",", "(", ")", "[", "]", "..", "'", "#65", "+", "-", "*", "/", "=", "<>", "<", ">",
    " div ", " mod ", " and ", " or ", " xor ", " not ", " shl ", " shr ", "begin ", " end", "if ", " then ",
    " else ", "while ", " do ", "for ", " to ", " downto ", "repeat ", " until ", "case ", " of ", "var ",
    "const ", "type ", "label ", "goto ", "function ", "procedure ", "array[0..3] of ", "array[1..2, 'a'..'c'] of ",
    "Exit", "Exit(", "Break", "Continue", "Result", "U1", "U2", "Ri", "Inc(", "Dec(", "Byte", "ShortInt", "Word",
    "SmallInt", "Cardinal", "Integer", "Int64", "Single", "Double", "Char", "Boolean", "string", "Variant",
    "Byte(", "Char(", "Ord(", "Chr(", "Succ(", "Pred(", "High(", "Low(", "Length(", "Copy(", "Delete(", "Insert(",
    "Pos(", "Format(", "'%d %s %5.2f %x %e %g %*d %0:s %'", "[U1, 'x', 1.5]", "FloatToStr(", "StrToFloat(",
    "IntToStr(", "StrToInt(", "Str(", "0", "1", "-1", "255", "256", "32767", "65535", "65536", "2147483647",
    "4294967295", "1.0E300", "0.1", "s[", "a[", "m[", "F(", "Fact(", "Swap(", "true", "false",
};

std::string Text(const uint8_t* data, size_t size) {
    if (size == 0) return "";
    if (data[0] == 0) return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text = kSeeds[data[0] % std::size(kSeeds)];
    for (size_t i = 1; i + 3 <= size; i += 3) {
        const size_t pos = ((size_t{data[i]} << 8) | data[i + 1]) % (text.size() + 1);
        const uint8_t op = data[i + 2];
        if (op < 200) text.insert(pos, kTokens[op % std::size(kTokens)]);
        else text.erase(pos, size_t{op} - 199);
        if (text.size() > 20000) break;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Text(data, size);
    try {
        silotherm::CompileProcedureUncached(text);
    } catch (const silotherm::Exception&) {
        return 0;
    }
    static const int16_t kInputs[][4] = {{1051, 1000, 10, 60}, {0, 0, 0, 0}, {-32768, 32767, -1, 1}};
    for (const auto& u : kInputs) {
        try {
            silotherm::TPSExpress e(u[0], u[1], u[2], u[3]);
            e.Compile(text);
            e.RunAsDouble(20000);
        } catch (const silotherm::Exception&) {
        }
    }
    return 0;
}
