// The simulator's event loop: octets between the pseudo-terminal and the
// engine, control lines in and their answers out, replies written when they
// are due. Nothing sleeps; poll() waits for the line, the control input, the
// stop descriptor or the next due reply.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ptylink.h"
#include "simengine.h"

namespace silotherm::ft3sim {

class SimServer {
public:
    SimServer(SimEngine& engine, int lineFd) : engine_(engine), line_(lineFd) {}

    // Runs until stopFd becomes readable or the control input ends.
    // controlIn -1: no control input (runs until stopFd).
    void Run(int controlIn, int controlOut, int stopFd);

private:
    void Enqueue(std::vector<SimOutput>& outs);
    void Flush(SimClock::time_point now);
    bool HandleControl(int controlIn, int controlOut);  // false at the end of input

    SimEngine& engine_;
    int line_;
    std::deque<SimOutput> queue_;  // by due time
    size_t written_ = 0;           // of the queue's first entry
    std::string controlBuf_;
};

// The whole simulator on its own thread in this process: a pseudo-terminal
// at linkPath and the engine behind it. For tests and benchmarks that want
// no child process.
class SimThread {
public:
    SimThread(SimPlant plant, SimOptions options, const std::string& linkPath);
    ~SimThread();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    const std::string& LinkPath() const { return link_->LinkPath(); }
    // Sends one control line and returns the answer lines up to "OK" (which
    // is left out); throws std::runtime_error on "ERR ..." or after 5 s.
    std::vector<std::string> Control(const std::string& line);
    void Stop();

private:
    std::unique_ptr<SimEngine> engine_;
    std::unique_ptr<PtyLink> link_;
    int toLoop_[2] = {-1, -1};
    int fromLoop_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::string pending_;
    std::jthread thread_;
};

}  // namespace silotherm::ft3sim
