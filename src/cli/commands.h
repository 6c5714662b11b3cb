// Every subcommand of silotherm-cli, one file each.
#pragma once

#include <string>
#include <vector>

namespace silotherm::cli {

using Args = std::vector<std::string>;

// Each command takes the arguments after the command name, as main passes them, and returns the
// process exit code; main turns a thrown UsageError into kExitUsage and any other std::exception
// into kExitFailure.
int CmdFrame(const Args& args);
int CmdCrc(const Args& args);
int CmdCheck(const Args& args);
int CmdUnwrap(const Args& args);
int CmdSend(const Args& args);
int CmdEvent(const Args& args);
int CmdController(const Args& args);
int CmdEval(const Args& args);
int CmdSettings(const Args& args);
int CmdUser(const Args& args);
int CmdDataStats(const Args& args);
int CmdDataExport(const Args& args);
int CmdPoll(const Args& args);
int CmdDbExport(const Args& args);
int CmdDbImport(const Args& args);
int CmdReport(const Args& args);
// main lists the token command only when SILOTHERM_HAVE_WEB is defined.
int CmdToken(const Args& args);
int CmdAlarms(const Args& args);
int CmdAudit(const Args& args);

}  // namespace silotherm::cli
