#include "cli_common.h"
#include "commands.h"

namespace silotherm::cli {

int CmdSend(const Args&) { throw UsageError("команда send ещё не реализована"); }

}  // namespace silotherm::cli
