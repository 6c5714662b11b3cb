// silotherm-cli as a child process that runs while the test reads its output
// line by line and may signal it (the poll's SIGTERM stop).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "cli_runner.h"

namespace clitest {

class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard output until a line satisfies `pred` (true) or the
    // output ends or `limit` passes (false). The lines read are kept.
    bool WaitForLine(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit);
    void Signal(int sig);
    // Reads the rest of both outputs and waits for the exit (SIGKILL after
    // `limit`). The result holds all the output.
    CliResult Finish(std::chrono::milliseconds limit);

private:
    // Reads what is there (waiting at most until `until`); false at the end
    // of standard output.
    bool Pump(std::chrono::steady_clock::time_point until);

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string out, err;
    size_t scanned_ = 0;  // of `out`, in whole lines
};

}  // namespace clitest
