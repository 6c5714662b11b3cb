// Lowers the typed tree of a procedure to the flat code it runs in.
#pragma once

#include "procedure/ast.h"

namespace silotherm::procedure {

// Fills the code of every routine from its body. The code points into the
// tree, which therefore must not be changed afterwards (moving the Program is
// fine).
void Lower(Program& program);

}  // namespace silotherm::procedure
