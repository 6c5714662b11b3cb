// The archive read-out against the simulator's data-collection controller:
// the blocks asked for, where each record goes, and the end of the read-out.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_FT3SIM

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "polltest.h"
#include "porttest.h"
#include "sim_harness.h"

using namespace silotherm;
using namespace polltest;

namespace {

constexpr int kPip = 7;

class ArchivePoll : public ::testing::Test {
protected:
    // The controller's plant (units x silos x 6 sensors, `rounds` rounds in
    // its archive) and the program's plant with `sensors` per suspension.
    ArchivePoll(int units, int silos, int sensors, int rounds)
        : sim(Options(units, silos, rounds)), rig(units, silos, sensors) {
        rig.settings.Controller = kControllerArchive;
        rig.settings.Timing.ArchiveControllerAddress = kPip;
        rig.settings.Timing.SilosPerArchiveRequest = 5;
    }

    static Ft3SimProcess::Options Options(int units, int silos, int rounds) {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"" + std::to_string(units) + "\" silos=\"" + std::to_string(silos) +
                     "\" sensors=\"6\" default=\"15.0\" spread=\"4\"/>";
        o.args = {"--pip-addr", std::to_string(kPip), "--archive-rounds", std::to_string(rounds)};
        return o;
    }

    void SetUp() override { ASSERT_TRUE(testutil::OpenPort(port, sim.LinkPath())); }
    void TearDown() override { port.SetEnable(false); }

    // The first record numbers of the blocks asked for.
    std::vector<int> BlocksAsked() const {
        std::vector<int> out;
        for (const ByteBuffer& r : SentRequests(rig.lines))
            if (r[5] == 0x0C && r.size() >= 9) {
                EXPECT_EQ(r[6], 5);
                out.push_back(r[7] | (r[8] << 8));
            }
        return out;
    }
    std::vector<std::string> BlockStatuses() const {
        std::vector<std::string> out;
        for (const SinkEvent& e : rig.sink.Of("status"))
            if (e.text.rfind("Выборка", 0) == 0) out.push_back(e.text);
        return out;
    }
    long ArchivedTemperature(int u, int s, int n) {
        const auto lines = sim.Control("get " + std::to_string(u) + " " + std::to_string(s) + " " + std::to_string(n));
        return std::lround(std::strtod(lines.at(0).c_str() + lines.at(0).find("t=") + 2, nullptr));
    }

    testutil::ScopedSendLockDir lockDir;
    Ft3SimProcess sim;
    TCommPort port;
    PollRig rig;
};

class TwelveRecords : public ArchivePoll {
protected:
    TwelveRecords() : ArchivePoll(2, 3, 6, 2) {}
};

TEST_F(TwelveRecords, ReadInThreeBlocksEachRecordToItsSilo) {
    sim.Control("temp 0 0 0 -20");
    sim.Control("archive 2");  // rebuilt with that temperature: octet 0xEC
    const auto poll = rig.Run(&port, rig.AllSilos());

    EXPECT_EQ(BlocksAsked(), (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(BlockStatuses(), (std::vector<std::string>{"Выборка из ПИП архивного блока №0",
                                                         "Выборка из ПИП архивного блока №5",
                                                         "Выборка из ПИП архивного блока №10"}));
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlack, "DT.No["), 12u);
    EXPECT_TRUE(rig.lines.Has("DT.No[0]=0x20000001 (1 2)"));  // the block of 10: its first record
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlack, "#0 = -020 "), 2u);

    for (int u = 0; u < 2; ++u)
        for (int s = 0; s < 3; ++s)
            for (int n = 0; n < 6; ++n) {
                SCOPED_TRACE(std::to_string(u) + "." + std::to_string(s) + "." + std::to_string(n));
                const TTIT& t = rig.Sensor(u, s, n);
                ASSERT_EQ(t.PointCount(), 2);
                EXPECT_NEAR(t.PointAt(1)->Time() - t.PointAt(0)->Time(), 1.0 / 24, 1e-6);
                EXPECT_EQ(t.PointAt(1)->Value, static_cast<double>(ArchivedTemperature(u, s, n)));
            }
    EXPECT_EQ(rig.Sensor(0, 0, 0).PointAt(0)->Value, -20.0);

    // The alarms after every block and once more at the end; the bar and
    // the task bar step once a block; no relay, no "Опрос завершен".
    EXPECT_EQ(rig.sink.Of("indicator").size(), 1u + 3u + 1u);
    EXPECT_EQ(rig.sink.Of("taskbar").size(), 3u);
    EXPECT_EQ(rig.sink.Of("taskbar").back().a, 3);
    for (const ByteBuffer& r : SentRequests(rig.lines)) EXPECT_NE(r[5], 0x50);
    EXPECT_FALSE(rig.lines.Has("Опрос завершен"));
    EXPECT_EQ(rig.sink.Events().back().what, "ended");
}

class TenRecords : public ArchivePoll {
protected:
    TenRecords() : ArchivePoll(1, 5, 6, 2) {}
};

TEST_F(TenRecords, AFullLastBlockNeedsAnEmptyOneToEnd) {
    rig.Run(&port, rig.AllSilos());
    EXPECT_EQ(BlocksAsked(), (std::vector<int>{0, 5, 10}));
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlack, "DT.No["), 10u);
}

class FourSensors : public ArchivePoll {
protected:
    FourSensors() : ArchivePoll(4, 2, 4, 1) {}
};

// Silo field 1 and unit field 3 go to the polled silo of unit 3, suspension
// 1; its 4 sensors take temperatures 0 to 3; records of silos that are in
// the plant but not in the poll change nothing.
TEST_F(FourSensors, RecordsGoOnlyToPolledSilosAndTheirSensors) {
    rig.Run(&port, {&rig.Silo(3, 1)});
    EXPECT_TRUE(rig.lines.Has("DT.No[2]=0x10000003 (3 1)"));  // record 7, the third of its block
    for (int u = 0; u < 4; ++u)
        for (int s = 0; s < 2; ++s)
            for (int n = 0; n < 4; ++n) {
                const TTIT& t = rig.Sensor(u, s, n);
                if (u == 3 && s == 1) {
                    ASSERT_EQ(t.PointCount(), 1);
                    EXPECT_EQ(t.PointAt(0)->Value, static_cast<double>(ArchivedTemperature(3, 1, n)));
                } else {
                    EXPECT_EQ(t.PointCount(), 0);
                }
            }
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlack, "#"), 4u);
}

// A controller that does not answer ends the read-out with a red line; that
// is not the commutator's alarm.
TEST_F(TwelveRecords, SilentControllerEndsTheReadOut) {
    sim.Control("fault noreply * @7");
    Watch(rig.settings, 1, 2);
    const auto poll = rig.Run(&port, rig.AllSilos());
    EXPECT_EQ(BlocksAsked(), (std::vector<int>{0}));
    ASSERT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed)[0].rfind("Нет ответа от контроллера с адресом 7", 0), 0u);
    EXPECT_EQ(poll->AlarmLevel(), 0);
    EXPECT_TRUE(port.Enable());
}

// The line dies after the first block: that block's points stay, the
// read-out ends with kind 1 and the port is closed.
TEST_F(TwelveRecords, LostLineKeepsTheBlocksRead) {
    Watch(rig.settings, 1, 2);
    rig.lines.onLine = [&](const MsgLine& l) {
        if (l.text.rfind("DT.No[4]", 0) == 0) sim.Stop();
    };
    const auto poll = rig.Run(&port, rig.AllSilos());
    rig.lines.onLine = nullptr;
    EXPECT_EQ(BlocksAsked(), (std::vector<int>{0, 5}));
    EXPECT_EQ(rig.Sensor(1, 1, 5).PointCount(), 1);  // record 4
    EXPECT_EQ(rig.Sensor(1, 2, 0).PointCount(), 0);  // record 5, never read
    ASSERT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed)[0].rfind("Связь по порту ", 0), 0u);
    EXPECT_EQ(poll->AlarmLevel(), 2);
    EXPECT_FALSE(port.Enable());
}

}  // namespace

#endif  // SILOTHERM_HAVE_FT3SIM
