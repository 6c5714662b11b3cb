// What the service hands a finished poll on to, as the window does: the MQTT
// broker (section "MQTT"), the active alarms of the program folder
// (alarms.txt) and the e-mail escalation (section "Почта": a level-2 alarm,
// an alarm left unacknowledged, a poll that ended on a lost line; every poll
// of the service is a scheduled one).
//
// Threads: made and called on the service's main thread, after Open (the
// signals are blocked by then, so the publisher's and the mailer's threads
// never take one). The broker's and the mail's settings are read once; the
// alarms' settings at every poll. An alarm left unacknowledged is looked for
// at each poll: the service has no timer of its own between polls.
#pragma once

#include <memory>
#include <string>

namespace silotherm {
class TMqttPublisher;
class TMailer;
}

namespace silotherm::web {

class SiteService;

class SitePollHooks {
public:
    SitePollHooks(SiteService& service, std::string programDir);
    ~SitePollHooks();
    SitePollHooks(const SitePollHooks&) = delete;
    SitePollHooks& operator=(const SitePollHooks&) = delete;

private:
    std::string dir_;
    std::unique_ptr<TMqttPublisher> mqtt_;
    std::unique_ptr<TMailer> mailer_;
    int unacknowledgedSeconds_ = 0;
};

}  // namespace silotherm::web
