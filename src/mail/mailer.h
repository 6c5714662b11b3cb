// The e-mail escalation queue: events come in from any thread, mails go out
// from a thread of its own, so that a slow or dead mail server never holds a
// poll or the window.
//
// Per event kind at most one mail per interval: the first event of a kind is
// mailed at once; events of that kind arriving within the interval after it
// wait and go together in one mail when the interval is over (a line that
// died does not mail at every poll, and no event is dropped). A mail the
// server refuses, or a server that does not answer, is retried with a back-off
// that doubles from RetryFirst up to RetryMax, for as long as the program
// runs; after FailuresBeforeRedLine failed tries one red message line says so
// (one per outage, never per try), and a message line says when mails go out
// again. Mails are sent in the order they were composed.
//
// Threads. Post and the destructor may be called from any thread; Post never
// waits for the mail thread beyond a short lock. The mail thread owns the
// transport, the waiting events, the outbox and the retry state; the lock
// guards only the hand-over list of new events and the stop flag.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mail/mailevent.h"
#include "mail/mailtext.h"
#include "mail/mailtransport.h"
#include "settings/mailsettings.h"

namespace silotherm {

struct TMailerTiming {
    std::chrono::milliseconds Interval{std::chrono::minutes(60)};
    std::chrono::milliseconds RetryFirst{std::chrono::seconds(30)};
    std::chrono::milliseconds RetryMax{std::chrono::minutes(10)};
    int FailuresBeforeRedLine = 3;
    // How long the mail thread lets a burst of events gather before it
    // composes (see Run).
    std::chrono::milliseconds Gather{200};
    // Mails waiting beyond this (a server down for days): the oldest are
    // dropped, with a red line, so that memory stays bounded.
    size_t MaxOutbox = 200;

    // The interval of the settings, the retry defaults above.
    static TMailerTiming From(const MailSettings& settings);
};

class TMailer {
public:
    // site: the elevator's name for the subject and body.
    TMailer(const MailSettings& settings, std::string site, std::unique_ptr<IMailTransport> transport,
            TMailerTiming timing);
    // Stops the thread; a mail being sent is finished (or times out) first.
    // Mails still waiting are counted in a red line.
    ~TMailer();
    TMailer(const TMailer&) = delete;
    TMailer& operator=(const TMailer&) = delete;

    // Any thread.
    void Post(TMailEvent event);

    // Counters for tests and the status line (any thread).
    int SentCount() const;
    int WaitingCount() const;  // composed and not yet sent, plus events held back

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        TOutgoingMail Mail;
        std::string Id;
    };

    void Run();
    // Mail thread: turns due held-back events into mails.
    void Compose(Clock::time_point now);
    // Mail thread: tries the outbox's first mail when its time has come.
    void TrySend(Clock::time_point now);
    Clock::time_point NextWake(Clock::time_point now) const;

    const MailSettings settings_;
    const std::string site_;
    const TMailerTiming timing_;

    // Hand-over (under mutex_).
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<TMailEvent> incoming_;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};  // stop_ for a send in progress, without the lock
    int sent_ = 0;
    int waiting_ = 0;

    // Mail thread only.
    std::unique_ptr<IMailTransport> transport_;
    std::array<std::vector<TMailEvent>, kMailEventKindCount> held_;
    std::array<Clock::time_point, kMailEventKindCount> lastComposed_{};
    std::array<bool, kMailEventKindCount> everComposed_{};
    std::deque<Outgoing> outbox_;
    Clock::time_point nextTry_{};
    std::chrono::milliseconds backoff_{0};
    int failures_ = 0;
    bool redLineShown_ = false;
    int messageNo_ = 0;

    std::thread thread_;  // last: starts when everything above is made
};

}  // namespace silotherm
