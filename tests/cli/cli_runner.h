// Runs silotherm-cli as a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "");

// In a forked child: makes stdin, stdout and stderr the given descriptors and
// runs silotherm-cli with args (never returns).
[[noreturn]] void ExecCliInChild(const std::vector<std::string>& args, int in, int out, int err);

// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace clitest
