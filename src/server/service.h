// silotherm-server: the program folder owned without a window. It reads the
// settings, the layout and the data file as the window does, holds the
// folder's lock for its whole run, runs the automatic schedule's polls (the
// same poll, alarm log and relay as "Полный обмен"), saves the data file after
// each poll, and serves the web view and the API.
//
// Threads. The main thread owns the plant, the board, the settings and the
// port, and runs Run's loop; the polling thread writes the sensors while a
// poll runs; the schedule thread only wakes the loop; the web server's
// threads read published snapshots (sitesnapshot.h). Signals reach the loop
// through a signalfd: SIGTERM and SIGINT stop a running poll, save and end
// the run; SIGHUP reads the settings, the layout and the data file again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace silotherm {
class THardConfig;
class TSiloBoard;
struct AppSettings;
struct TAlarmSummary;
}  // namespace silotherm

namespace silotherm::web {

struct SiteSnapshot;

struct ServiceOptions {
    std::string dir;                    // the program folder, resolved
    std::optional<std::string> listen;  // "ADDR:PORT": overrides the settings, switches the web view on
    std::string device;                 // a port device path instead of the settings' port number
    bool verbose = false;               // every message line, the exchange's frames too
};

// What a finished poll hands on (MQTT, active alarms ...): everything is the
// main thread's and valid only during the call.
struct FinishedPoll {
    const TAlarmSummary& summary;
    const SiteSnapshot& snapshot;
    const AppSettings& settings;
    const TSiloBoard& board;
    bool saved;  // the data file was written
};

class SiteService {
public:
    explicit SiteService(ServiceOptions options);
    ~SiteService();
    SiteService(const SiteService&) = delete;
    SiteService& operator=(const SiteService&) = delete;

    // Takes the folder's lock, reads the folder, starts the schedule and the
    // web server. Throws Exception with the reason (the folder busy, the
    // address taken ...).
    void Open();
    // The main loop until SIGTERM or SIGINT (or RequestStop): exit code 0,
    // or 1 when the last save failed.
    int Run();

    // The one place a finished poll is handed on: each hook is called on the
    // main thread, in the order added, after the poll's points are saved and
    // its snapshot published. A hook must not block for long (a slow peer
    // belongs on a thread of its own); one that throws costs a red line.
    using PollHook = std::function<void(const FinishedPoll&)>;
    void AddPollHook(PollHook hook);

    // Any thread: the loop starts a full poll as the schedule would, stops
    // (as SIGTERM does), or reads the settings again (as SIGHUP does).
    void RequestPoll();
    void RequestStop();
    void RequestReload();

    // The web server's port (after Open; -1 when the web view is off).
    int WebPort() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The program: parses the command line and runs a SiteService.
int ServerMain(int argc, char** argv);

}  // namespace silotherm::web
