/*
 * Keeps who may use the web view: copies of the users and tokens, sessions keyed by random ids,
 * and failure counts per address. Login reads the address's wait and the users under mutex_, then
 * checks the password outside it under checkMutex_. It takes mutex_ again to count a failure or
 * open a session. Session ids must be 64 characters long and lapse after idle_ without use.
 * SetUsers drops each session whose user name is no longer listed.
 */
#include "server/webauth.h"

#include <sodium.h>

#include <algorithm>

namespace silotherm::web {

namespace {

std::string NewSessionId() {
    // 32 random bytes become 64 hex characters plus the terminator, the length Session demands.
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

}  // namespace

void WebAuth::SetUsers(const TUserList& users) {
    std::vector<TUser> copy;
    // The copy is made before locking, so request threads wait only for the swap.
    for (size_t i = 0; i < users.Count(); ++i) copy.push_back(users.At(i));
    std::lock_guard lock(mutex_);
    users_ = std::move(copy);
    // A user removed or given a new password keeps no session.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const bool known = std::any_of(users_.begin(), users_.end(),
                                       [&](const TUser& u) { return u.Name() == it->second.user; });
        it = known ? std::next(it) : sessions_.erase(it);
    }
}

void WebAuth::SetTokens(TokenList tokens) {
    std::lock_guard lock(mutex_);
    tokens_ = std::move(tokens);
}

void WebAuth::SetIdleTimeout(std::chrono::seconds idle) {
    std::lock_guard lock(mutex_);
    idle_ = idle;
}

// An address is erased only when both its 15 minutes since the last failure and its wait are over.
// If the table is still full, the least recently failing addresses go until one slot is free for
// the new address.
void WebAuth::ForgetOldAddresses(std::chrono::steady_clock::time_point now) {
    // An address is forgotten a quarter of an hour after its last failure
    // and after its wait; when too many are remembered, the oldest go.
    const auto forget = std::chrono::minutes(15);
    for (auto it = failures_.begin(); it != failures_.end();)
        it = (now - it->second.last > forget && now >= it->second.notBefore) ? failures_.erase(it) : std::next(it);
    while (failures_.size() >= kMaxAddresses) {
        auto oldest = std::min_element(failures_.begin(), failures_.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        failures_.erase(oldest);
    }
}

WebAuth::LoginResult WebAuth::Login(const std::string& address, const std::string& user,
                                    std::string_view password) {
    LoginResult result;
    TUser const* found = nullptr;
    std::vector<TUser> users;
    {
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        auto f = failures_.find(address);
        // A refused attempt during the wait is not counted. retryAfter is rounded up, so 1.2 s
        // left gives 2 s.
        if (f != failures_.end() && now < f->second.notBefore) {
            result.outcome = LoginResult::Slowed;
            result.retryAfter =
                std::chrono::ceil<std::chrono::seconds>(f->second.notBefore - now);
            return result;
        }
        // A private copy of the users, so `found` stays valid after the lock is released even if
        // SetUsers runs meanwhile.
        users = users_;
    }
    for (const TUser& u : users)
        if (u.Name() == user) found = &u;

    bool ok = false;
    // An unknown user, an empty stored password or an empty given password fails without a hash
    // check, and it still counts as a failure below.
    if (found && !found->PasswordEmpty() && !password.empty()) {
        std::lock_guard check(checkMutex_);
        ok = found->CheckPassword(password);
    }

    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (!ok) {
        if (failures_.find(address) == failures_.end()) ForgetOldAddresses(now);
        Failures& f = failures_[address];
        ++f.count;
        f.last = now;
        if (f.count >= kFreeFailures) {
            // 1, 2, 4, ... seconds, at most a minute.
            const int shift = std::min(f.count - kFreeFailures, 6);
            f.notBefore = now + std::min<std::chrono::seconds>(std::chrono::seconds(1 << shift), kMaxDelay);
        }
        return result;
    }
    failures_.erase(address);
    // When the table is full, the least recently used session is dropped to make room.
    if (sessions_.size() >= kMaxSessions) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        sessions_.erase(oldest);
    }
    result.outcome = LoginResult::Ok;
    result.session = NewSessionId();
    sessions_[result.session] = {user, now};
    return result;
}

std::string WebAuth::Session(std::string_view id) {
    // A wrong-length id is refused without taking the lock.
    if (id.size() != 64) return {};
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(std::string(id));
    if (it == sessions_.end()) return {};
    const auto now = clock_();
    // A session idle too long is erased on lookup; otherwise its idle time starts again.
    if (now - it->second.lastUse > idle_) {
        sessions_.erase(it);
        return {};
    }
    it->second.lastUse = now;
    return it->second.user;
}

void WebAuth::Logout(std::string_view id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(std::string(id));
}

std::string WebAuth::Token(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return tokens_.Match(token);
}

}  // namespace silotherm::web
