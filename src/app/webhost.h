// The window's web view: the same pages and API as silotherm-server, served
// from the workstation while the window runs, when section "Веб" switches
// them on. It holds the snapshot store, the logins and the server; the
// window hands it a new snapshot whenever what the board shows changed.
//
// Threads. The window's main thread owns this object: it starts, publishes
// and stops. Building a snapshot copies the board and takes tens of
// milliseconds for a full plant, so it happens only at the few moments the
// board changes (a poll's end, a load's end, the configuration, a name),
// never per request. The server's own threads read only the published
// snapshots and the logins, never the window's plant or board directly.
//
// Without cpp-httplib at build time the window serves nothing: Start only
// says so in a red line when the settings ask for it.
#pragma once

#include <memory>
#include <string>

namespace silotherm {

class IniFile;
class THardConfig;
class THistoryIndex;
class TSiloBoard;
class TUserList;
struct AppSettings;
struct TAlarmSummary;

class TWebHost {
public:
    TWebHost();
    ~TWebHost();
    TWebHost(const TWebHost&) = delete;
    TWebHost& operator=(const TWebHost&) = delete;

    // Reads section "Веб" and the folder's API tokens, and starts serving
    // when the section switches the view on. A failure (the address taken, a
    // certificate that does not load) is a red line; the window goes on.
    void Start(const IniFile& ini, const std::string& programDir, const TUserList& users);
    // The users the logins check; after any change of the user list.
    void SetUsers(const TUserList& users);
    // A new snapshot of the board as it stands (no poll running, no load
    // writing the sensors). `summary`: the last poll's, or null. Nothing is
    // built while the view is off.
    void Publish(const std::shared_ptr<const THardConfig>& plant, const TSiloBoard& board,
                 const AppSettings& settings, const TAlarmSummary* summary, const THistoryIndex& history);
    // Stops serving; the requests under way end first.
    void Stop();

    bool Serving() const;
    // The port served, -1 when nothing listens.
    int Port() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace silotherm
