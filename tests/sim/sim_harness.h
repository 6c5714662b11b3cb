// Runs the controller simulator ft3sim as a child process for a test: a
// temporary folder with the plant file and the line's symlink, control lines
// with their "OK", and a clean stop. Use LinkPath() as the device of a
// TCommPort.
//
//   silotherm::Ft3SimProcess sim;                 // a small default plant
//   sim.Control("fault noreply 2 @1");            // waits for OK
//   port.SetDevicePath(sim.LinkPath());
//
// Control lines are described in tools/ft3sim/README.md.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace silotherm {

class Ft3SimProcess {
public:
    struct Options {
        // The plant file's content; empty: kDefaultPlant.
        std::string plantXml;
        // More command-line arguments, e.g. {"--pip-addr", "9"}.
        std::vector<std::string> args;
        // Requests and replies as hex lines on the test's stderr.
        bool verbose = false;
        std::chrono::milliseconds readyTimeout{10000};
        std::chrono::milliseconds controlTimeout{5000};
    };

    // 2 units × 3 suspensions × 6 sensors at 15 °C.
    static constexpr const char* kDefaultPlant =
        "<plant units=\"2\" silos=\"3\" sensors=\"6\" default=\"15.0\"/>";

    // Starts ft3sim and waits for READY; throws std::runtime_error with the
    // reason when it does not come up.
    Ft3SimProcess();
    explicit Ft3SimProcess(Options options);
    // Stop().
    ~Ft3SimProcess();
    Ft3SimProcess(const Ft3SimProcess&) = delete;
    Ft3SimProcess& operator=(const Ft3SimProcess&) = delete;

    // The symlink to the line (inside Dir()).
    const std::string& LinkPath() const { return link_; }
    // The temporary folder, removed at Stop().
    const std::string& Dir() const { return dir_; }
    pid_t Pid() const { return pid_; }

    // Sends one control line and waits for its "OK"; returns the lines
    // printed before it (e.g. the STATUS line). Throws std::runtime_error on
    // "ERR ...", on time-out and when the simulator has gone.
    std::vector<std::string> Control(const std::string& line);
    // The one line "STATUS ..." of the "status" command.
    std::string Status();
    // A single field of the status line, e.g. StatusField("requests").
    std::string StatusField(const std::string& name);

    // SIGTERM, waits for the exit (SIGKILL after 5 s), removes the folder.
    // Returns the exit status as waitpid gives it (-1 when not running).
    int Stop();

    // Closes the simulator's standard input, which ends it, and waits at most
    // `limit` for the exit (then Stop()). Returns the exit status.
    int CloseInputAndWait(std::chrono::milliseconds limit);

    // The program the harness starts (SILOTHERM_FT3SIM_BIN overrides it).
    static std::string BinaryPath();

private:
    void Start(const Options& options);
    std::string ReadLine(std::chrono::milliseconds timeout);
    // Waits for the child's exit at most `limit`; false when it still runs.
    bool WaitExit(std::chrono::milliseconds limit, int& status);
    void RemoveDir();

    Options options_;
    std::string dir_;
    std::string link_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string pending_;
};

}  // namespace silotherm
