// silotherm-server against ft3sim: the schedule's poll saved and served as
// the window would show it, requests read the board and the series while
// polls write them (the ThreadSanitizer tree checks the same test), and the
// program's signals: SIGHUP reads the folder again, SIGTERM stops a poll and
// saves.
#include <gtest/gtest.h>

#ifdef SILOTHERM_FT3SIM

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/apitokens.h"
#include "server/service.h"
#include "server/sitesnapshot.h"
#include "server/websettings.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/schedule.h"
#include "settings/timerth.h"
#include "settings/users.h"
#include "alarms/activealarms.h"
#include "alarms/alarmsfile.h"
#include "servicefixture.h"
#include "smtpsink.h"
#ifdef SILOTHERM_TEST_MQTT
#include "mqttbroker.h"
#endif
#include "sim_harness.h"
#include "testutil.h"

using namespace silotherm;
using namespace silotherm::web;
using namespace std::chrono_literals;
using servicetest::RunningService;
using servicetest::Service;

namespace {

TEST_F(Service, TheSchedulesPollIsSavedAndServedWithThePolledValues) {
    sim.Control("temp 1 2 4 41.5");
    WriteFolder(0, LocalUnixNow() + 1);
    const std::string token = AddToken();
    RunningService service(dir.path(), sim.LinkPath());
    ASSERT_TRUE(service.WaitForPolls(1, 30s)) << "the schedule's entry did not start a poll";
    EXPECT_TRUE(service.Saved());
    EXPECT_EQ(service.SilosInSnapshot(), 6u);

    auto r = Get(service.Get().WebPort(), "/api/board", token);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    // Silo (2, 3) is the sixth in board order; its fifth sensor is hot.
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k) {
            const std::string name = "\"name\":\"" + std::to_string(u + 1) + "-" + std::to_string(k + 1) + "\"";
            const size_t at = r->body.find(name);
            ASSERT_NE(at, std::string::npos) << name << "\n" << r->body.substr(0, 300);
            const size_t values = r->body.find("\"values\":[", at) + 10;
            std::vector<double> got;
            const char* p = r->body.c_str() + values;
            for (int n = 0; n < 6; ++n) {
                char* end = nullptr;
                got.push_back(std::strtod(p, &end));
                p = end + 1;
            }
            for (int n = 0; n < 6; ++n) EXPECT_NEAR(got[n], SimTemperature(u, k, n), 0.05) << u << k << n;
        }
    EXPECT_NE(r->body.find("41.5"), std::string::npos);

    // The data file holds the poll.
    THardConfig saved(2, 3, 6);
    ASSERT_TRUE(LoadDataFile(saved, dir.file(kDefaultDataFileName), SeriesSettings{}).Whole());
    EXPECT_EQ(saved.UnitAt(1)->SilosAt(2)->SensorAt(4)->PointCount(), 1);

    // The hot sensor is an active alarm of the folder, as after the
    // window's poll or silotherm-cli poll.
    TActiveAlarms alarms;
    std::vector<std::string> red;
    LoadAlarmsFile(AlarmsFilePath(dir.path()), alarms, red);
    EXPECT_TRUE(red.empty());
    const std::vector<TActiveAlarm> active = alarms.Alarms();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].Key.Unit, 1);
    EXPECT_EQ(active[0].Key.Silos, 2);
    EXPECT_EQ(active[0].Key.Sensor, 4);
    EXPECT_EQ(active[0].Key.Kind, 3);
}

// A level-2 alarm of the service's poll is mailed, as the window mails it.
TEST_F(Service, ALevelTwoAlarmIsMailed) {
    testmail::SmtpSink sink;
    sim.Control("temp 1 2 4 41.5");
    WriteFolder(0, LocalUnixNow() + 1);
    IniFile ini = IniFile::Load(SettingsFilePath(dir.path()));
    ini.WriteBool("Контроль уставок", "Уставка 3", true);
    ini.WriteInteger("Контроль уставок", "Оверлей уставки 3", 2);
    ini.WriteBool("Почта", "Отправлять", true);
    ini.WriteString("Почта", "Сервер", "127.0.0.1");
    ini.WriteInteger("Почта", "Порт", sink.Port());
    ini.WriteInteger("Почта", "Шифрование", 0);
    ini.WriteString("Почта", "Отправитель", "silotherm@elevator.example");
    ini.WriteString("Почта", "Получатели", "dispatcher@elevator.example");
    ini.Save(SettingsFilePath(dir.path()));

    RunningService service(dir.path(), sim.LinkPath());
    ASSERT_TRUE(service.WaitForPolls(1, 30s));
    ASSERT_TRUE(sink.WaitForMails(1, std::chrono::seconds(20)));
    const testmail::ReceivedMail mail = sink.Mails().front();
    const size_t body = mail.Data.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    const std::string text = testmail::DecodeBase64(mail.Data.substr(body + 4));
    EXPECT_NE(text.find("Силос 2-3, датчик 5: 41,5 °C"), std::string::npos) << text;
}

#ifdef SILOTHERM_TEST_MQTT
// The service hands each poll to the broker as the window does: one retained
// message per silo and the alarm level.
TEST_F(Service, ThePollIsPublishedOverMqtt) {
    if (mqtttest::BrokerProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    mqtttest::Subscriber sub(broker.Port());
    sim.Control("temp 1 2 4 41.5");
    WriteFolder(0, LocalUnixNow() + 1);
    IniFile ini = IniFile::Load(SettingsFilePath(dir.path()));
    ini.WriteString("MQTT", "Включено", "1");
    ini.WriteString("MQTT", "Брокер", "127.0.0.1");
    ini.WriteInteger("MQTT", "Порт", broker.Port());
    ini.WriteString("MQTT", "Площадка", "srv");
    ini.Save(SettingsFilePath(dir.path()));

    RunningService service(dir.path(), sim.LinkPath());
    ASSERT_TRUE(service.WaitForPolls(1, 30s));
    ASSERT_TRUE(sub.WaitForCount(6 + 1, std::chrono::seconds(10)));
    const auto got = sub.Messages();
    EXPECT_EQ(got.at("silotherm/srv/alarm_level"), "1");
    const std::string hot = got.at("silotherm/srv/Силкорпус 1/2-3");
    EXPECT_NE(hot.find("41.5"), std::string::npos) << hot;
}
#endif

// The requests of the web view read the board, the series and the pages on
// the server's threads while the polling thread writes the sensors. The
// ThreadSanitizer tree runs this test too: any race is a report.
TEST_F(Service, RequestsReadTheBoardAndSeriesWhilePollsWrite) {
    WriteFolder(5);
    const std::string token = AddToken();
    RunningService service(dir.path(), sim.LinkPath());
    const int port = service.Get().WebPort();
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, failed{0};
    std::vector<std::thread> clients;
    for (const char* path : {"/api/board", "/api/silos/3?columns=200", "/silo/4", "/", "/history"})
        clients.emplace_back([&, path] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(30, 0);
            while (!done) {
                auto r = c.Get(path, {{"Authorization", "Bearer " + token}});
                (r && r->status == 200 ? answered : failed)++;
            }
        });
    for (int poll = 1; poll <= 3; ++poll) {
        service.Get().RequestPoll();
        ASSERT_TRUE(service.WaitForPolls(poll, 60s));
    }
    done = true;
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_GT(answered, 10);

    // Polls within one second store one point a sensor: one poll at least.
    auto polls = Get(port, "/api/polls", token);
    ASSERT_TRUE(polls);
    EXPECT_NE(polls->body.find("\"id\""), std::string::npos);
}

// silotherm-server as a child process, its output read line by line.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        int o[2];
        if (pipe(o)) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(o[1], 1);
            dup2(o[1], 2);
            close(o[0]);
            close(o[1]);
            std::vector<char*> argv;
            std::string prog = SILOTHERM_SERVER;
            argv.push_back(prog.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(127);
        }
        close(o[1]);
        out_ = o[0];
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait(1s);
        }
        if (out_ >= 0) close(out_);
    }
    // Reads until a line starts with `prefix`; that line, or "" after `limit`.
    std::string WaitFor(const std::string& prefix, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (size_t nl; (nl = buffer_.find('\n', scanned_)) != std::string::npos;) {
                const std::string line = buffer_.substr(scanned_, nl - scanned_);
                scanned_ = nl + 1;
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Read(left)) return {};
        }
    }
    void Signal(int sig) { kill(pid_, sig); }
    // The exit code, or -1 when it does not end in time.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Read(10ms);
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                while (Read(10ms)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    const std::string& Output() const { return buffer_; }

private:
    bool Read(std::chrono::milliseconds limit) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        buffer_.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    size_t scanned_ = 0;
};

int PortOf(const std::string& line) {
    const size_t colon = line.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

TEST_F(Service, SighupReadsTheFolderAgainAndSigtermStopsAPollAndSaves) {
    // A slow line, so that the poll is still running when SIGTERM comes.
    // The schedule's entry comes with SIGHUP: a poll started before it would
    // hold the reload back until its end (a slow start under a sanitizer).
    WriteFolder(40);
    ServerProcess server({"--dir", dir.path(), "--device", sim.LinkPath(), "--listen", "127.0.0.1:0", "--verbose"});
    const int port = PortOf(server.WaitFor("[blue] Веб-просмотр: http://127.0.0.1:", 10s));
    ASSERT_GT(port, 0) << server.Output();

    // A token made while the service runs opens the API after SIGHUP.
    const std::string token = AddToken();
    auto before = Get(port, "/api/state", token);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 401);
    {
        IniFile ini = IniFile::Load(SettingsFilePath(dir.path()));
        ini.WriteInteger(kScheduleSection, ScheduleKey(0, ScheduleKind::Once), LocalUnixNow() + 1);
        ini.Save(SettingsFilePath(dir.path()));
    }
    server.Signal(SIGHUP);
    ASSERT_FALSE(server.WaitFor("[blue] Настройки читаются заново", 10s).empty()) << server.Output();
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i) {
        auto r = Get(port, "/api/state", token);
        opened = r && r->status == 200;
        if (!opened) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(opened);

    // The schedule's poll, stopped after a few readings.
    ASSERT_FALSE(server.WaitFor("[reading] ", 30s).empty()) << server.Output();
    ASSERT_FALSE(server.WaitFor("[reading] ", 30s).empty());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0) << server.Output();
    EXPECT_NE(server.Output().find("[red] Выполняется принудительная остановка процесса опроса"), std::string::npos);
    EXPECT_NE(server.Output().find("[red] Принудительная остановка процесса опроса выполнена"), std::string::npos);
    EXPECT_EQ(sim.StatusField("unit"), "-") << "the unit is switched off";

    THardConfig saved(2, 3, 6);
    ASSERT_TRUE(LoadDataFile(saved, dir.file(kDefaultDataFileName), SeriesSettings{}).Whole());
    int points = 0;
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) points += saved.UnitAt(u)->SilosAt(k)->SensorAt(n)->PointCount();
    EXPECT_GE(points, 2);
    EXPECT_LT(points, 36);
}

TEST_F(Service, ASecondProgramInTheFolderIsRefused) {
    WriteFolder();
    RunningService first(dir.path(), sim.LinkPath());
    ServerProcess second({"--dir", dir.path(), "--listen", "127.0.0.1:0"});
    EXPECT_EQ(second.Wait(10s), 1);
    EXPECT_NE(second.Output().find("silotherm-server не запущен"), std::string::npos) << second.Output();
}

// With "Сертификат" and "Ключ сертификата" (names in the program folder) the
// service speaks HTTPS only; a key that does not load stops it at the start
// instead of serving plain HTTP behind the operator's back.
TEST_F(Service, WithACertificateTheServiceAnswersOverHttpsOnly) {
    WriteFolder();
    const std::string made = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                             "-subj /CN=127.0.0.1 -keyout '" + dir.file("web.key") + "' -out '" +
                             dir.file("web.crt") + "' 2>/dev/null";
    ASSERT_EQ(std::system(made.c_str()), 0) << made;
    IniFile ini = IniFile::Load(SettingsFilePath(dir.path()));
    ini.WriteString(kWebSection, "Сертификат", "web.crt");
    ini.WriteString(kWebSection, "Ключ сертификата", "web.key");
    ini.Save(SettingsFilePath(dir.path()));
    const std::string token = AddToken();
    {
        RunningService service(dir.path(), sim.LinkPath());
        const int port = service.Get().WebPort();
        ASSERT_GT(port, 0);

        httplib::SSLClient tls("127.0.0.1", port);
        tls.enable_server_certificate_verification(false);
        tls.set_read_timeout(30, 0);
        auto board = tls.Get("/api/board", {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(board) << httplib::to_string(board.error());
        EXPECT_EQ(board->status, 200);
        EXPECT_NE(board->body.find("\"silos\":["), std::string::npos) << board->body.substr(0, 200);
        auto anonymous = tls.Get("/api/board");
        ASSERT_TRUE(anonymous);
        EXPECT_EQ(anonymous->status, 401);

        httplib::Client plain("127.0.0.1", port);
        plain.set_read_timeout(10, 0);
        auto refused = plain.Get("/api/board", {{"Authorization", "Bearer " + token}});
        EXPECT_FALSE(refused) << "plain HTTP answered " << refused->status;
        // The service is still there for the next HTTPS client.
        auto again = tls.Get("/api/board", {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
    }

    std::ofstream(dir.file("web.key"), std::ios::trunc) << "no key";
    SiteService broken(RunningService::Options(dir.path(), sim.LinkPath()));
    EXPECT_THROW(broken.Open(), Exception);
}

}  // namespace

#endif  // SILOTHERM_FT3SIM
