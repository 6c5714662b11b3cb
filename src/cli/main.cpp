#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "cli_common.h"
#include "commands.h"

using namespace silotherm::cli;

namespace {

struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* usage;
};

const Command kCommands[] = {
    {"frame", CmdFrame, "frame HEX...            request frame (MakePackageFT31) of 1..255 user octets"},
    {"crc", CmdCrc, "crc HEX...              CRC of 1..512 octets, four hex digits"},
    {"check", CmdCheck, "check HEX...            check a whole frame: start, length, block CRCs"},
    {"unwrap", CmdUnwrap, "unwrap HEX...           check and unwrap a reply frame"},
    {"send", CmdSend, "send --device PATH [--wait MS] [--baud N] [--485] [--echo] HEX..."},
    {"event", CmdEvent, "event [--short] [--at O] HEX...   decode a controller event record"},
    {"controller", CmdController, "controller --device PATH [--baud N] [--485] [--echo] [--addr N] COMMAND..."},
    {"eval", CmdEval, "eval [--file F] U1 U2 U3 U4   run the temperature calculation procedure"},
    {"settings", CmdSettings, "settings [--dir D]      every setting in effect and the schedule"},
    {"user", CmdUser, "user list|add|passwd|remove|check [--dir D] [--admin] NAME   password from stdin"},
    {"data-stats", CmdDataStats, "data-stats FILE         devices, sensors, points and time span of a data file"},
    {"data-export", CmdDataExport, "data-export FILE [--csv OUT]   every point of a data file as CSV"},
    {"poll", CmdPoll, "poll [--dir D] [--device PATH]   the full poll of the board, as \"Полный обмен\" runs it"},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: silotherm-cli COMMAND [ARGS...]\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // A usage error is one line; the list of commands is asked for with --help.
        std::cerr << "silotherm-cli: нужна команда (список: silotherm-cli --help)\n";
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    Args args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        if (name != c.name) continue;
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            std::cerr << "silotherm-cli " << name << ": " << e.what() << '\n';
            return kExitUsage;
        } catch (const std::exception& e) {
            std::cerr << ForTerminal(e.what()) << '\n';
            return kExitFailure;
        }
    }
    std::cerr << "silotherm-cli: неизвестная команда " << name << '\n';
    return kExitUsage;
}
