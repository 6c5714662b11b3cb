// The only file that includes cpp-httplib: its header is large, and the
// library itself is Debian's shared build of it.
#include "server/webserver.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>

#include "common/datetime.h"
#include "common/errors.h"
#include "server/sitesnapshot.h"
#include "server/json.h"
#include "server/webauth.h"
#include "server/webcontent.h"

namespace silotherm::web {

namespace {

using SteadyClock = std::chrono::steady_clock;
// The session cookie's name: set at login, cleared at logout and read by Caller.
constexpr char kCookieName[] = "silotherm_session";

// A connection's stream with a deadline for the request and a budget of
// bytes, over a plain socket or a TLS session. What the library's own
// stream lacks: it waits its read time-out per read, so a client sending a
// byte now and then would hold a thread forever.
class GuardedStream : public httplib::Stream {
public:
    // limits is held by reference and must outlive the stream; ssl is null for plain HTTP.
    GuardedStream(int sock, SSL* ssl, const WebLimits& limits) : sock_(sock), ssl_(ssl), limits_(limits) {}

    // A new request may start: the clock and the budget start again.
    void BeginRequest() {
        // One deadline covers the whole request, headers and body, however slowly the bytes
        // arrive.
        deadline_ = SteadyClock::now() + limits_.requestTime;
        budget_ = limits_.headerBytes;
        headerDone_ = false;
        tail_ = 0;
        reading_ = true;
    }
    // The request has been read; the answer is written under the write limit.
    void BeginResponse() { reading_ = false; }
    // The client was too slow or sent too much: it has had its one plain
    // refusal and the connection ends.
    bool Refused() const { return refused_; }

    // Bytes already decrypted inside the TLS session do not show on the socket, so they count as
    // readable without polling.
    bool is_readable() const override { return Pending() || Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }

    // While a request is read, each read is cut to the budget left; an empty budget refuses with
    // 431 during the headers or 413 during the body, and a lapsed deadline refuses with 408. An
    // error and the end of the stream both come back as -1.
    ssize_t read(char* ptr, size_t size) override {
        if (refused_) return -1;
        if (reading_) {
            if (budget_ == 0) {
                Refuse(headerDone_ ? "413 Payload Too Large" : "431 Request Header Fields Too Large");
                return -1;
            }
            size = std::min(size, budget_);
        }
        if (!Pending() && !Wait(POLLIN)) {
            if (timedOut_) Refuse("408 Request Timeout");
            return -1;
        }
        // SSL_read takes an int length, so larger sizes are capped.
        const ssize_t n = ssl_ ? SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)))
                               : ::recv(sock_, ptr, size, 0);
        // Only request bytes count against the budget; once BeginResponse clears reading_, reads
        // are neither cut nor counted.
        if (n > 0 && reading_) Count(ptr, static_cast<size_t>(n));
        return n > 0 ? n : -1;
    }

    // After a refusal nothing more goes out: the library would follow it
    // with an answer of its own to the half-read request.
    ssize_t write(const char* ptr, size_t size) override {
        if (refused_) return -1;
        return Send(ptr, size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return sock_; }

    // Waits for the next request of a kept-alive connection.
    bool WaitForRequest() const {
        if (Pending()) return true;
        pollfd p{sock_, POLLIN, 0};
        // Waits at most idleTime; a hang-up or error without POLLIN counts as no request.
        return ::poll(&p, 1, static_cast<int>(limits_.idleTime.count())) > 0 && (p.revents & POLLIN);
    }

private:
    bool Pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

    // Spends the budget of the part being read; the blank line that ends the
    // headers starts the body's budget.
    void Count(const char* data, size_t n) {
        // tail_ works as a shift register of the last bytes read, so the CR LF CR LF that ends the
        // headers is found even when a read splits it. From that byte on, the budget restarts at
        // bodyBytes, for the rest of the same chunk too.
        for (size_t i = 0; i < n; ++i) {
            if (budget_ > 0) --budget_;
            if (headerDone_) continue;
            tail_ = (tail_ << 8) | static_cast<unsigned char>(data[i]);
            if ((tail_ & 0xFFFFFFFF) == 0x0D0A0D0A) {
                headerDone_ = true;
                budget_ = limits_.bodyBytes;
            }
        }
    }

    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    ssize_t Send(const char* ptr, size_t size) {
        if (!Wait(POLLOUT)) return -1;
        const ssize_t n = ssl_ ? SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)))
                               : ::send(sock_, ptr, size, MSG_NOSIGNAL);
        return n > 0 ? n : -1;
    }

    void Refuse(const char* status) {
        const std::string text = std::string("HTTP/1.1 ") + status +
                                 "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Length: 0\r\n\r\n";
        // Cleared before sending, so Wait gives the refusal the write-stall time and not the read
        // deadline, which may already have passed.
        reading_ = false;
        Send(text.data(), text.size());
        // From here read and write return -1, and ServeConnection sees Refused() and ends the
        // connection.
        refused_ = true;
    }

    bool Wait(short events) const {
        int ms;
        // Only waits for request data are bound to the deadline; writes, and reads once the
        // request is read, wait at most writeStall each.
        if (events == POLLIN && reading_) {
            // Rounded up: the client has its whole time, not a millisecond less.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now()).count();
            if (left <= 0) {
                timedOut_ = true;
                return false;
            }
            ms = static_cast<int>(left);
        } else {
            ms = static_cast<int>(limits_.writeStall.count());
        }
        pollfd p{sock_, events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, ms);
            // A hang-up or error counts as ready, so the read or write that follows meets the
            // failure itself rather than a time-out.
            if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
            if (r == 0) {
                if (events == POLLIN && reading_) timedOut_ = true;
                return false;
            }
            // A signal restarts the poll with the same time-out; any other error ends the wait as
            // not ready.
            if (errno != EINTR) return false;
        }
    }

    // Numeric host and port of either end; on any failure ip and port stay as they were.
    void Address(bool remote, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = remote ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                             : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (r != 0) return;
        char host[NI_MAXHOST];
        char serv[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                          NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
            ip = host;
            port = std::atoi(serv);
        }
    }

    int sock_;
    SSL* ssl_;
    const WebLimits& limits_;
    SteadyClock::time_point deadline_{};
    size_t budget_ = 0;
    bool headerDone_ = false;
    uint64_t tail_ = 0;  // the last bytes of the headers read
    bool reading_ = true;
    // Mutable because the const waits record a time-out.
    mutable bool timedOut_ = false;
    bool refused_ = false;
};

// The stream of the request this pool thread serves.
thread_local GuardedStream* tCurrentStream = nullptr;

// One connection, request after request, each under the stream's limits.
// A client that is too slow or sends too much gets one plain refusal and
// the connection is closed.
using ProcessRequest =
    std::function<bool(httplib::Stream&, bool, bool&, const std::function<void(httplib::Request&)>&)>;

// Connections being served, over all servers of the process.
std::atomic<int> gConnections{0};

// Serves up to 100 requests on one connection, matching the keep-alive count set on the server.
// The stream lives on this thread's stack; tCurrentStream points at it for the route handlers and
// is cleared before the stream goes. process is the library's parse-and-dispatch step, and ok is
// its result for the last request.
bool ServeConnection(int sock, SSL* ssl, const WebLimits& limits, const ProcessRequest& process) {
    GuardedStream strm(sock, ssl, limits);
    tCurrentStream = &strm;
    ++gConnections;
    bool ok = true;
    for (int served = 0; served < 100; ++served) {
        // Every request after the first waits idleTime for its first bytes; a silent client ends
        // the connection.
        if (served > 0 && !strm.WaitForRequest()) break;
        strm.BeginRequest();
        bool closed = false;
        // A kept-alive connection holds its thread while it waits: when half
        // the threads are taken, each answer closes its connection instead.
        const bool last = served == 99 || gConnections.load() > limits.threads / 2;
        // The callback hands the TLS session to each request for the handlers.
        ok = process(strm, last, closed, [ssl](httplib::Request& req) {
            if (ssl) req.ssl = ssl;
        });
        // A refused request has already had its answer; the loop ends with the connection.
        if (!ok || closed || strm.Refused()) break;
    }
    --gConnections;
    tCurrentStream = nullptr;
    return ok;
}

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(const WebLimits& limits) : limits_(limits) {}

private:
    // Replaces the library's connection loop with ServeConnection, then closes the socket itself.
    bool process_and_close_socket(socket_t sock) override {
        const bool ok = ServeConnection(sock, nullptr, limits_, Process());
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
    ProcessRequest Process() {
        return [this](httplib::Stream& s, bool last, bool& closed,
                      const std::function<void(httplib::Request&)>& setup) {
            return process_request(s, last, closed, setup);
        };
    }
    const WebLimits& limits_;
};

class GuardedSslServer : public httplib::SSLServer {
public:
    GuardedSslServer(const std::string& cert, const std::string& key, const WebLimits& limits)
        : httplib::SSLServer(cert.c_str(), key.c_str()), limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        bool ok = false;
        // A new TLS session for each connection from the server's context; if it cannot be made or
        // attached, the socket is closed unanswered.
        SSL* ssl = SSL_new(ssl_context());
        if (ssl && SSL_set_fd(ssl, sock) == 1) {
            // The handshake, too, under the request's time limit.
            timeval tv{static_cast<time_t>(limits_.requestTime.count() / 1000),
                       static_cast<suseconds_t>((limits_.requestTime.count() % 1000) * 1000)};
            ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            if (SSL_accept(ssl) == 1)
                ok = ServeConnection(sock, ssl, limits_, Process());
            SSL_shutdown(ssl);
        }
        // The session is freed whether or not the handshake and serving went through.
        if (ssl) SSL_free(ssl);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
    ProcessRequest Process() {
        return [this](httplib::Stream& s, bool last, bool& closed,
                      const std::function<void(httplib::Request&)>& setup) {
            return process_request(s, last, closed, setup);
        };
    }
    const WebLimits& limits_;
};

// Returns the value of the first cookie named name across all Cookie headers, or "" if there is
// none. "a=b; silotherm_session=xyz" gives "xyz"; leading spaces of a pair are dropped, and the
// value is taken as it stands.
std::string CookieValue(const httplib::Request& req, std::string_view name) {
    // "a=b; c=d": anything that does not read as a pair is passed over.
    for (size_t n = 0; n < req.get_header_value_count("Cookie"); ++n) {
        const std::string header = req.get_header_value("Cookie", n);
        std::string_view rest(header);
        while (!rest.empty()) {
            const size_t semi = rest.find(';');
            std::string_view pair = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
            const size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        }
    }
    return {};
}

// The whole text must be a decimal integer within int64: "", "12x", "+5" and overflowing input all
// give nullopt.
std::optional<int64_t> ParseNumber(const std::string& text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// Set on every response by the pre-routing handler, before any route runs.
void Security(httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "same-origin");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; form-action 'self'");
}

// no-store keeps pages out of caches, since each one reflects the current snapshot.
void SendHtml(httplib::Response& res, int status, const std::string& page) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(page, "text/html; charset=utf-8");
}

void SendJson(httplib::Response& res, int status, const std::string& json) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(json, "application/json; charset=utf-8");
}

// The body is {"error": message}, with the message written as a JSON string.
void SendJsonError(httplib::Response& res, int status, const std::string& message) {
    std::string body = "{\"error\":";
    AppendJsonString(body, message);
    body += "}";
    SendJson(res, status, body);
}

// Decides between a JSON and an HTML answer for errors and refusals.
bool IsApi(const httplib::Request& req) { return req.path.rfind("/api/", 0) == 0; }

}  // namespace

class WebServer::Impl {
public:
    // TLS when the settings ask for it; a certificate or key that fails to load throws here,
    // before any port is bound. The pool gets limits.threads threads, the same figure
    // ServeConnection halves.
    Impl(SnapshotStore& store, WebAuth& auth, const WebLimits& limits, const WebSettings& settings)
        : store_(store), auth_(auth), tls_(settings.Tls()) {
        if (tls_) {
            auto s = std::make_unique<GuardedSslServer>(settings.CertFile, settings.KeyFile, limits);
            if (!s->is_valid())
                throw Exception("Веб-сервер: сертификат " + settings.CertFile + " или ключ " + settings.KeyFile +
                                " не загружены");
            server_ = std::move(s);
        } else {
            server_ = std::make_unique<GuardedServer>(limits);
        }
        const int threads = limits.threads;
        server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
        // The library limits the body size as well, on top of the stream's budget.
        server_->set_payload_max_length(limits.bodyBytes);
        server_->set_keep_alive_max_count(100);
        Routes();
    }

    httplib::Server& Server() { return *server_; }

private:
    // Who asks: the session's user or the token's name; "" for nobody.
    std::string Caller(const httplib::Request& req) {
        // A Bearer header decides alone: an unknown token gives "" even when a valid session
        // cookie is present. Token callers come back as "token:" plus the name, so the pre-routing
        // handler can tell them from session users.
        const std::string authz = req.get_header_value("Authorization");
        if (authz.rfind("Bearer ", 0) == 0) {
            const std::string name = auth_.Token(authz.substr(7));
            return name.empty() ? std::string() : "token:" + name;
        }
        const std::string cookie = CookieValue(req, kCookieName);
        return cookie.empty() ? std::string() : auth_.Session(cookie);
    }

    // A null snapshot means the data are still being read: the 503 is already written, and the
    // handler must return without writing more.
    std::shared_ptr<const SiteSnapshot> Snapshot(httplib::Response& res, bool api) {
        auto snap = store_.Current();
        if (!snap) {
            if (api) SendJsonError(res, 503, "данные ещё читаются");
            else SendHtml(res, 503, MessagePage("Подождите", "Программа ещё читает данные."));
        }
        return snap;
    }

    // The silo of "/silo/N" (1-based), or -1 after answering 404.
    int SiloIndex(const SiteSnapshot& snap, const httplib::Request& req, httplib::Response& res, bool api) {
        // The route pattern allows at most six digits, so the number cannot overflow; 0 and
        // numbers above the silo count get 404. "/silo/3" gives index 2.
        const auto n = ParseNumber(req.matches[1]);
        if (!n || *n < 1 || *n > static_cast<int64_t>(snap.silos.size())) {
            if (api) SendJsonError(res, 404, "нет такого силоса");
            else SendHtml(res, 404, MessagePage("Нет такого силоса", "Силоса с этим номером на плане нет."));
            return -1;
        }
        return static_cast<int>(*n - 1);
    }

    template <class F>
    httplib::Server::Handler Guard(F f) {
        return [f](const httplib::Request& req, httplib::Response& res) {
            if (tCurrentStream) tCurrentStream->BeginResponse();
            f(req, res);
        };
    }

    void Routes() {
        httplib::Server& s = *server_;
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            Security(res);
            // The login page and the static assets are reachable without a caller.
            if (req.path == "/login" || req.path.rfind("/static/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
            std::string who = Caller(req);
            if (!who.empty()) {
                // user_ is thread_local and set here before the route that reads it runs; a token
                // caller gets "", so pages show no user name and no logout form.
                user_ = who.rfind("token:", 0) == 0 ? std::string() : who;
                return httplib::Server::HandlerResponse::Unhandled;
            }
            // This answer is sent without a route, so the stream switches here as Guard would.
            if (tCurrentStream) tCurrentStream->BeginResponse();
            if (IsApi(req)) {
                res.set_header("WWW-Authenticate", "Bearer");
                SendJsonError(res, 401, "нужен вход или токен");
            } else {
                SendHtml(res, 401, LoginPage(""));
            }
            return httplib::Server::HandlerResponse::Handled;
        });
        s.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
            // A handler's own body is kept; only empty error answers, such as the library's 404
            // for an unknown path, get a page or JSON here.
            if (!res.body.empty()) return;
            const bool notFound = res.status == 404;
            const std::string title = notFound ? "Не найдено" : "Запрос не принят";
            if (IsApi(req)) SendJsonError(res, res.status, title);
            else SendHtml(res, res.status, MessagePage(title, "Код ответа " + std::to_string(res.status) + "."));
        });
        // Any exception thrown by a handler becomes an HTML 500 page.
        s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            SendHtml(res, 500, MessagePage("Ошибка", "Запрос не выполнен."));
        });

        s.Get("/static/app.js", Guard([](const httplib::Request&, httplib::Response& res) {
            // Static assets may be cached for an hour, unlike the no-store pages.
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(ScriptFile(), "text/javascript; charset=utf-8");
        }));
        s.Get("/static/style.css", Guard([](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(StyleFile(), "text/css; charset=utf-8");
        }));
        s.Get("/login", Guard([](const httplib::Request&, httplib::Response& res) { SendHtml(res, 200, LoginPage("")); }));
        // On success the session goes into the cookie and a 303 sends the browser to the board;
        // when slowed, a 429 carries the wait in seconds both in Retry-After and on the page; a
        // refusal shows the form again with 401.
        s.Post("/login", Guard([this](const httplib::Request& req, httplib::Response& res) {
            const auto result =
                auth_.Login(req.remote_addr, req.get_param_value("user"), req.get_param_value("password"));
            switch (result.outcome) {
                case WebAuth::LoginResult::Ok:
                    res.status = 303;
                    res.set_header("Location", "/");
                    res.set_header("Set-Cookie", std::string(kCookieName) + "=" + result.session +
                                                     "; Path=/; HttpOnly; SameSite=Strict" + (tls_ ? "; Secure" : ""));
                    return;
                case WebAuth::LoginResult::Slowed:
                    res.set_header("Retry-After", std::to_string(result.retryAfter.count()));
                    SendHtml(res, 429,
                             LoginPage("Слишком много неудачных попыток. Повторите через " +
                                       std::to_string(result.retryAfter.count()) + " с."));
                    return;
                case WebAuth::LoginResult::Refused:
                    SendHtml(res, 401, LoginPage("Неверное имя пользователя или пароль"));
                    return;
            }
        }));
        s.Post("/logout", Guard([this](const httplib::Request& req, httplib::Response& res) {
            // Ends the session named by the cookie, has the browser drop it with Max-Age=0, and
            // sends it to the login page.
            auth_.Logout(CookieValue(req, kCookieName));
            res.status = 303;
            res.set_header("Location", "/login");
            res.set_header("Set-Cookie", std::string(kCookieName) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        }));

        s.Get("/", Guard([this](const httplib::Request& req, httplib::Response& res) {
            auto snap = Snapshot(res, false);
            if (!snap) return;
            // Without poll the board shows the latest values; a poll that is not a number gets
            // 400, and a number not in the history gets 404.
            std::optional<int64_t> key;
            if (req.has_param("poll")) {
                key = ParseNumber(req.get_param_value("poll"));
                if (!key) return SendHtml(res, 400, MessagePage("Запрос не принят", "Опрос указан неверно."));
            }
            const BoardValues values = ValuesOf(*snap, key);
            if (!values.found) return SendHtml(res, 404, MessagePage("Нет такого опроса", "Этого опроса в истории нет."));
            SendHtml(res, 200, BoardPage(*snap, values, user_));
        }));
        s.Get(R"(/silo/(\d{1,6}))", Guard([this](const httplib::Request& req, httplib::Response& res) {
            auto snap = Snapshot(res, false);
            if (!snap) return;
            const int i = SiloIndex(*snap, req, res, false);
            if (i < 0) return;
            // days defaults to 7 and must be within 1..366; the page's menu offers only some of
            // these, but any value in range is drawn.
            int days = 7;
            if (req.has_param("days")) {
                const auto d = ParseNumber(req.get_param_value("days"));
                if (!d || *d < 1 || *d > 366) return SendHtml(res, 400, MessagePage("Запрос не принят", "Дней: 1..366."));
                days = static_cast<int>(*d);
            }
            SendHtml(res, 200, SiloPage(*snap, i, days, user_));
        }));
        s.Get(R"(/silo/(\d{1,6})/csv)", Guard([this](const httplib::Request& req, httplib::Response& res) {
            auto snap = Snapshot(res, false);
            if (!snap) return;
            const int i = SiloIndex(*snap, req, res, false);
            if (i < 0) return;
            res.set_header("Content-Disposition", "attachment; filename=\"silo-" + std::to_string(i + 1) + ".csv\"");
            // The CSV takes fixed time bounds rather than the page's days choice.
            res.set_content(SiloCsv(*snap, i, 0, 2958465.0), "text/csv; charset=utf-8");
        }));
        s.Get("/alarms", Guard([this](const httplib::Request&, httplib::Response& res) {
            if (auto snap = Snapshot(res, false)) SendHtml(res, 200, AlarmsPage(*snap, user_));
        }));
        s.Get("/history", Guard([this](const httplib::Request&, httplib::Response& res) {
            if (auto snap = Snapshot(res, false)) SendHtml(res, 200, HistoryPage(*snap, user_));
        }));

        s.Get("/api/board", Guard([this](const httplib::Request& req, httplib::Response& res) {
            auto snap = Snapshot(res, true);
            if (!snap) return;
            std::optional<int64_t> key;
            if (req.has_param("poll")) {
                key = ParseNumber(req.get_param_value("poll"));
                if (!key) return SendJsonError(res, 400, "poll: номер опроса из /api/polls");
            }
            const BoardValues values = ValuesOf(*snap, key);
            if (!values.found) return SendJsonError(res, 404, "нет такого опроса");
            SendJson(res, 200, ApiBoard(*snap, values));
        }));
        s.Get(R"(/api/silos/(\d{1,6}))", Guard([this](const httplib::Request& req, httplib::Response& res) {
            auto snap = Snapshot(res, true);
            if (!snap) return;
            const int i = SiloIndex(*snap, req, res, true);
            if (i < 0) return;
            // The default window is the 7 days up to the latest poll, or up to now before any
            // poll. Given only to, the window becomes the 7 days before it, so to=T gives
            // from=T−7; given only from, to keeps its default.
            TDateTime to = snap->hasPoll ? snap->pollTime : Now();
            TDateTime from = to - 7;
            if (req.has_param("to")) {
                const auto t = ParseIsoTime(req.get_param_value("to"));
                if (!t) return SendJsonError(res, 400, "to: время ISO 8601");
                to = *t;
            }
            if (req.has_param("from")) {
                const auto t = ParseIsoTime(req.get_param_value("from"));
                if (!t) return SendJsonError(res, 400, "from: время ISO 8601");
                from = *t;
            } else if (req.has_param("to")) {
                from = to - 7;
            }
            // columns must be within 0..10000 and is passed on to ApiSeries; a from later than to
            // gets 400.
            int columns = 0;
            if (req.has_param("columns")) {
                const auto c = ParseNumber(req.get_param_value("columns"));
                if (!c || *c < 0 || *c > 10000) return SendJsonError(res, 400, "columns: 0..10000");
                columns = static_cast<int>(*c);
            }
            if (from > to) return SendJsonError(res, 400, "from позже to");
            SendJson(res, 200, ApiSeries(*snap, i, from, to, columns));
        }));
        s.Get("/api/alarms", Guard([this](const httplib::Request&, httplib::Response& res) {
            if (auto snap = Snapshot(res, true)) SendJson(res, 200, ApiAlarms(*snap));
        }));
        s.Get("/api/polls", Guard([this](const httplib::Request&, httplib::Response& res) {
            if (auto snap = Snapshot(res, true)) SendJson(res, 200, ApiPolls(*snap));
        }));
        s.Get("/api/state", Guard([this](const httplib::Request&, httplib::Response& res) {
            if (auto snap = Snapshot(res, true)) SendJson(res, 200, ApiState(*snap));
        }));
    }

    SnapshotStore& store_;
    WebAuth& auth_;
    bool tls_;
    std::unique_ptr<httplib::Server> server_;
    // The caller of the request this pool thread serves (the page's corner).
    static thread_local std::string user_;
};

thread_local std::string WebServer::Impl::user_;

// limits is copied into the WebServer; Impl, the servers and every stream refer to this copy, so
// it lives as long as they do.
WebServer::WebServer(SnapshotStore& store, WebAuth& auth, WebLimits limits)
    : store_(store), auth_(auth), limits_(limits) {}

WebServer::~WebServer() { Stop(); }

// Stop comes first, so calling Start again replaces a running server. Port 0 lets the system pick
// a port; binding a given port gives -1 on failure.
void WebServer::Start(const WebSettings& settings) {
    Stop();
    impl_ = std::make_unique<Impl>(store_, auth_, limits_, settings);
    httplib::Server& s = impl_->Server();
    if (settings.Port == 0) {
        port_ = s.bind_to_any_port(settings.Address);
    } else {
        port_ = s.bind_to_port(settings.Address, settings.Port) ? settings.Port : -1;
    }
    if (port_ <= 0) {
        // errno is read before impl_.reset(), which could change it.
        const int err = errno;
        impl_.reset();
        throw Exception("Веб-сервер не открыл адрес " + settings.Address + ":" + std::to_string(settings.Port) +
                        (err ? std::string(": ") + std::strerror(err) : std::string()));
    }
    // s refers into impl_, which Stop keeps alive until this thread is joined.
    thread_ = std::thread([&s] { s.listen_after_bind(); });
}

void WebServer::Stop() {
    // The order matters: stop makes listen return, the join waits for the thread that uses the
    // server, and only then is the server destroyed.
    if (impl_) impl_->Server().stop();
    if (thread_.joinable()) thread_.join();
    impl_.reset();
}

bool WebServer::Running() const { return impl_ && impl_->Server().is_running(); }

}  // namespace silotherm::web
