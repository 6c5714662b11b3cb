// The service's tests' fixture: a program folder polled through ft3sim,
// and the service running on a thread of the test with a hook that counts
// its polls.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "server/apitokens.h"
#include "server/pollhooks.h"
#include "server/service.h"
#include "server/sitesnapshot.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/schedule.h"
#include "settings/timerth.h"
#include "settings/users.h"
#include "sim_harness.h"
#include "testutil.h"

namespace servicetest {

using namespace silotherm;
using namespace silotherm::web;
using namespace std::chrono_literals;

// A program folder with a 2 x 3 x 6 plant on one building, every silo placed,
// every pause `pause` ms, and a simulator to poll.
class Service : public ::testing::Test {
protected:
    Service() : sim(SimOptions()) {}

    static Ft3SimProcess::Options SimOptions() {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"2\" silos=\"3\" sensors=\"6\" default=\"14.0\" spread=\"3\"/>";
        return o;
    }

    // Writes the settings file and the default layout into the temporary folder. `pause` becomes
    // the pause between requests. A non-zero `onceAt` adds a one-time schedule entry in slot 0,
    // and zero writes no schedule entry. The plant shape here (1 building, 2 units, 3 silos, 6
    // sensors) matches the simulator's plant in SimOptions.
    void WriteFolder(int pause = 0, int64_t onceAt = 0) {
        AppSettings s;
        s.SiloBuildings = 1;
        s.Plant.Units = 2;
        s.Plant.SilosPerUnit = 3;
        s.Plant.SensorsPerSilos = 6;
        // Both module pauses are zero, so only `pause` can slow a poll.
        s.Timing.PauseModuleOn = s.Timing.PauseModuleOff = 0;
        s.Timing.PauseBetweenRequests = pause;
        s.Notify.Kinds[2] = {true, 1, false};  // kind 3, "Тмах" (30): an active alarm
        IniFile ini;
        TUserList users;
        SaveSettings(ini, s, users);
        // `onceAt` of zero is the default and leaves the schedule section without a one-time key.
        if (onceAt) ini.WriteInteger(kScheduleSection, ScheduleKey(0, ScheduleKind::Once), onceAt);
        ini.Save(SettingsFilePath(dir.path()));

        // The layout is built from the same plant settings as the settings file. Every sensor gets
        // the same Off and Mult, and each silo is placed in the bin cell given by its unit and its
        // index. So the board reads in unit-major order, 101..103 then 201..203.
        const auto plant = BuildHardConfig(s.Plant);
        TSiloBoard board(*plant);
        // One bin sized 2 x 3, one cell per silo of the plant.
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
                bin.PlaceSilo(u, k, silo);
            }
        SaveLayout(board, dir.file(kDefaultLayoutFileName));
    }

    // Loads the folder's tokens and adds one named "test" plus the current count, so repeated
    // calls never reuse a name (Add throws on a duplicate name). It saves the list back and
    // returns the plain token, which the saved file does not hold.
    std::string AddToken() {
        TokenList tokens = TokenList::Load(dir.path());
        const std::string t = tokens.Add("test" + std::to_string(tokens.Tokens().size()));
        tokens.Save(dir.path());
        return t;
    }

    // Sends a "get u s n" control command and parses the number after "t=" in the first reply
    // line. at(0) throws if the simulator sends no lines.
    double SimTemperature(int u, int s, int n) {
        const auto lines = sim.Control("get " + std::to_string(u) + " " + std::to_string(s) + " " + std::to_string(n));
        return std::strtod(lines.at(0).c_str() + lines.at(0).find("t=") + 2, nullptr);
    }

    // Each call makes its own client with a 30 s read timeout and sends the token as a Bearer
    // header.
    static httplib::Result Get(int port, const std::string& path, const std::string& token) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c.Get(path.c_str(), {{"Authorization", "Bearer " + token}});
    }

    testutil::TempDir dir;
    Ft3SimProcess sim;
};

// The service on a thread of the test; its hook counts the polls.
class RunningService {
public:
    // The order is Open, then the program's hooks, then the counting hook, then the thread running
    // Run. The counting hook is added last, so it sees a poll only after the earlier hooks have
    // handled it. Run's return value is kept in exit_.
    RunningService(const std::string& dir, const std::string& device) : service_(Options(dir, device)) {
        service_.Open();
        // The program's own hooks first, as silotherm-server adds them: a
        // poll counted here has reached the broker's queue and the alarms.
        hooks_ = std::make_unique<SitePollHooks>(service_, dir);
        service_.AddPollHook([this](const FinishedPoll& done) {
            std::lock_guard lock(mutex_);
            ++polls_;
            saved_ = done.saved;
            silosInSnapshot_ = done.snapshot.silos.size();
            changed_.notify_all();
        });
        thread_ = std::thread([this] { exit_ = service_.Run(); });
    }
    // RequestStop must come before join, or Run would not return and join would block. Joining in
    // the body means hooks_ and service_ are destroyed only after Run has ended.
    ~RunningService() {
        service_.RequestStop();
        thread_.join();
    }
    // Port 0 on the loopback address lets the system pick a free port, so tests never clash over a
    // fixed one.
    static ServiceOptions Options(const std::string& dir, const std::string& device) {
        ServiceOptions o;
        o.dir = dir;
        o.device = device;
        o.listen = "127.0.0.1:0";
        return o;
    }
    // Returns true once at least `n` polls have been counted, and false if `limit` passes first.
    // The predicate also covers polls counted before the wait began and spurious wakeups.
    bool WaitForPolls(int n, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return polls_ >= n; });
    }
    SiteService& Get() { return service_; }
    // Both getters report the most recent poll only; each poll overwrites the previous values.
    bool Saved() {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    size_t SilosInSnapshot() {
        std::lock_guard lock(mutex_);
        return silosInSnapshot_;
    }

private:
    SiteService service_;
    std::unique_ptr<SitePollHooks> hooks_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The hook writes these on the service thread and the test thread reads them; both do so under
    // mutex_.
    int polls_ = 0;
    bool saved_ = false;
    size_t silosInSnapshot_ = 0;
    int exit_ = -1;
};

}  // namespace servicetest
