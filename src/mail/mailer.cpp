/*
 * Runs the mail queue's worker. Post hands events over under the lock, and Run moves them into
 * per-kind held lists. Compose turns each kind's held events into one mail once its interval
 * allows, and TrySend sends the outbox's head with back-off on failure. NextWake picks when to
 * look again. waiting_ counts both held events and unsent mails, so status readers see the backlog
 * without touching mail-thread state.
 */
#include "mail/mailer.h"

#include <unistd.h>

#include <algorithm>

#include "common/msgline.h"

namespace silotherm {

TMailerTiming TMailerTiming::From(const MailSettings& settings) {
    TMailerTiming t;
    // Interval is at least one minute: a setting of 0 or less gives 1.
    t.Interval = std::chrono::minutes(std::max(1, settings.IntervalMinutes));
    return t;
}

TMailer::TMailer(const MailSettings& settings, std::string site, std::unique_ptr<IMailTransport> transport,
                 TMailerTiming timing)
    : settings_(settings),
      site_(std::move(site)),
      timing_(timing),
      transport_(std::move(transport)),
      thread_([this] { Run(); }) {}

TMailer::~TMailer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Set outside the lock, so a send in progress, which runs without the lock, can see the stop
    // through the transport.
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void TMailer::Post(TMailEvent event) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(event));
        ++waiting_;
    }
    wake_.notify_all();
}

int TMailer::SentCount() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

int TMailer::WaitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void TMailer::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Events of one moment (the alarms one poll raised, those one check
        // found overdue) are posted one by one: a short wait lets them go
        // out in one mail instead of the first alone and the rest an
        // interval later.
        if (!incoming_.empty() && timing_.Gather.count() > 0)
            wake_.wait_for(lock, timing_.Gather, [this] { return stop_; });
        std::vector<TMailEvent> arrived;
        arrived.swap(incoming_);
        lock.unlock();
        for (TMailEvent& e : arrived) held_[static_cast<size_t>(e.Kind)].push_back(std::move(e));
        const Clock::time_point now = Clock::now();
        Compose(now);
        TrySend(now);  // without the lock: a send may take a minute
        const Clock::time_point wakeAt = NextWake(Clock::now());
        lock.lock();
        wake_.wait_until(lock, wakeAt, [this] { return stop_ || !incoming_.empty(); });
    }
    lock.unlock();
    // Each non-empty held list would have become one mail, so it counts as one.
    size_t held = outbox_.size();
    for (const auto& h : held_) held += h.empty() ? 0 : 1;
    if (held > 0)
        PostMsgLine("Почта: не отправлено писем при закрытии: " + std::to_string(held), msgcolour::kRed);
}

void TMailer::Compose(Clock::time_point now) {
    for (int k = 0; k < kMailEventKindCount; ++k) {
        std::vector<TMailEvent>& held = held_[static_cast<size_t>(k)];
        if (held.empty()) continue;
        // The first mail of a kind goes at once; later ones wait until Interval has passed since
        // the last mail of that kind.
        if (everComposed_[static_cast<size_t>(k)] && now - lastComposed_[static_cast<size_t>(k)] < timing_.Interval)
            continue;
        const int minutes = static_cast<int>(
            std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::minutes>(timing_.Interval).count()));
        Outgoing out;
        out.Mail.From = settings_.Sender;
        out.Mail.To = settings_.RecipientList();
        out.Mail.Text = ComposeMailText(static_cast<TMailEventKind>(k), held, site_, minutes, Now());
        out.Id = std::to_string(::getpid()) + "." + std::to_string(++messageNo_) + "." +
                 std::to_string(DateTimeToUnix(Now())) + "@silotherm";
        {
            std::lock_guard lock(mutex_);
            // Example: three held events counted 3 in waiting_; as one mail they count 1.
            waiting_ -= static_cast<int>(held.size()) - 1;  // the events become one mail
        }
        held.clear();
        // A mail joining an empty outbox may be tried at once; a mail behind others waits for the
        // current retry time.
        if (outbox_.empty()) nextTry_ = now;
        outbox_.push_back(std::move(out));
        everComposed_[static_cast<size_t>(k)] = true;
        lastComposed_[static_cast<size_t>(k)] = now;
    }
    // Dropping the oldest mails keeps the outbox at MaxOutbox, and each dropped mail leaves the
    // waiting_ count.
    while (outbox_.size() > timing_.MaxOutbox) {
        PostMsgLine("Почта: письмо «" + outbox_.front().Mail.Text.Subject + "» отброшено: очередь переполнена",
                    msgcolour::kRed);
        outbox_.pop_front();
        std::lock_guard lock(mutex_);
        --waiting_;
    }
}

void TMailer::TrySend(Clock::time_point now) {
    while (!outbox_.empty() && now >= nextTry_) {
        const Outgoing& head = outbox_.front();
        const std::string error = transport_->Send(head.Mail, RenderMessage(head.Mail, Now(), head.Id), cancel_);
        if (!error.empty()) {
            ++failures_;
            // With the defaults the waits are 30, 60, 120, 240 and 480 s, then 600 s for every
            // later failure. nextTry_ counts from after the failed send, which may itself have
            // taken a minute.
            backoff_ = backoff_.count() == 0 ? timing_.RetryFirst : std::min(backoff_ * 2, timing_.RetryMax);
            nextTry_ = Clock::now() + backoff_;
            // redLineShown_ limits this to one line per outage; a success resets it along with the
            // failure count.
            if (failures_ >= timing_.FailuresBeforeRedLine && !redLineShown_) {
                redLineShown_ = true;
                PostMsgLine("Почта: письмо «" + head.Mail.Text.Subject + "» не отправлено (" + error +
                                "), повтор до " +
                                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timing_.RetryMax).count()) +
                                " с",
                            msgcolour::kRed);
            }
            // The head stays in the outbox, so mails still go out in composed order.
            return;
        }
        outbox_.pop_front();
        {
            std::lock_guard lock(mutex_);
            ++sent_;
            --waiting_;
        }
        if (redLineShown_) PostMsgLine("Почта: письма снова отправляются", msgcolour::kBlue);
        redLineShown_ = false;
        failures_ = 0;
        backoff_ = std::chrono::milliseconds(0);
        now = Clock::now();
        nextTry_ = now;
        // Stop when asked between two mails.
        std::lock_guard lock(mutex_);
        if (stop_) return;
    }
}

TMailer::Clock::time_point TMailer::NextWake(Clock::time_point now) const {
    Clock::time_point wake = now + std::chrono::hours(1);
    if (!outbox_.empty()) wake = std::min(wake, nextTry_);
    for (int k = 0; k < kMailEventKindCount; ++k)
        if (!held_[static_cast<size_t>(k)].empty())
            wake = std::min(wake, lastComposed_[static_cast<size_t>(k)] + timing_.Interval);
    return wake;
}

}  // namespace silotherm
