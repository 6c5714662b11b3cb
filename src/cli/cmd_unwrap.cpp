#include "cli_common.h"
#include "commands.h"

namespace silotherm::cli {

int CmdUnwrap(const Args&) { throw UsageError("команда unwrap ещё не реализована"); }

}  // namespace silotherm::cli
