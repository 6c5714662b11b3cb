// The server on a socket: every page and API answer refused without a
// session or token, the login and its cookie, tokens, and hostile clients
// (slow senders, huge headers and bodies, paths out of the tree, malformed
// cookies) refused clearly without holding the server.
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server/apitokens.h"
#include "server/webauth.h"
#include "server/webserver.h"
#include "settings/users.h"
#include "webfixture.h"

using namespace silotherm;
using namespace silotherm::web;
using Clock = std::chrono::steady_clock;

namespace {

// A plain TCP client for what a well-behaved client library would not send.
class RawClient {
public:
    // A failed connect is recorded rather than thrown; tests check Connected before use.
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // False once the server has closed (or reset) the connection.
    bool Send(const std::string& data) { return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) >= 0; }
    // Everything until the server closes, or `limit` passes.
    std::string ReadAll(std::chrono::milliseconds limit) {
        // Each poll waits only for the time still left, so the whole read is bounded by `limit`.
        // It stops early on close (recv returns 0) or an error.
        std::string out;
        const auto end = Clock::now() + limit;
        char buf[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

class WebHttp : public ::testing::Test {
protected:
    // Short limits and just 2 threads let the slow-sender test occupy every thread and still
    // finish within seconds.
    static WebLimits TestLimits() {
        WebLimits l;
        l.requestTime = std::chrono::milliseconds(600);
        l.idleTime = std::chrono::milliseconds(300);
        l.threads = 2;
        return l;
    }

    // Members initialise in declaration order, so `site` and `auth` exist before the server that
    // takes them, and the server is destroyed before them.
    WebHttp() : server(site.store, auth, TestLimits()) {
        TUserList users;
        users.Add(TUser("Иван", true, "верно"));
        auth.SetUsers(users);
        TokenList tokens;
        token = tokens.Add("grafana");
        auth.SetTokens(tokens);
        WebSettings s;
        // Port 0 asks the system for a free port; Port() reads back the one chosen.
        s.Port = 0;
        server.Start(s);
        port = server.Port();
    }

    // A 5 s read timeout makes a hung server fail the test instead of blocking it.
    httplib::Client Client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5, 0);
        return c;
    }

    // Posts the login form for the user set in the constructor and returns just "name=value" from
    // Set-Cookie, cut at the first ';'. It returns an empty string if there is no response.
    std::string Login() {
        auto c = Client();
        auto r = c.Post("/login", "user=%D0%98%D0%B2%D0%B0%D0%BD&password=%D0%B2%D0%B5%D1%80%D0%BD%D0%BE",
                        "application/x-www-form-urlencoded");
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 303);
        const std::string cookie = r->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    webtest::WebSite site;
    WebAuth auth;
    std::string token;
    WebServer server;
    int port = 0;
};

// Without a session or token, every page and API path, including an unknown one, answers 401 with
// no plant data in the body. API paths also name the Bearer scheme. Only the login page and its
// static files answer 200.
TEST_F(WebHttp, NothingButTheLoginAndItsFilesWithoutASessionOrToken) {
    auto c = Client();
    for (const char* path : {"/", "/?poll=1", "/silo/1", "/silo/1/csv", "/alarms", "/history", "/api/board",
                             "/api/silos/1", "/api/alarms", "/api/polls", "/api/state", "/nothing"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 401) << path;
        EXPECT_EQ(r->body.find("Силкорпус"), std::string::npos) << path;
        if (std::string(path).rfind("/api/", 0) == 0) {
            EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer");
        }
    }
    for (const char* path : {"/login", "/static/app.js", "/static/style.css"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
    }
    // Nothing a client sends can change anything: there is no such route.
    for (const char* path : {"/api/board", "/api/poll", "/silo/1"}) {
        auto r = c.Post(path, "x", "text/plain");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 401) << path;
    }
}

// The cookie must carry HttpOnly and SameSite=Strict. With it, pages answer 200, an unknown silo
// gives 404 and days=0 gives 400. After logout the same cookie gets 401. A wrong password gets 401
// and sets no cookie.
TEST_F(WebHttp, ALoginGivesAStrictHttpOnlyCookieThatOpensThePagesUntilLogout) {
    auto c = Client();
    auto r = c.Post("/login", "user=%D0%98%D0%B2%D0%B0%D0%BD&password=%D0%B2%D0%B5%D1%80%D0%BD%D0%BE",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 303);
    const std::string setCookie = r->get_header_value("Set-Cookie");
    EXPECT_NE(setCookie.find("; HttpOnly"), std::string::npos) << setCookie;
    EXPECT_NE(setCookie.find("; SameSite=Strict"), std::string::npos) << setCookie;
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));

    const httplib::Headers with{{"Cookie", cookie}};
    for (const char* path : {"/", "/silo/5", "/silo/5?days=1", "/silo/5/csv", "/alarms", "/history", "/api/board"}) {
        auto page = c.Get(path, with);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
    }
    EXPECT_NE(c.Get("/", with)->body.find("data-value=\"17.77\""), std::string::npos);
    EXPECT_EQ(c.Get("/silo/7", with)->status, 404);
    EXPECT_EQ(c.Get("/silo/5?days=0", with)->status, 400);

    auto out = c.Post("/logout", with, "", "text/plain");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 303);
    EXPECT_EQ(c.Get("/", with)->status, 401);

    auto wrong = c.Post("/login", "user=%D0%98%D0%B2%D0%B0%D0%BD&password=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_TRUE(wrong->get_header_value("Set-Cookie").empty());
}

// A valid token yields JSON with a UTF-8 content type. Unreadable times, negative columns, a
// non-numeric poll and a `from` after `to` give 400, and an unknown silo gives 404. Only "Bearer "
// plus the exact token is accepted; a changed character, a missing token, another scheme, a
// lowercase scheme and a bare token all give 401.
TEST_F(WebHttp, ABearerTokenOpensTheApi) {
    auto c = Client();
    auto r = c.Get("/api/board", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_NE(r->body.find("\"name\":\"203\""), std::string::npos);

    auto series = c.Get("/api/silos/5?from=2026-03-01T05:00:00&to=2026-03-01T09:00:00", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(series);
    EXPECT_EQ(series->status, 200);
    for (const char* bad : {"/api/silos/5?from=yesterday", "/api/silos/5?columns=-1", "/api/board?poll=x",
                            "/api/silos/5?from=2026-03-02T00:00:00&to=2026-03-01T00:00:00"}) {
        auto b = c.Get(bad, {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(b);
        EXPECT_EQ(b->status, 400) << bad;
    }
    EXPECT_EQ(c.Get("/api/silos/99", {{"Authorization", "Bearer " + token}})->status, 404);

    std::string other = token;
    // Changes the first character to one that surely differs from it.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    for (const std::string& authz : std::vector<std::string>{"Bearer " + other, "Bearer", "Basic " + token, "bearer " + token, token})
        EXPECT_EQ(c.Get("/api/board", {{"Authorization", authz}})->status, 401) << authz;
}

// The malformed cookies cover a bare name, an empty value, stray separators, path text, control
// and non-UTF-8 bytes, and a well-formed 64-character id that was never issued. Each gets 401, and
// the server keeps serving: the real cookie, sent among others in a second Cookie header, still
// opens /api/state.
TEST_F(WebHttp, MalformedCookiesAreRefusedAndTheServerGoesOn) {
    const std::string good = Login();
    auto c = Client();
    const char* cookies[] = {
        "silotherm_session",
        "silotherm_session=",
        "silotherm_session=;;;=;",
        "=; =x; silotherm_session==",
        "silotherm_session=../../etc/passwd",
        "silotherm_session=\x01\x02\xff",
        "a=b; silotherm_session=0123456789012345678901234567890123456789012345678901234567890123",
    };
    for (const char* cookie : cookies) {
        auto r = c.Get("/", {{"Cookie", cookie}});
        ASSERT_TRUE(r) << cookie;
        EXPECT_EQ(r->status, 401) << cookie;
    }
    // The right cookie among others, in a second header.
    auto r = c.Get("/api/state", {{"Cookie", "a=1; b"}, {"Cookie", "x=y; " + good}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

// Paths are sent byte for byte over a raw socket, since a client library may normalise dot
// segments. Each answer must be 404 or 400 and never include file contents.
TEST_F(WebHttp, PathsOutOfTheTreeFindNothing) {
    const std::string cookie = Login();
    for (const char* path : {"/static/../webtokens", "/static/%2e%2e/webtokens", "/../../etc/passwd",
                             "/static/..%2f..%2fetc/passwd", "/silo/1/../../webtokens", "/static/app.js/.."}) {
        RawClient raw(port);
        ASSERT_TRUE(raw.Connected());
        // Connection: close makes the server close after answering, so ReadAll returns without
        // waiting out its limit.
        raw.Send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n");
        const std::string reply = raw.ReadAll(std::chrono::seconds(3));
        const std::string status = reply.substr(0, reply.find("\r\n"));
        EXPECT_TRUE(status == "HTTP/1.1 404 Not Found" || status == "HTTP/1.1 400 Bad Request") << path << ": " << status;
        EXPECT_EQ(reply.find("root:"), std::string::npos) << path;
    }
}

// Two slow clients match the server's 2 threads. Each sends headers without the blank line that
// ends them, then one byte every 100 ms for 3 s. The gaps are under the 300 ms idle limit, so only
// the 600 ms whole-request limit cuts them off. The good client is served once a thread is freed,
// within 3 s.
TEST_F(WebHttp, ASlowSenderIsCutOffAtTheRequestTimeAndHoldsNoThread) {
    // As many slow clients as the server has threads.
    const auto start = Clock::now();
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 2; ++i) {
        slow.push_back(std::make_unique<RawClient>(port));
        ASSERT_TRUE(slow.back()->Connected());
        slow.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    std::thread trickle([&] {
        // A byte every 100 ms: each read alone would be in time.
        for (int i = 0; i < 30; ++i) {
            for (auto& s : slow) s->Send("X");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // A client in good standing still gets its answer once they are cut.
    auto c = Client();
    auto r = c.Get("/login");
    const auto served = Clock::now() - start;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_LT(served, std::chrono::seconds(3));

    const std::string reply = slow[0]->ReadAll(std::chrono::seconds(5));
    const auto cut = Clock::now() - start;
    EXPECT_EQ(reply, "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
                     "Content-Length: 0\r\n\r\n");
    EXPECT_GE(cut, std::chrono::milliseconds(600));
    EXPECT_LT(cut, std::chrono::seconds(3));
    // `trickle` is joined before `slow` goes out of scope, because it still uses those clients.
    // Destroying a joinable thread would terminate the program.
    trickle.join();
}

// Each block opens a new connection. The first sends 1000 lines of about 1 KB, each short on its
// own; the second sends one line of 1 MB; the third posts a body of 100000 bytes. They must be
// refused with 431, anything but 200, and 413 respectively, and a plain request afterwards must
// still get 200.
TEST_F(WebHttp, HugeHeadersAndBodiesAreRefusedAtOnce) {
    {
        // 1 MB of header lines, each short enough on its own.
        RawClient raw(port);
        ASSERT_TRUE(raw.Connected());
        const auto start = Clock::now();
        raw.Send("GET /login HTTP/1.1\r\nHost: x\r\n");
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        // The loop stops at the first failed send, once the server has closed the connection.
        for (int i = 0; i < 1000 && raw.Send(line); ++i) {
        }
        const std::string reply = raw.ReadAll(std::chrono::seconds(3));
        const std::string status = reply.substr(0, reply.find("\r\n"));
        EXPECT_EQ(status, "HTTP/1.1 431 Request Header Fields Too Large");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
    {
        // One header line of 1 MB.
        RawClient raw(port);
        raw.Send("GET /login HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'b') + "\r\n\r\n");
        const std::string reply = raw.ReadAll(std::chrono::seconds(3));
        EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply.substr(0, 100);
    }
    {
        auto c = Client();
        auto r = c.Post("/login", std::string(100000, 'a'), "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413);
    }
    auto c = Client();
    auto r = c.Get("/login");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "the server goes on";
}

TEST_F(WebHttp, TheSnapshotMayChangeUnderARequestWithoutHarm) {
    // A new snapshot replaces the old one while its reader still holds it:
    // the series it reads stay alive with the plant the snapshot keeps.
    const std::string cookie = Login();
    auto old = site.store.Current();
    site.Publish();
    auto c = Client();
    auto r = c.Get("/api/state", {{"Cookie", cookie}});
    ASSERT_TRUE(r);
    // The state reports the newly published generation, old + 1, while `old` still keeps the
    // previous snapshot alive.
    EXPECT_NE(r->body.find("\"generation\":" + std::to_string(old->generation + 1)), std::string::npos) << r->body;
}

}  // namespace
