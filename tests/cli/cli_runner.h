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

}  // namespace clitest
