#include "cli_common.h"
#include "commands.h"

namespace silotherm::cli {

int CmdController(const Args&) { throw UsageError("команда controller ещё не реализована"); }

}  // namespace silotherm::cli
