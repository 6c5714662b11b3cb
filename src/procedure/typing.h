// The types Free Pascal (Delphi mode, x86-64) gives to the results of
// operations on integers and reals. On x86-64 every integer narrower than 64
// bits is widened before + - * div mod, so those results are Int64, or QWord
// when the operands are unsigned; and, or, xor keep the narrowest type that
// holds both operands; shifts work at 32 bits unless the left operand has 64.
#pragma once

#include <cstdint>

#include "procedure/ast.h"

namespace silotherm::procedure {

// The type of an integer constant: the smallest of ShortInt, Byte, SmallInt,
// Word, LongInt, Cardinal, Int64 that holds it (UInt64 for the bits of a
// QWord above Int64's range).
Type ConstantType(int64_t v, bool unsignedBits = false);

// Result type of a binary integer operation (+ - * div mod and or xor shl shr)
// on operands of these types. `bConstNonNegative`: the right operand is a
// constant of at least zero, which counts as unsigned beside a QWord.
Type IntegerResult(Op op, Type a, Type b, bool bConstNonNegative);

// The operand type of a comparison of two integers: Int64, or UInt64 when a
// QWord meets anything but an Int64.
Type IntegerCompareType(Type a, Type b);

// Reals meet at the wider precision; an integer takes the other side's.
Type WiderReal(Type a, Type b);

// The overload of Min and Max Free Pascal's Math unit chooses for integers.
Type MinMaxIntegerType(Type a, Type b);

}  // namespace silotherm::procedure
