// The web view in a real browser: headless Chromium (driven over its
// DevTools pipe) logs in through the login form after the service's poll,
// loads the board and a silo page, and the silo values in the page must
// equal the poll's; the pages are saved as pictures at a desktop's and at a
// phone's width (390 px) in build/screenshots/. Skipped where chromium is
// not installed (./test.sh installs it).
#include <gtest/gtest.h>

#ifdef SILOTHERM_FT3SIM

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "servicefixture.h"

using namespace silotherm;
using namespace silotherm::web;
using namespace std::chrono_literals;
using servicetest::RunningService;
using servicetest::Service;

namespace {

// Returns the first of three fixed paths that is executable, or an empty string, which makes the
// test skip.
std::string FindChromium() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

// Chromium with --remote-debugging-pipe: commands as JSON on its fd 3,
// answers and events on its fd 4, each message ended by a NUL.
class Browser {
public:
    // If a pipe cannot be made, pid_ and both descriptors stay -1; Call then fails its write and
    // returns an empty object, so Open reports false.
    Browser(const std::string& program, const std::string& profile) {
        int in[2], out[2];
        if (pipe(in) || pipe(out)) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's pipe ends go to descriptors 3 and 4, where --remote-debugging-pipe
            // expects them. Its output goes to /dev/null so it cannot mix with the test's.
            dup2(in[0], 3);
            dup2(out[1], 4);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<std::string> args = {program, "--headless=new", "--no-sandbox", "--disable-gpu",
                                             "--disable-dev-shm-usage", "--no-first-run", "--hide-scrollbars",
                                             "--remote-debugging-pipe", "--user-data-dir=" + profile};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // _exit rather than exit, so a failed execv does not run the test process's exit
            // handlers inside the child.
            _exit(127);
        }
        // Closing the child's ends in the parent lets a read on from_ see end of file once the
        // browser is gone.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Browser() {
        if (pid_ > 0) {
            // Asks the browser to close and gives it up to 100 × 50 ms = 5 s to exit, then kills
            // and reaps it so no process outlives the test.
            Call("Browser.close", QJsonObject{}, {}, 5s);
            for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
    }

    // The command's result, or an empty object after an error or `limit`.
    QJsonObject Call(const std::string& method, const QJsonObject& params, const std::string& session = {},
                     std::chrono::milliseconds limit = 30s) {
        // Ids start at 1 and grow with each call, so an answer is matched to its own command.
        // Events, and late answers to earlier calls that timed out, are read and dropped.
        const int id = ++lastId_;
        QJsonObject msg{{"id", id}, {"method", QString::fromStdString(method)}, {"params", params}};
        if (!session.empty()) msg["sessionId"] = QString::fromStdString(session);
        QByteArray bytes = QJsonDocument(msg).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        if (::write(to_, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) return {};
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // buffer_ keeps a partial message between reads, and each NUL ends one JSON message.
            // For example, "{event}\0{"id":3,...}\0{part" yields the event (dropped) and the
            // answer to 3, and keeps "{part" for the next pass.
            for (size_t nul; (nul = buffer_.find('\0')) != std::string::npos;) {
                const QJsonObject answer =
                    QJsonDocument::fromJson(QByteArray::fromStdString(buffer_.substr(0, nul))).object();
                buffer_.erase(0, nul + 1);
                if (answer["id"].toInt() == id) return answer["result"].toObject();
            }
            // The time left is computed again on each pass, so limit bounds the whole call, not
            // each read.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{from_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
            char buf[65536];
            const ssize_t n = ::read(from_, buf, sizeof buf);
            if (n <= 0) return {};
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }

    // A page of its own to drive.
    bool Open() {
        // flatten lets later commands name the page by sessionId on the same pipe. An empty
        // session id means the page cannot be driven.
        const QJsonObject target = Call("Target.createTarget", {{"url", "about:blank"}});
        if (target.isEmpty()) return false;
        session_ = Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}})["sessionId"]
                       .toString()
                       .toStdString();
        return !session_.empty();
    }
    QJsonValue Eval(const std::string& js) {
        // returnByValue asks for the result as JSON. After an error or timeout the value is
        // undefined, which toBool reads as false and toString as empty.
        return Call("Runtime.evaluate", {{"expression", QString::fromStdString(js)}, {"returnByValue", true}},
                    session_)["result"]
            .toObject()["value"];
    }
    // Navigates and waits until the document at `path` has loaded.
    bool Go(const std::string& url, const std::string& path) {
        // The navigate result is ignored; loading is judged only by the page itself. The path is
        // placed inside single quotes, so it must not contain one.
        Call("Page.navigate", {{"url", QString::fromStdString(url)}}, session_);
        return WaitFor("location.pathname === '" + path + "' && document.readyState === 'complete'");
    }
    bool WaitFor(const std::string& condition) {
        // Up to 200 tries 50 ms apart: about 10 s, plus the time each evaluation takes.
        for (int i = 0; i < 200; ++i) {
            if (Eval(condition).toBool()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // The page at a width (the phone: a mobile viewport) saved as PNG.
    bool Picture(int width, bool mobile, const std::string& file) {
        // The page is first laid out at the target width with an 800 px viewport. Its full height
        // is then measured and the viewport grown to it, clamped to 200–4000 px, so the picture
        // holds the whole page: 5200 gives 4000, 150 gives 200.
        Call("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", mobile}}, session_);
        const int height = Eval("Math.ceil(document.documentElement.scrollHeight)").toInt();
        Call("Emulation.setDeviceMetricsOverride",
             {{"width", width}, {"height", std::clamp(height, 200, 4000)}, {"deviceScaleFactor", 1}, {"mobile", mobile}},
             session_);
        const QJsonObject shot = Call("Page.captureScreenshot", {{"format", "png"}}, session_);
        const QByteArray png = QByteArray::fromBase64(shot["data"].toString().toLatin1());
        QFile f(QString::fromStdString(file));
        // An empty or undecodable screenshot gives false before any file is opened.
        return !png.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::string session_;
};

TEST_F(Service, ChromiumLogsInAndShowsTheBoardAsPolled) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (./test.sh installs it): no browser test";

    sim.Control("temp 1 2 4 41.5");
    sim.Control("temp 0 1 2 -50");
    WriteFolder();
    {
        // Adds a login, with the name and password the form below types in, to the saved settings
        // before the service starts reading them.
        const IniFile ini = IniFile::Load(SettingsFilePath(dir.path()));
        AppSettings s;
        TUserList users;
        RestoreSettings(ini, s, users, dir.path());
        users.Add(TUser("Иван", true, "верно"));
        IniFile out = ini;
        SaveSettings(out, s, users);
        out.Save(SettingsFilePath(dir.path()));
    }
    const std::string token = AddToken();
    RunningService service(dir.path(), sim.LinkPath());
    // Waits for one finished poll so the board has values to compare.
    service.Get().RequestPoll();
    ASSERT_TRUE(service.WaitForPolls(1, 60s));
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Get().WebPort());

    testutil::TempDir profile;
    Browser browser(chromium, profile.path());
    ASSERT_TRUE(browser.Open()) << "chromium did not answer on its DevTools pipe";
    ASSERT_TRUE(browser.Go(base + "/", "/"));
    // Before logging in, the root path must show the login page.
    EXPECT_TRUE(browser.Eval("document.title").toString() == "Вход") << "the board without a login";

    // The login form, filled and sent as a person would.
    browser.Eval("document.querySelector('input[name=user]').value = 'Иван';"
                 "document.querySelector('input[name=password]').value = 'верно';"
                 "document.querySelector('form').submit(); true");
    ASSERT_TRUE(browser.WaitFor("document.title === 'Силосы' && document.readyState === 'complete'"));

    // Every band's value in the page equals the API's value of the poll.
    const QJsonArray shown =
        QJsonDocument::fromJson(browser
                                    .Eval("JSON.stringify(Array.from(document.querySelectorAll('a.silo')).map("
                                          "a => Array.from(a.querySelectorAll('.band')).map(b => b.dataset.value)))")
                                    .toString()
                                    .toUtf8())
            .array();
    auto board = Get(service.Get().WebPort(), "/api/board", token);
    ASSERT_TRUE(board);
    const QJsonArray silos = QJsonDocument::fromJson(QByteArray::fromStdString(board->body)).object()["silos"].toArray();
    ASSERT_EQ(shown.size(), 6);
    ASSERT_EQ(silos.size(), 6);
    int compared = 0;
    for (int i = 0; i < 6; ++i) {
        const QJsonArray bands = shown[i].toArray();
        const QJsonArray values = silos[i].toObject()["values"].toArray();
        ASSERT_EQ(bands.size(), values.size());
        for (int n = 0; n < bands.size(); ++n) {
            // A sensor without a value must be an empty band in the page.
            if (values[n].isNull()) {
                EXPECT_EQ(bands[n].toString(), "") << i << " " << n;
                continue;
            }
            EXPECT_DOUBLE_EQ(bands[n].toString().toDouble(), values[n].toDouble()) << i << " " << n;
            // Board index i is unit i / 3 and silo i % 3, e.g. i = 5 is unit 1, silo 2; the value
            // must match the simulator's within 0.05.
            EXPECT_NEAR(values[n].toDouble(), SimTemperature(i / 3, i % 3, n), 0.05) << i << " " << n;
            ++compared;
        }
    }
    // Guards against a page whose values are nearly all empty, which the loop above would let
    // pass.
    EXPECT_GE(compared, 35);

    const std::string pictures = SILOTHERM_SCREENSHOT_DIR;
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(browser.Picture(1000, false, pictures + "/web-board.png"));
    EXPECT_TRUE(browser.Picture(390, true, pictures + "/web-board-390.png"));
    // The silo page with one day of history must draw six graph lines.
    ASSERT_TRUE(browser.Go(base + "/silo/6?days=1", "/silo/6"));
    EXPECT_EQ(browser.Eval("document.querySelectorAll('svg.graph path.line').length").toInt(), 6);
    EXPECT_TRUE(browser.Picture(1000, false, pictures + "/web-silo.png"));
    EXPECT_TRUE(browser.Picture(390, true, pictures + "/web-silo-390.png"));
}

}  // namespace

#endif  // SILOTHERM_FT3SIM
