// silotherm-cli poll end to end against ft3sim: both kinds of poll over the
// board of a program folder, the stop by SIGTERM, and the exit codes.
#include <gtest/gtest.h>

#ifdef SILOTHERM_FT3SIM

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#ifdef SILOTHERM_TEST_MQTT
#include "mqttbroker.h"
#endif
#include "cli_runner.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "sim_harness.h"
#include "testutil.h"

using namespace silotherm;
using clitest::CliProcess;
using clitest::Lines;
using clitest::RunCli;

namespace {

size_t CountStartingWith(const std::string& text, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& l : Lines(text)) n += l.rfind(prefix, 0) == 0;
    return n;
}

// A program folder with a 2 x 3 x 6 plant on one building (every silo placed,
// the copper sensors' corrections), every pause 0, and a simulator to poll.
class PollCli : public ::testing::Test {
protected:
    explicit PollCli(std::vector<std::string> simArgs = {}) : sim(SimOptions(std::move(simArgs))) {}

    static Ft3SimProcess::Options SimOptions(std::vector<std::string> args) {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"2\" silos=\"3\" sensors=\"6\" default=\"14.0\" spread=\"3\"/>";
        o.args = std::move(args);
        return o;
    }

    // `place`: every silo on the board; false leaves the building empty.
    void WriteFolder(const std::function<void(AppSettings&)>& tweak = {}, bool place = true) {
        AppSettings s;
        s.SiloBuildings = 1;
        s.Plant.Units = 2;
        s.Plant.SilosPerUnit = 3;
        s.Plant.SensorsPerSilos = 6;
        s.Timing.PauseModuleOn = s.Timing.PauseModuleOff = s.Timing.PauseBetweenRequests = 0;
        s.Timing.ArchiveControllerAddress = 7;
        if (tweak) tweak(s);
        IniFile ini;
        TUserList users;
        SaveSettings(ini, s, users);
        if (extraIni) extraIni(ini);
        ini.Save(SettingsFilePath(dir.path()));

        const auto plant = BuildHardConfig(s.Plant);
        TSiloBoard board(*plant);
        board.CreateBins(1);
        TSiloBin& bin = *board.BinAt(0);
        bin.Resize(2, 3);
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 3; ++k) {
                TSilos* silo = plant->UnitAt(u)->SilosAt(k);
                for (const auto& t : silo->Sensors()) {
                    t->Off = 53.0;
                    t->Mult = 4.4084;
                }
                if (place) bin.PlaceSilo(u, k, silo);
            }
        SaveLayout(board, dir.file(kDefaultLayoutFileName));
    }

    double SimTemperature(int u, int s, int n) {
        const auto lines = sim.Control("get " + std::to_string(u) + " " + std::to_string(s) + " " + std::to_string(n));
        return std::strtod(lines.at(0).c_str() + lines.at(0).find("t=") + 2, nullptr);
    }

    // The points of the saved data file, per sensor.
    std::unique_ptr<THardConfig> SavedData() {
        auto plant = std::make_unique<THardConfig>(2, 3, 6);
        const DataLoadResult r = LoadDataFile(*plant, dir.file(kDefaultDataFileName), SeriesSettings{});
        EXPECT_TRUE(r.Whole()) << r.error;
        return plant;
    }

    std::vector<std::string> PollArgs() const { return {"poll", "--dir", dir.path(), "--device", sim.LinkPath()}; }

    testutil::TempDir dir;
    Ft3SimProcess sim;
    // Keys beyond AppSettings that WriteFolder adds (the MQTT section).
    std::function<void(IniFile&)> extraIni;
};

TEST_F(PollCli, SensorPollOfTheBoardSavesEveryPointAndReportsTheAlarms) {
    sim.Control("temp 0 1 2 40");
    WriteFolder([](AppSettings& s) {
        s.Notify.Kinds[2].Watched = true;  // kind 3, "Тмах" (30)
        s.Notify.Kinds[2].Level = 1;
    });
    const auto r = RunCli(PollArgs());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "alarm level 1");
    EXPECT_EQ(CountStartingWith(r.out, "[reading] "), 36u);
    EXPECT_EQ(CountStartingWith(r.out, "[blue] Опрос завершен"), 1u);
    EXPECT_EQ(CountStartingWith(r.out, "3. Превышена уставка \"Максимально допустимая температура\": 1 (уровень 1)"), 1u);
    EXPECT_EQ(CountStartingWith(r.out, "    1-2 (1:2) ТИТ №2 val=40.0"), 1u);
    EXPECT_NE(testutil::ReadFile(dir.file("overlay.log")).find("Превышение макс. Т - 1-2 ТИТ №2 val="), std::string::npos);

    const auto saved = SavedData();
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) {
                const TTIT& t = *saved->UnitAt(u)->SilosAt(k)->SensorAt(n);
                ASSERT_EQ(t.PointCount(), 1);
                EXPECT_NEAR(t.PointAt(0)->Value, SimTemperature(u, k, n), 0.05);
            }
}

// The poll raises the active alarms as the window does; they stay over the
// runs of the program and clear after two normal polls.
TEST_F(PollCli, PollKeepsTheActiveAlarmsUntilTwoNormalPolls) {
    sim.Control("temp 0 1 2 40");
    WriteFolder([](AppSettings& s) {
        s.Notify.Kinds[2] = {true, 1, false};  // kind 3, "Тмах" (30)
        s.Notify.Kinds[7] = {true, 2, false};  // kind 8, a line break
    });
    ASSERT_EQ(RunCli(PollArgs()).exitCode, 0);
    auto list = RunCli({"alarms", "--dir", dir.path()});
    ASSERT_EQ(Lines(list.out).size(), 1u) << list.out << list.err;
    EXPECT_EQ(Lines(list.out)[0].substr(0, 12), "1\t1\t1-2\t3\t3\t");

    // Worse: the same alarm at level 2 is a new alarm of kind 8.
    sim.Control("temp 0 1 2 80");
    ASSERT_EQ(RunCli(PollArgs()).exitCode, 0);
    list = RunCli({"alarms", "--dir", dir.path()});
    ASSERT_EQ(Lines(list.out).size(), 2u) << list.out;
    EXPECT_EQ(Lines(list.out)[1].substr(0, 12), "2\t2\t1-2\t3\t8\t");

    sim.Control("temp 0 1 2 14");
    ASSERT_EQ(RunCli(PollArgs()).exitCode, 0);
    EXPECT_EQ(Lines(RunCli({"alarms", "--dir", dir.path()}).out).size(), 2u);
    ASSERT_EQ(RunCli(PollArgs()).exitCode, 0);
    EXPECT_EQ(RunCli({"alarms", "--dir", dir.path()}).out, "");
    const auto all = Lines(RunCli({"alarms", "--all", "--dir", dir.path()}).out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find("\tснята "), std::string::npos);
}

class ArchivePollCli : public PollCli {
protected:
    ArchivePollCli() : PollCli({"--pip-addr", "7", "--archive-rounds", "2"}) {}
};

TEST_F(ArchivePollCli, ArchiveReadOutOfTheBoard) {
    WriteFolder([](AppSettings& s) { s.Controller = 1; });
    const auto r = RunCli(PollArgs());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "alarm level 0");
    EXPECT_EQ(CountStartingWith(r.out, "[black] DT.No["), 12u);
    EXPECT_EQ(CountStartingWith(r.out, "Нарушений нет"), 1u);
    const auto saved = SavedData();
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) EXPECT_EQ(saved->UnitAt(u)->SilosAt(k)->SensorAt(n)->PointCount(), 2);
}

// SIGTERM stops the poll as the stop button does: the unit is switched off,
// the points so far are saved, and the program ends normally.
TEST_F(PollCli, SigtermStopsThePollAndKeepsThePoints) {
    WriteFolder([](AppSettings& s) { s.Timing.PauseBetweenRequests = 30; });
    CliProcess cli(PollArgs());
    int readings = 0;
    ASSERT_TRUE(cli.WaitForLine([&](const std::string& l) { return l.rfind("[reading] ", 0) == 0 && ++readings == 3; },
                                std::chrono::seconds(30)));
    cli.Signal(SIGTERM);
    const auto r = cli.Finish(std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountStartingWith(r.out, "[red] Выполняется принудительная остановка процесса опроса"), 1u);
    EXPECT_EQ(CountStartingWith(r.out, "[red] Принудительная остановка процесса опроса выполнена"), 1u);
    EXPECT_EQ(Lines(r.out).back(), "alarm level 0");
    EXPECT_EQ(sim.StatusField("unit"), "-");

    const auto saved = SavedData();
    int withPoint = 0;
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) withPoint += saved->UnitAt(u)->SilosAt(k)->SensorAt(n)->PointCount();
    EXPECT_GE(withPoint, 3);
    EXPECT_LT(withPoint, 36);
}

TEST_F(PollCli, ExitCodes) {
    WriteFolder();
    const auto noPort = RunCli({"poll", "--dir", dir.path(), "--device", dir.file("no-such-line")});
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_FALSE(noPort.err.empty());
    EXPECT_EQ(Lines(noPort.out).back(), "alarm level 3");

    EXPECT_EQ(RunCli({"poll", "--dir", dir.path(), "--baud", "9600"}).exitCode, 2);
    EXPECT_EQ(RunCli({"poll", "--dir", dir.path(), "now"}).exitCode, 2);

    // A data file that cannot be written (a folder with something in it
    // stands in its place): the poll runs, the failure is told.
    std::filesystem::create_directories(dir.file(kDefaultDataFileName) + "/keep");
    const auto unsaved = RunCli(PollArgs());
    EXPECT_EQ(unsaved.exitCode, 1);
    EXPECT_FALSE(unsaved.err.empty());
    EXPECT_EQ(Lines(unsaved.out).back(), "alarm level 0");
}

// A poll that did not do its work fails for cron and systemd: exit 1, the
// cause on stderr and in the summary, and never "Нарушений нет".
TEST_F(PollCli, PollThatDidNotDoItsWorkExitsOne) {
    const std::string kind1 = "1. Нет ответа от коммутатора КР5: 1 (не контролируется)";
    const struct {
        const char* name;
        const char* sim;  // a control line, or none
        std::function<void(AppSettings&)> tweak;
        bool place;
        std::string header;  // a line of the summary
        std::string cause;   // the start of the line that names the cause
    } cases[] = {
        {"a unit that never switches on", "fault nounit 0", [](AppSettings& s) { s.Timing.TimeoutGetData = 50; },
         true, kind1, "    Коммутатор не ответил - Местный блок №1 не включен: "},
        {"a procedure that is refused", nullptr, [](AppSettings& s) { s.Procedure = "begin Result := ; end;"; },
         true, kind1, "    Процедура расчета температуры не принята - Ошибка в выражении"},
        {"a board with no silo placed", nullptr, {}, false, "Нет силосов для опроса", "[red] Нет силосов для опроса"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Control("clear");
        if (c.sim) sim.Control(c.sim);
        WriteFolder(c.tweak, c.place);
        const auto r = RunCli(PollArgs());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_FALSE(r.err.empty());
        const std::vector<std::string> out = Lines(r.out);
        EXPECT_EQ(std::count(out.begin(), out.end(), c.header), 1) << r.out;
        EXPECT_EQ(CountStartingWith(r.out, c.cause), 1u) << r.out;
        EXPECT_EQ(std::count(out.begin(), out.end(), "Нарушений нет"), 0);
        EXPECT_EQ(out.back().rfind("alarm level ", 0), 0u);
    }
}

// The line dies half-way: the points so far are saved, but the poll exits 1
// and its summary names the lost line.
TEST_F(PollCli, LostLineExitsOneAndKeepsThePoints) {
    WriteFolder([](AppSettings& s) { s.Timing.PauseBetweenRequests = 30; });
    CliProcess cli(PollArgs());
    int readings = 0;
    ASSERT_TRUE(cli.WaitForLine([&](const std::string& l) { return l.rfind("[reading] ", 0) == 0 && ++readings == 3; },
                                std::chrono::seconds(30)));
    sim.Stop();
    const auto r = cli.Finish(std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(CountStartingWith(r.out, "    Потеряна связь - Связь по порту " + sim.LinkPath() + " потеряна"), 1u)
        << r.out;
    EXPECT_NE(r.err.find("Потеряна связь"), std::string::npos) << r.err;

    const auto saved = SavedData();
    int withPoint = 0;
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) withPoint += saved->UnitAt(u)->SilosAt(k)->SensorAt(n)->PointCount();
    EXPECT_GE(withPoint, 3);
    EXPECT_LT(withPoint, 36);
}

// Two programs working in one folder would each save what they read and
// drop the other's points: the second poll is refused while the first runs,
// and with --wait it polls once the first has saved, so both polls' points
// stay. The user command, which rewrites the settings file, is held off the
// same way; reading commands are not.
TEST_F(PollCli, OneWriterInTheFolderAtATime) {
    WriteFolder([](AppSettings& s) { s.Timing.PauseBetweenRequests = 40; });
    CliProcess first(PollArgs());
    ASSERT_TRUE(first.WaitForLine([](const std::string& l) { return l.rfind("[reading] ", 0) == 0; },
                                  std::chrono::seconds(30)));
    const auto refused = RunCli(PollArgs());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Папка программы \"" + dir.path() + "\" занята: в ней работает другая программа (процесс "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--wait"), std::string::npos);
    const auto user = RunCli({"user", "add", "--dir", dir.path(), "оператор"}, "x\n");
    EXPECT_EQ(user.exitCode, 1);
    EXPECT_NE(user.err.find("занята"), std::string::npos) << user.err;
    EXPECT_EQ(RunCli({"user", "list", "--dir", dir.path()}).exitCode, 0);
    EXPECT_EQ(RunCli({"settings", "--dir", dir.path()}).exitCode, 0);

    std::vector<std::string> waiting = PollArgs();
    waiting.insert(waiting.end(), {"--wait", "120"});
    CliProcess second(waiting);
    const auto a = first.Finish(std::chrono::seconds(60));
    const auto b = second.Finish(std::chrono::seconds(60));
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const auto saved = SavedData();
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < 6; ++n) ASSERT_EQ(saved->UnitAt(u)->SilosAt(k)->SensorAt(n)->PointCount(), 2);
    EXPECT_EQ(RunCli({"poll", "--dir", dir.path(), "--wait", "x"}).exitCode, 2);
}

#ifdef SILOTHERM_TEST_MQTT

// The publication's keys for a broker on the loopback port.
std::function<void(IniFile&)> MqttKeys(int port, int timeoutSeconds) {
    return [=](IniFile& ini) {
        ini.Set("MQTT", "Включено", "1");
        ini.Set("MQTT", "Брокер", "127.0.0.1");
        ini.Set("MQTT", "Порт", std::to_string(port));
        ini.Set("MQTT", "Площадка", "cli");
        ini.Set("MQTT", "Тайм-аут", std::to_string(timeoutSeconds));
    };
}

// The numbers of a message's "values" array; NaN for null.
std::vector<double> PayloadValues(const std::string& payload) {
    const size_t from = payload.find("\"values\":[");
    const size_t to = payload.find(']', from);
    std::vector<double> values;
    if (from == std::string::npos || to == std::string::npos) return values;
    std::stringstream items(payload.substr(from + 10, to - from - 10));
    for (std::string item; std::getline(items, item, ',');)
        values.push_back(item == "null" ? std::nan("") : std::strtod(item.c_str(), nullptr));
    return values;
}

TEST_F(PollCli, PublishesEverySiloOfTheBoardWithThePollsValues) {
    if (mqtttest::BrokerProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
    mqtttest::Broker broker;
    ASSERT_TRUE(broker.Start());
    mqtttest::Subscriber sub(broker.Port());
    sim.Control("temp 1 2 3 40");
    extraIni = MqttKeys(broker.Port(), 5);
    WriteFolder([](AppSettings& s) {
        s.Notify.Kinds[2].Watched = true;  // kind 3, "Тмах" (30)
        s.Notify.Kinds[2].Level = 1;
    });
    const auto r = RunCli(PollArgs());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("MQTT"), std::string::npos) << r.err;
    ASSERT_TRUE(sub.WaitForCount(2 * 3 + 1, std::chrono::seconds(10)));
    const auto got = sub.Messages();
    ASSERT_EQ(got.size(), 2u * 3 + 1);
    EXPECT_EQ(got.at("silotherm/cli/alarm_level"), "1");
    const auto saved = SavedData();
    for (int u = 0; u < 2; ++u)
        for (int k = 0; k < 3; ++k) {
            const TSilos& silo = *saved->UnitAt(u)->SilosAt(k);
            const std::string topic = "silotherm/cli/Силкорпус 1/" + silo.DisplayName();
            ASSERT_EQ(got.count(topic), 1u) << topic;
            const std::vector<double> values = PayloadValues(got.at(topic));
            ASSERT_EQ(values.size(), 6u) << got.at(topic);
            for (int n = 0; n < 6; ++n) EXPECT_NEAR(values[n], silo.SensorAt(n)->PointAt(0)->Value, 1e-9);
            // Kind 3 ("Тмах" 30 < v < 70) names exactly the sensors over it.
            std::string hot;
            for (int n = 0; n < 6; ++n)
                if (values[n] > 30 && values[n] < 70) hot += (hot.empty() ? "" : ",") + std::to_string(n + 1);
            EXPECT_EQ(hot.empty(), !(u == 1 && k == 2)) << topic;
            if (!hot.empty())
                EXPECT_NE(got.at(topic).find("{\"kind\":3,\"sensors\":[" + hot + "]}"), std::string::npos)
                    << got.at(topic);
            else
                EXPECT_EQ(got.at(topic).find("\"kind\":3"), std::string::npos) << got.at(topic);
        }
}

TEST_F(PollCli, BrokerDownThePollEndsNormallyWithOneLineOnStderr) {
    extraIni = MqttKeys(mqtttest::FreeLoopbackPort(), 1);
    WriteFolder();
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = RunCli(PollArgs());
    EXPECT_GE(testutil::MsSince(t0), 1000) << "no time-out was waited";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "alarm level 0");
    size_t mqttLines = 0;
    for (const std::string& l : Lines(r.err)) mqttLines += l.rfind("MQTT: ", 0) == 0;
    EXPECT_EQ(mqttLines, 1u) << r.err;
    EXPECT_EQ(SavedData()->UnitAt(0)->SilosAt(0)->SensorAt(0)->PointCount(), 1);
}

// The publisher's thread never takes the stop signal from the poll: SIGTERM
// still stops the poll and saves, while the broker is being tried.
TEST_F(PollCli, SigtermStopsThePollWhileTheBrokerIsTried) {
    extraIni = MqttKeys(mqtttest::FreeLoopbackPort(), 1);
    WriteFolder([](AppSettings& s) { s.Timing.PauseBetweenRequests = 30; });
    CliProcess cli(PollArgs());
    int readings = 0;
    ASSERT_TRUE(cli.WaitForLine([&](const std::string& l) { return l.rfind("[reading] ", 0) == 0 && ++readings == 3; },
                                std::chrono::seconds(30)));
    cli.Signal(SIGTERM);
    const auto r = cli.Finish(std::chrono::seconds(60));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountStartingWith(r.out, "[red] Принудительная остановка процесса опроса выполнена"), 1u);
    EXPECT_GE(SavedData()->UnitAt(0)->SilosAt(0)->SensorAt(0)->PointCount(), 1);
}

#endif  // SILOTHERM_TEST_MQTT

}  // namespace

#endif  // SILOTHERM_FT3SIM
