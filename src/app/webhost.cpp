/*
 * Runs the optional web view of the site in builds with web support; in other builds the same
 * interface does nothing apart from one warning. With web support, Parts holds the snapshot store,
 * the login checker and the server that reads both. Start reads the web settings and starts
 * serving once, and Publish builds a snapshot from the plant, board, settings, alarms and history
 * and hands it to the store. Stop shuts the server down. serving and port record whether Start
 * succeeded, and SetUsers and Publish do nothing until it has.
 */
#include "app/webhost.h"

#include <optional>

#include "common/msgline.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/users.h"

#ifdef SILOTHERM_HAVE_WEB
#include "plant/history.h"
#include "polling/alarms.h"
#include "server/apitokens.h"
#include "server/sitesnapshot.h"
#include "server/webauth.h"
#include "server/webserver.h"
#include "server/websettings.h"
#endif

namespace silotherm {

#ifdef SILOTHERM_HAVE_WEB

struct TWebHost::Parts {
    web::SnapshotStore store;
    web::WebAuth auth;
    web::WebServer server{store, auth};  // after the store and the logins it reads: stopped first
    // Set only after the server has started; each other method checks it.
    bool serving = false;
    // -1 whenever the server is not running.
    int port = -1;
};

TWebHost::TWebHost() : parts_(std::make_unique<Parts>()) {}

// Stops the server before Parts and its members are destroyed.
TWebHost::~TWebHost() { Stop(); }

void TWebHost::Start(const IniFile& ini, const std::string& programDir, const TUserList& users) {
    const web::WebSettings settings = web::ReadWebSettings(ini, programDir);
    // Disabled settings, or a server that is already running, make Start return at once, so a
    // second call changes nothing.
    if (!settings.Enabled || parts_->serving) return;
    try {
        parts_->auth.SetUsers(users);
        parts_->auth.SetTokens(web::TokenList::Load(programDir));
        parts_->auth.SetIdleTimeout(std::chrono::minutes(settings.SessionIdleMinutes));
        parts_->server.Start(settings);
    } catch (const std::exception& e) {
        // Any std::exception from setting up the users, tokens, idle timeout or server leaves
        // serving false and is posted as a red message line.
        PostMsgLine(std::string("Веб-просмотр не запущен: ") + e.what(), msgcolour::kRed);
        return;
    }
    parts_->serving = true;
    // The port is taken from the running server, not from the settings.
    parts_->port = parts_->server.Port();
    // The announcement takes its scheme from the TLS setting, followed by the configured address
    // and the server's port.
    PostMsgLine("Веб-просмотр: " + std::string(settings.Tls() ? "https://" : "http://") + settings.Address + ":" +
                    std::to_string(parts_->port) + "/",
                msgcolour::kBlue);
}

void TWebHost::SetUsers(const TUserList& users) {
    if (parts_->serving) parts_->auth.SetUsers(users);
}

void TWebHost::Publish(const std::shared_ptr<const THardConfig>& plant, const TSiloBoard& board,
                       const AppSettings& settings, const TAlarmSummary* summary, const THistoryIndex& history) {
    if (!parts_->serving || !plant) return;
    // The web lists the polls newest first, whichever way the operator has
    // sorted the window's list.
    std::optional<THistoryIndex> newestFirst;
    // Only a history whose Direction is not 0 is copied and re-sorted with Sort(0), so the
    // window's own index is never reordered.
    if (history.Direction() != 0) {
        newestFirst.emplace(history);
        newestFirst->Sort(0);
    }
    auto snap = web::BuildSnapshot(plant, board, settings.Series, settings.Notify, summary,
                                   newestFirst ? *newestFirst : history);
    // The snapshot's site name is the elevator from the site details.
    snap->site = settings.Site.Elevator;
    parts_->store.Publish(std::move(snap));
}

void TWebHost::Stop() {
    if (!parts_->serving) return;
    parts_->server.Stop();
    parts_->serving = false;
    parts_->port = -1;
}

bool TWebHost::Serving() const { return parts_->serving; }
int TWebHost::Port() const { return parts_->port; }

#else

struct TWebHost::Parts {};

TWebHost::TWebHost() = default;
TWebHost::~TWebHost() = default;

// Only the enabled flag is read, so a web view switched on in the settings is reported rather than
// silently ignored.
void TWebHost::Start(const IniFile& ini, const std::string&, const TUserList&) {
    // Read as the service reads it, without the library that would serve it.
    if (ini.ReadBool("Веб", "Включен", false))
        PostMsgLine("Веб-просмотр включён в настройках, но программа собрана без него", msgcolour::kRed);
}
void TWebHost::SetUsers(const TUserList&) {}
void TWebHost::Publish(const std::shared_ptr<const THardConfig>&, const TSiloBoard&, const AppSettings&,
                       const TAlarmSummary*, const THistoryIndex&) {}
void TWebHost::Stop() {}
// Never serving, and the port is -1, as the full build reports while stopped.
bool TWebHost::Serving() const { return false; }
int TWebHost::Port() const { return -1; }

#endif

}  // namespace silotherm
