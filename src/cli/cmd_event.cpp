#include "cli_common.h"
#include "commands.h"

namespace silotherm::cli {

int CmdEvent(const Args&) { throw UsageError("команда event ещё не реализована"); }

}  // namespace silotherm::cli
