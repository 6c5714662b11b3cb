/*
 * Dispatches silotherm-cli to its subcommands. main looks argv[1] up in kCommands. For --help, -h
 * or help it prints the whole list; when any later argument asks for help it prints that entry's
 * usage and help text. Otherwise it runs the entry's function with the remaining arguments. A
 * UsageError from a command becomes a prefixed message and kExitUsage; any other std::exception
 * becomes a message passed through ForTerminal and kExitFailure.
 */
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "cli_common.h"
#include "commands.h"

using namespace silotherm::cli;

namespace {

// One line per command: name, function, the usage line of the command list,
// and the fuller text of "silotherm-cli COMMAND --help" (without one, --help
// shows the usage line).
struct Command {
    // Matched exactly against argv[1].
    const char* name;
    // Receives argv[2] onward and returns the exit code that main returns.
    int (*run)(const Args&);
    // Printed in the list after two spaces, and after "usage: silotherm-cli " for COMMAND --help,
    // so it must start with the command name.
    const char* usage;
    // Null when the entry gives only a usage line; --help then prints that line alone.
    const char* help = nullptr;
};

// The order here is the order of the usage list. Each help text is a chain of adjacent literals
// whose lines end in a newline. token and the db commands exist only when their macros are
// defined; otherwise their names are reported as unknown.
const Command kCommands[] = {
    {"frame", CmdFrame, "frame HEX...            request frame (MakePackageFT31) of 1..255 user octets",
     "The request frame of the user data: bit 7 of the control octet set, the\n"
     "length octet, blocks of 16 octets each followed by its CRC.\n"
     "  HEX...   1..255 octets as hex pairs, blanks ignored\n"
     "Prints the frame as upper-case hex pairs.\n"},
    {"crc", CmdCrc, "crc HEX...              CRC of 1..512 octets, four hex digits",
     "The FT3 CRC (polynomial 0x3D65, complemented) of the octets.\n"
     "  HEX...   1..512 octets as hex pairs\n"
     "Prints four hex digits, high octet first (31..39 gives C2B7).\n"},
    {"check", CmdCheck, "check HEX...            check a whole frame: start, length, block CRCs",
     "Checks a whole frame: the start octets A0 26, the length against the\n"
     "length octet, every block CRC. Prints OK, or the failure with exit 1.\n"},
    {"unwrap", CmdUnwrap, "unwrap HEX...           check and unwrap a reply frame",
     "Checks a reply frame (either link-header layout) and its status as the\n"
     "exchange does, and prints its user data in the new layout: control,\n"
     "destination, source, input code, state, command, data.\n"},
    {"send", CmdSend, "send --device PATH [--wait MS] [--baud N] [--485] [--echo] HEX...",
     "One request/reply exchange on a serial line with the monitor's port\n"
     "settings (19200 8N1, time-outs 50/50/100/10/5).\n"
     "  --device PATH  the serial device (a tty, a USB adapter, a pseudo-terminal)\n"
     "  --wait MS      how long to search for the reply, 0..65535 (default 1000)\n"
     "  --baud N       line speed (default 19200)\n"
     "  --485          RS-485 sending, RTS as transmitter enable\n"
     "  --echo         the line echoes what is sent; read it back after sending\n"
     "  HEX...         the request's user data, 1..255 octets\n"
     "Prints the reply's user data.\n"},
    {"event", CmdEvent, "event [--short] [--at O] HEX...   decode a controller event record",
     "Decodes a controller event record and prints its class and fields.\n"
     "  --short   the short record form (default: the long one)\n"
     "  --at O    position of the record in the octets, 0..255 (default 0)\n"},
    {"controller", CmdController, "controller --device PATH [--baud N] [--485] [--echo] [--addr N] COMMAND...",
     "A controller command on a serial line, with its message lines.\n"
     "  --device PATH  the serial device\n"
     "  --baud N, --485, --echo   as for send\n"
     "  --addr N       the controller's address, 0..255 (all commands but identify)\n"
     "Commands:\n"
     "  identify                      identifier and firmware date (asks address 254)\n"
     "  set-address NEW               give the controller a new address\n"
     "  time                          read the controller's clock\n"
     "  set-time [dd.mm.yyyy hh:nn:ss[.zzz]]\n"
     "                                set its clock (default: now); years 2000..2099\n"
     "  read-param N [SUB]            read parameter 300..305 or 332\n"
     "  write-param N [SUB] VALUE...  write it\n"
     "  clear-archive SECONDS         clear the archive, waiting 0..65 s for the reply\n"
     "  read-archive [--per 1..5]     read the whole archive, records per request\n"},
    {"eval", CmdEval, "eval [--file F] U1 U2 U3 U4   run the temperature calculation procedure",
     "Runs the temperature calculation procedure for one reading and prints\n"
     "its result (the resistance).\n"
     "  --file F      the procedure (UTF-8, at most 1 MiB; default: the built-in one)\n"
     "  U1 U2 U3 U4   the reading's four values, -32768..32767\n"},
    {"settings", CmdSettings, "settings [--dir D]      every setting in effect and the schedule"},
    {"user", CmdUser, "user list|add|passwd|remove|check [--dir D] [--admin] [--wait SECONDS] NAME   password from stdin"},
    {"data-stats", CmdDataStats, "data-stats FILE         devices, sensors, points and time span of a data file"},
    {"data-export", CmdDataExport, "data-export FILE [--csv OUT]   every point of a data file as CSV"},
    {"poll", CmdPoll, "poll [--dir D] [--device PATH] [--wait SECONDS]   the full poll of the board, as \"Полный обмен\" runs it",
     "Polls every silo on the board in board order, the sensors or the\n"
     "data-collection controller's archive as \"Контроллер\" says, with the\n"
     "settings, layout and data file of the program's folder; writes the alarm\n"
     "log, pulses the relay, saves the data file.\n"
     "  --dir D        the program's folder (default: as the program finds it)\n"
     "  --device PATH  the serial device instead of the settings' port number\n"
     "  --wait SECONDS wait so long for another program working in the folder\n"
     "                 (the window, another poll) to finish (default: none)\n"
     "Prints the message lines as \"[colour] text\", then the alarm summary and\n"
     "last \"alarm level N\" (0..2; 3 when nothing was evaluated). SIGINT or\n"
     "SIGTERM stops the poll as the stop button does; the points so far are saved.\n"
     "Exit 0 after the poll, 1 when the port does not open, the poll failed\n"
     "(the line lost, a unit not switched on or off, the procedure refused: the\n"
     "summary names the cause), there was no silo to poll, the data file is\n"
     "not saved, or another program works in the folder.\n"},
    {"report", CmdReport,
     "report [--dir D] (--protocol [--errors | --range MIN MAX] [--at T] | --silo-map) (--pdf | --rtf | --txt) OUT",
     "The temperature protocol or the silo map of the program's folder, as the\n"
     "window prints it, written to OUT.\n"
     "  --dir D          the program's folder (default: as the program finds it)\n"
     "  --protocol       the protocol of one poll: every silo with a value\n"
     "    --errors       only the silos with a value over the maximum temperature\n"
     "    --range MIN MAX  only the values from MIN to MAX degrees\n"
     "    --at T         the poll at \"dd.mm.yyyy hh:nn:ss\" (default: the newest)\n"
     "  --silo-map       every silo on the board with its grain data\n"
     "  --pdf, --rtf, --txt   the file's format\n"
     "Prints \"OUT: <title> <poll>, записей N, страниц P\". Exit 1 when there is\n"
     "no such poll (the nearest ones are listed on stderr) or no poll at all.\n"},
#ifdef SILOTHERM_HAVE_WEB
    {"token", CmdToken, "token add|list|remove [--dir D] NAME   the web API's tokens (add prints the new one once)",
     "The tokens machines send to the web API as \"Authorization: Bearer TOKEN\".\n"
     "  add NAME     makes a token, prints it once; the folder keeps only its hash\n"
     "  list         the tokens' names\n"
     "  remove NAME  the token no longer opens the API\n"
     "  --dir D      the program's folder (default: as the program finds it)\n"
     "A running silotherm-server reads the tokens again on SIGHUP.\n"},
#endif
    {"alarms", CmdAlarms, "alarms [--dir D] [--all] | alarms ack ID --user NAME [--comment TEXT] [--dir D] [--wait S]",
     "The active alarms of the program's folder, one a line, fields separated\n"
     "by tabs: id, level, silo, sensor (1-based), kind, since\n"
     "(dd.mm.yyyy hh:nn:ss), last value, and \"подтверждена USER\" once\n"
     "acknowledged.\n"
     "  --all        the cleared alarms too (\"снята\" and when)\n"
     "ack ID acknowledges alarm ID as the user NAME, whose password is one line\n"
     "of standard input; the acknowledgement goes to the audit log with the\n"
     "comment. Exit 1 with a message for an unknown user or alarm, a wrong\n"
     "password, or a user without the right (administrators, and the users of\n"
     "\"Подтверждают\" in section \"Тревоги\").\n"},
    {"audit", CmdAudit, "audit [--dir D] [--since DATE]   the audit log: who changed what, and who acknowledged alarms",
     "Prints the lines of audit.log: time, user, what, old → new, separated by\n"
     "tabs; with --since only those from DATE (dd.mm.yyyy [hh:nn:ss]) on.\n"},
#ifdef SILOTHERM_HAVE_ARCHIVE
    {"db-export", CmdDbExport, "db-export --dir D [--db CONN] [--table T] [--create]   the board's points into the archive table",
     "Appends every point of every sensor of the silos on the board (board order)\n"
     "to the archive table, as \"Экспорт данных...\" does.\n"
     "  --dir D      the program's folder (settings, layout, data file)\n"
     "  --db CONN    sqlite:PATH or postgresql://user@host:port/dbname\n"
     "               (default: \"БД\", or a SQLite file beside the data file)\n"
     "  --table T    the table (default: \"БД таблица\"); it must exist\n"
     "  --create     make the table first when it does not exist\n"
     "The password of PostgreSQL comes from PGPASSWORD or ~/.pgpass. A progress\n"
     "line on a terminal; exit 1 with the message on any failure, a refused row\n"
     "included.\n"},
    {"db-import", CmdDbImport, "db-import --dir D [--db CONN] [--table T] [--wait S]   the board's series from the archive table",
     "Replaces the series of every sensor of the silos on the board with the\n"
     "table's rows for it (silo name, unit, suspension and sensor equal), as\n"
     "\"Импорт данных...\" does, and saves the data file.\n"
     "  --dir D, --db CONN, --table T   as for db-export\n"
     "  --wait S     wait up to S seconds for the program folder's lock\n"
     "Exit 1 with the message when the table cannot be read or the data file is\n"
     "not saved.\n"},
#endif
};

// Writes the full command list to out; main passes stdout when the list is asked for.
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: silotherm-cli COMMAND [ARGS...]\n");
    // Each usage string is printed as one indented line, so a multi-line usage would break the
    // list's layout.
    for (const auto& c : kCommands) std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out, "silotherm-cli COMMAND --help: the command's own usage\n");
}

// Any argument counts, wherever it stands, so even an option's value equal to --help or -h shows
// the help instead of running the command.
bool AsksForHelp(const Args& args) {
    for (const auto& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // A usage error is one line; the list of commands is asked for with --help.
        std::cerr << "silotherm-cli: нужна команда (список: silotherm-cli --help)\n";
        // Returned before any command runs, with the same code as an unknown command or a
        // UsageError.
        return kExitUsage;
    }
    const std::string name = argv[1];
    // Help asks for the list only as the first argument; after a command name it asks for that
    // command's own help.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    // The command's own arguments, without the program name and the command name.
    Args args(argv + 2, argv + argc);
    for (const auto& c : kCommands) {
        // A linear scan in table order; the first entry with the name wins.
        if (name != c.name) continue;
        // Help is checked before running, so --help never loads a folder or opens a device.
        if (AsksForHelp(args)) {
            std::printf("usage: silotherm-cli %s\n", c.usage);
            // The help text already ends with a newline and is set off from the usage line by a
            // blank line.
            if (c.help) std::printf("\n%s", c.help);
            return kExitOk;
        }
        try {
            // The command's return value becomes the exit code when nothing is thrown; neither
            // catch below rethrows.
            return c.run(args);
        } catch (const UsageError& e) {
            // Usage errors carry the command's name as a prefix and are printed without
            // ForTerminal.
            std::cerr << "silotherm-cli " << name << ": " << e.what() << '\n';
            return kExitUsage;
        } catch (const std::exception& e) {
            // Other failures print only the message, passed through ForTerminal.
            std::cerr << ForTerminal(e.what()) << '\n';
            return kExitFailure;
        }
    }
    // Reached when no entry matched, including commands left out of this build by their macros.
    std::cerr << "silotherm-cli: неизвестная команда " << name << '\n';
    return kExitUsage;
}
