// What the service hands a finished poll on to, as the window and
// `silotherm-cli poll` do: the MQTT broker (section "MQTT") and the active
// alarms of the program folder (alarms.txt).
//
// Threads: made and called on the service's main thread, after Open (the
// signals are blocked by then, so the publisher's thread never takes one).
// The broker's settings are read once; the alarms' settings at every poll.
#pragma once

#include <memory>
#include <string>

namespace silotherm {
class TMqttPublisher;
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
};

}  // namespace silotherm::web
