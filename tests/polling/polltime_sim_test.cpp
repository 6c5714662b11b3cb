// One time per poll, in whole seconds: the points in memory, the history
// list's text and the data file read back all show the second the poll began
// in (the sensor poll) or the second of the record (the archive read-out),
// also a moment before a new minute, where rounding and cutting part ways.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_FT3SIM

#include <set>
#include <string>
#include <vector>

#include "plant/datafile.h"
#include "plant/history.h"
#include "polltest.h"
#include "porttest.h"
#include "sim_harness.h"

using namespace silotherm;
using namespace polltest;

namespace {

constexpr int kUnits = 2, kSilos = 2, kSensors = 3;

// What each place shows of the plant's polls.
struct Times {
    std::set<TDateTime> points;         // every point's time, exactly
    std::vector<std::string> history;   // "dd.mm.yyyy hh.nn.ss" of each poll entry
    std::set<int64_t> keys;             // the polls' unix seconds
};

Times TimesOf(THardConfig& plant) {
    Times t;
    std::vector<TSilos*> silos;
    for (const auto& u : plant.Units())
        for (const auto& s : u->Silos()) {
            silos.push_back(s.get());
            for (const auto& sensor : s->Sensors())
                for (int64_t i = 0; i < sensor->PointCount(); ++i) t.points.insert(sensor->PointAt(i)->Time());
        }
    THistoryIndex history;
    history.Rebuild(silos, 1);
    for (size_t d = 0; d < history.DateCount(); ++d)
        for (size_t row = 0; row < history.PollCount(d); ++row) {
            const THistoryEntry& e = history.Poll(d, row);
            // The history list's own formats for its two levels.
            t.history.push_back(FormatDateTime("dd.mm.yyyy", history.Date(d).Time) + " " +
                                FormatDateTime("hh.nn.ss", e.Time));
            t.keys.insert(e.Key);
        }
    return t;
}

class PollTime : public ::testing::Test {
protected:
    explicit PollTime(std::vector<std::string> simArgs = {}) : sim(Options(std::move(simArgs))), rig(kUnits, kSilos, kSensors) {}

    static Ft3SimProcess::Options Options(std::vector<std::string> args) {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"2\" silos=\"2\" sensors=\"3\" default=\"15.0\" spread=\"4\"/>";
        o.args = std::move(args);
        return o;
    }

    void SetUp() override { ASSERT_TRUE(testutil::OpenPort(port, sim.LinkPath())); }
    void TearDown() override { port.SetEnable(false); }

    // The times in memory, then the same after a save and a reload.
    std::pair<Times, Times> InMemoryAndReloaded() {
        const Times memory = TimesOf(rig.plant);
        const std::string path = rig.dir.file("baza.dxml");
        SaveDataFile(rig.plant, path);
        THardConfig reloaded(kUnits, kSilos, kSensors);
        const DataLoadResult r = LoadDataFile(reloaded, path, SeriesSettings{});
        EXPECT_TRUE(r.Whole()) << r.error;
        return {memory, TimesOf(reloaded)};
    }

    testutil::ScopedSendLockDir lockDir;
    Ft3SimProcess sim;
    TCommPort port;
    PollRig rig;
};

TEST_F(PollTime, SensorPollBegunAtFiftyNinePointSixKeepsItsSecondEverywhere) {
    rig.clock = [] { return EncodeDateTime(2024, 3, 12, 6, 59, 59, 600); };
    const auto poll = rig.Run(&port, rig.AllSilos());
    const TDateTime second = EncodeDateTime(2024, 3, 12, 6, 59, 59, 0);
    EXPECT_EQ(poll->PollTime(), second);

    const auto [memory, reloaded] = InMemoryAndReloaded();
    EXPECT_EQ(memory.points, std::set<TDateTime>{second});
    EXPECT_EQ(memory.history, std::vector<std::string>{"12.03.2024 06.59.59"});
    EXPECT_EQ(memory.keys, std::set<int64_t>{DateTimeToUnix(second)});
    EXPECT_EQ(reloaded.points, memory.points);
    EXPECT_EQ(reloaded.history, memory.history);
    EXPECT_EQ(reloaded.keys, memory.keys);
}

class ArchiveTime : public PollTime {
protected:
    ArchiveTime() : PollTime({"--pip-addr", "7", "--archive-rounds", "0"}) {
        rig.settings.Controller = kControllerArchive;
        rig.settings.Timing.ArchiveControllerAddress = 7;
    }
};

// The controller's stamps carry milliseconds: two rounds an hour apart, each
// at 59.600 s into its minute.
TEST_F(ArchiveTime, RecordsStampedAtFiftyNinePointSixKeepTheirSecondEverywhere) {
    sim.Control("archive 2 59600");
    rig.Run(&port, rig.AllSilos());

    const auto [memory, reloaded] = InMemoryAndReloaded();
    ASSERT_EQ(memory.points.size(), 2u);
    for (TDateTime t : memory.points) {
        const DateTimeParts p = DecodeDateTime(t);
        EXPECT_EQ(p.second, 59);
        EXPECT_EQ(p.msec, 0);
    }
    ASSERT_EQ(memory.history.size(), 2u);
    for (const std::string& text : memory.history) EXPECT_EQ(text.substr(text.size() - 3), ".59") << text;
    EXPECT_EQ(reloaded.points, memory.points);
    EXPECT_EQ(reloaded.history, memory.history);
    EXPECT_EQ(reloaded.keys, memory.keys);
}

}  // namespace

#endif  // SILOTHERM_HAVE_FT3SIM
