// Parser of the procedure language: reads the wrapped procedure (one function
// main returning Variant) and produces the typed tree the evaluator runs.
#pragma once

#include "procedure/ast.h"
#include "procedure/lexer.h"
#include "procedure/wrap.h"

namespace silotherm::procedure {

// Limits that keep a hostile text from exhausting the stack.
inline constexpr int kMaxNesting = 200;

// Throws SyntaxError with the position in the operator's text (mapped through
// `text`) and a message that says what was expected.
Program Parse(const WrappedText& text);

}  // namespace silotherm::procedure
