#include "cli_common.h"
#include "commands.h"

namespace silotherm::cli {

int CmdEval(const Args&) { throw UsageError("команда eval ещё не реализована"); }

}  // namespace silotherm::cli
