// Who gets in: the program's users with their passwords, sessions that end
// when idle, slowed attempts after failures from one address, and API tokens
// of which the folder keeps only the hash.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "server/apitokens.h"
#include "server/webauth.h"
#include "settings/inifile.h"
#include "settings/users.h"
#include "testutil.h"

using namespace silotherm;
using namespace silotherm::web;
using std::chrono::seconds;

namespace {

class WebLogin : public ::testing::Test {
protected:
    // WebAuth's clock returns the fixture's `now`, so tests move time by adding to it instead of
    // sleeping. `now` is declared before `auth`, so it is set before the lambda can read it.
    WebLogin() : auth([this] { return now; }) {
        TUserList users;
        users.Add(TUser("Иван", true, "верно"));
        users.Add(TUser("Пётр", false, ""));  // no password: not for the web
        auth.SetUsers(users);
        // 600 s is the idle limit that ASessionEndsAfterItsIdleTimeAndWithItsUser steps around.
        auth.SetIdleTimeout(seconds(600));
    }
    WebAuth::LoginResult::Outcome Try(const std::string& addr, const std::string& user, const std::string& pw) {
        return auth.Login(addr, user, pw).outcome;
    }
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    WebAuth auth;
};

using Outcome = WebAuth::LoginResult::Outcome;

// Passwords and user names are both matched case-sensitively. A user with an empty password is
// refused even when the empty password is given, and an unknown user is refused.
TEST_F(WebLogin, OnlyAUsersOwnNonEmptyPasswordOpensASession) {
    struct Case {
        const char* user;
        const char* password;
        Outcome outcome;
    };
    const Case cases[] = {
        {"Иван", "верно", Outcome::Ok},
        {"Иван", "Верно", Outcome::Refused},
        {"иван", "верно", Outcome::Refused},
        {"Пётр", "", Outcome::Refused},
        {"Никто", "верно", Outcome::Refused},
    };
    int address = 0;
    for (const Case& c : cases) {
        // Each from its own address, so that no case is slowed by another.
        const auto r = auth.Login("10.0.0." + std::to_string(++address), c.user, c.password);
        EXPECT_EQ(r.outcome, c.outcome) << c.user << " / " << c.password;
        // A session id is returned exactly when the outcome is Ok.
        EXPECT_EQ(r.session.empty(), c.outcome != Outcome::Ok);
        if (c.outcome == Outcome::Ok) {
            EXPECT_EQ(auth.Session(r.session), c.user);
        }
    }
}

// After kFreeFailures refusals from one address, the next attempt from it is Slowed for 1 s, even
// with the right password.
TEST_F(WebLogin, FailuresFromOneAddressSlowItsNextAttemptsEvenWithTheRightPassword) {
    for (int i = 0; i < WebAuth::kFreeFailures; ++i) EXPECT_EQ(Try("10.1.1.1", "Иван", "нет"), Outcome::Refused);
    const auto slowed = auth.Login("10.1.1.1", "Иван", "верно");
    EXPECT_EQ(slowed.outcome, Outcome::Slowed);
    EXPECT_EQ(slowed.retryAfter, seconds(1));
    // Another address is not held up.
    EXPECT_EQ(Try("10.1.1.2", "Иван", "верно"), Outcome::Ok);

    // Each further failure doubles the wait, up to its bound.
    seconds expected(1);
    // Each round advances time by exactly the current wait, so the failing attempt is judged and
    // counts as a failure. The wait then doubles: 1 -> 2 -> 4 ... -> 512 s after nine rounds
    // unless kMaxDelay caps it sooner. The check after the loop therefore holds only if kMaxDelay
    // is at most 512 s.
    for (int i = 0; i < 9; ++i) {
        now += expected;
        EXPECT_EQ(Try("10.1.1.1", "Иван", "нет"), Outcome::Refused);
        expected = std::min(expected * 2, seconds(WebAuth::kMaxDelay));
        const auto r = auth.Login("10.1.1.1", "Иван", "верно");
        ASSERT_EQ(r.outcome, Outcome::Slowed);
        EXPECT_EQ(r.retryAfter, expected) << i;
    }
    EXPECT_EQ(expected, WebAuth::kMaxDelay);
    // After waiting out the capped delay, the right password succeeds. The success clears the
    // count, so one more failure is plainly Refused rather than Slowed.
    now += expected;
    EXPECT_EQ(Try("10.1.1.1", "Иван", "верно"), Outcome::Ok);
    EXPECT_EQ(Try("10.1.1.1", "Иван", "нет"), Outcome::Refused) << "a success starts the count afresh";
    EXPECT_EQ(Try("10.1.1.1", "Иван", "верно"), Outcome::Ok);
}

// Each Session call restarts the idle time: 590 s then 590 s more stays alive, while 601 s past
// the last use exceeds 600 s. An expired session is removed, not merely hidden.
TEST_F(WebLogin, ASessionEndsAfterItsIdleTimeAndWithItsUser) {
    const std::string id = auth.Login("10.2.0.1", "Иван", "верно").session;
    now += seconds(590);
    EXPECT_EQ(auth.Session(id), "Иван") << "in use: its idle time starts again";
    now += seconds(590);
    EXPECT_EQ(auth.Session(id), "Иван");
    now += seconds(601);
    EXPECT_EQ(auth.Session(id), "");
    EXPECT_EQ(auth.Session(id), "") << "gone for good";

    const std::string other = auth.Login("10.2.0.1", "Иван", "верно").session;
    auth.Logout(other);
    EXPECT_EQ(auth.Session(other), "");

    const std::string third = auth.Login("10.2.0.1", "Иван", "верно").session;
    // Replacing the user list ends the sessions of users who are no longer in it.
    auth.SetUsers(TUserList{});  // Иван removed from the settings
    EXPECT_EQ(auth.Session(third), "");

    // Ids never issued are unknown, whatever their length.
    for (const char* forged : {"", "x", "0000000000000000000000000000000000000000000000000000000000000000"})
        EXPECT_EQ(auth.Session(forged), "") << forged;
}

// A token is 64 characters, and two tokens differ. The saved file holds "name<TAB>hash" and never
// the token itself. Match needs the whole token: one changed character, a 63-character prefix, or
// the stored hash all match nothing.
TEST(ApiTokens, StoredOnlyAsHashesAndMatchedByTheWholeToken) {
    testutil::TempDir dir;
    TokenList list;
    const std::string grafana = list.Add("grafana");
    const std::string scada = list.Add("scada-1");
    EXPECT_EQ(grafana.size(), 64u);
    EXPECT_NE(grafana, scada);
    EXPECT_THROW(list.Add("grafana"), Exception);
    list.Save(dir.path());

    const std::string file = testutil::ReadFile(dir.file(kTokenFileName));
    EXPECT_EQ(file.find(grafana), std::string::npos);
    EXPECT_NE(file.find("grafana\t" + TokenHash(grafana)), std::string::npos);

    TokenList loaded = TokenList::Load(dir.path());
    EXPECT_EQ(loaded.Match(grafana), "grafana");
    EXPECT_EQ(loaded.Match(scada), "scada-1");
    std::string wrong = grafana;
    // Changes the last character to one that surely differs from it.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    EXPECT_EQ(loaded.Match(wrong), "");
    EXPECT_EQ(loaded.Match(grafana.substr(0, 63)), "");
    EXPECT_EQ(loaded.Match(TokenHash(grafana)), "") << "the stored hash is no token";

    // Remove is true only for a name still present; a second removal of the same name is false.
    EXPECT_TRUE(loaded.Remove("grafana"));
    EXPECT_FALSE(loaded.Remove("grafana"));
    loaded.Save(dir.path());
    EXPECT_EQ(TokenList::Load(dir.path()).Match(grafana), "");
    EXPECT_EQ(TokenList::Load(dir.path()).Match(scada), "scada-1");
}

// Accepted names shown use ASCII letters, digits, '-', '_' and '.'. Empty names, whitespace, '/',
// non-ASCII letters and a 65-character name are refused.
TEST(ApiTokens, NamesArePlainWords) {
    for (const char* ok : {"a", "grafana", "node-red_2.x"}) EXPECT_TRUE(IsTokenName(ok)) << ok;
    for (const char* bad : {"", "two words", "tab\there", "имя", "a/b", "line\nfeed"}) EXPECT_FALSE(IsTokenName(bad)) << bad;
    EXPECT_FALSE(IsTokenName(std::string(65, 'a')));
}

}  // namespace
