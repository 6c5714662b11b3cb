// Who may read the web view and the API: people log in with the program's
// users and get a session cookie that ends after an idle time; machines send
// an API token. Failed logins slow the next attempts from the same address.
//
// Threads: any request thread; everything is under one lock, except the
// password check, which runs outside it, one at a time (an Argon2id check
// takes 64 MiB and a fraction of a second: a crowd of logins must not take
// the machine's memory).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/apitokens.h"
#include "settings/users.h"

namespace silotherm::web {

class WebAuth {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Failures from one address before the attempts are slowed, and the
    // longest wait between two attempts.
    static constexpr int kFreeFailures = 3;
    static constexpr std::chrono::seconds kMaxDelay{60};
    // Bounds on what a crowd of clients can make the server remember.
    static constexpr size_t kMaxSessions = 1000;
    static constexpr size_t kMaxAddresses = 10000;

    explicit WebAuth(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    // The owner hands over copies whenever it reads the settings.
    void SetUsers(const TUserList& users);
    void SetTokens(TokenList tokens);
    void SetIdleTimeout(std::chrono::seconds idle);

    struct LoginResult {
        enum Outcome { Ok, Refused, Slowed } outcome = Refused;
        std::string session;            // Ok: the cookie's value
        std::chrono::seconds retryAfter{0};  // Slowed: wait this long
    };
    // A user with an empty password cannot log in here: the web has no
    // operator at the desk who would see who came in.
    LoginResult Login(const std::string& address, const std::string& user, std::string_view password);
    // The session's user, or "" when there is no such session or it ran out;
    // a valid session's idle time starts again.
    std::string Session(std::string_view id);
    void Logout(std::string_view id);
    // The token's name, or "".
    std::string Token(std::string_view token) const;

private:
    struct SessionEntry {
        std::string user;
        std::chrono::steady_clock::time_point lastUse;
    };
    struct Failures {
        int count = 0;
        std::chrono::steady_clock::time_point last;
        std::chrono::steady_clock::time_point notBefore;
    };
    void ForgetOldAddresses(std::chrono::steady_clock::time_point now);

    Clock clock_;
    mutable std::mutex mutex_;
    std::vector<TUser> users_;
    TokenList tokens_;
    std::chrono::seconds idle_{30 * 60};
    std::unordered_map<std::string, SessionEntry> sessions_;
    std::unordered_map<std::string, Failures> failures_;
    std::mutex checkMutex_;  // one password check at a time
};

}  // namespace silotherm::web
