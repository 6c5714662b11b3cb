// Shared rules of every silotherm-cli subcommand: hex arguments, hex output,
// exit codes and error printing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/folderlock.h"

namespace silotherm::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the library or the line failed
inline constexpr int kExitUsage = 2;    // bad arguments

// Thrown for a usage error; main prints the one-line message and exits 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Octets written as hex pairs, in any case; blanks between and inside the
// arguments are ignored. Throws UsageError on anything else or an odd count.
std::vector<uint8_t> ParseHex(const std::vector<std::string>& args);

// Upper-case pairs with single blanks and no leading blank.
std::string FormatHex(const std::vector<uint8_t>& bytes);

// A failure message for stderr: carriage returns become line breaks.
std::string ForTerminal(const std::string& message);

// Parses a whole decimal number in [min, max]; throws UsageError naming what.
long ParseInt(const std::string& text, long min, long max, const std::string& what);

// Splits "--name value" / "--flag" options off the front of args. Options not
// in `known` are a usage error. Values are returned in order of appearance.
struct Options {
    std::vector<std::pair<std::string, std::string>> values;  // name -> value ("" for flags)
    std::vector<std::string> positional;
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name, const std::string& fallback = "") const;
};
// `withValue`: options that take a value; `flags`: options that do not.
Options ParseOptions(const std::vector<std::string>& args,
                     const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags);

// One line of standard input (a CR before the line feed dropped): how a
// password reaches a command, never as an argument. Never echoed or printed.
std::string ReadPassword();

// Prints the message lines posted by the library (PostMsgLine) to stdout.
void EchoMessageLines();

// The program folder's lock (folderlock.h) for a command that writes there,
// waiting "--wait SECONDS" (0..86400, default 0) for another program to let
// go. Throws (exit 1) naming the holder when it does not.
FolderLock LockProgramFolder(const std::string& dir, const Options& opt);

}  // namespace silotherm::cli
