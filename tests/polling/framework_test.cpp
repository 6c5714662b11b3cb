// The polling thread's frame without a line: one poll at a time, the plant
// held while a poll exists, the silo list, the sink's order and its failures,
// a stop before the start, and the replay mode from "nocom.log".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/hexdump.h"
#include "plant/seriesactions.h"
#include "polling/nocomreplay.h"
#include "polling/sendth.h"
#include "polltest.h"

using namespace silotherm;
using namespace polltest;

namespace {

TEST(PollFrame, OnePollAtATimeHoldingThePlant) {
    PollRig rig(1, 2, 2);
    {
        auto first = rig.Prepare(nullptr, {});
        EXPECT_TRUE(rig.plant.PollActive());
        EXPECT_THROW(CreatePoll(TPollContext{rig.plant, rig.settings, nullptr, rig.dir.path()}, rig.sink),
                     EPollRunning);
        EXPECT_THROW(rig.plant.RequireNoPoll(), EPollRunning);
    }
    EXPECT_FALSE(rig.plant.PollActive());
    auto second = rig.Prepare(nullptr, {});  // the claim went with the first
    EXPECT_NE(second, nullptr);

    rig.settings.Controller = 2;
    second.reset();
    try {
        CreatePoll(TPollContext{rig.plant, rig.settings, nullptr, rig.dir.path()}, rig.sink);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Неизвестный тип контроллера 2");
    }
    EXPECT_FALSE(rig.plant.PollActive());
}

TEST(PollFrame, SilosEachOnceThenInUnitAndSuspensionOrder) {
    PollRig rig(2, 3, 2);
    TSilos* a = &rig.Silo(1, 2);
    TSilos* b = &rig.Silo(0, 1);
    TSilos* c = &rig.Silo(1, 0);
    auto poll = rig.Prepare(nullptr, {a, nullptr, b, c, a, b});
    EXPECT_EQ(poll->SilosList(), (std::vector<TSilos*>{a, b, c}));
    // Every sensor "not set up" (Off 0): nothing is asked, so no nocom.log is needed.
    rig.ForEachSensor([](TTIT& t) { t.Off = 0; });
    poll->Start();
    EXPECT_THROW(poll->AddSilos(&rig.Silo(0, 0)), std::logic_error);
    ASSERT_TRUE(rig.sink.WaitEnded(std::chrono::seconds(30)));
    poll->Join();
    EXPECT_EQ(poll->SilosList(), (std::vector<TSilos*>{b, c, a}));
}

// The window's contract: the indicator cleared first, the end last and once,
// the finished poll's state just before it.
TEST(PollFrame, SinkSeesTheIndicatorClearedFirstAndTheEndLast) {
    PollRig rig(1, 1, 1);
    auto poll = rig.Run(nullptr, {});
    const std::vector<SinkEvent> e = rig.sink.Events();
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e.front().what, "indicator");
    EXPECT_EQ(e.front().a, indicator::kNone);
    EXPECT_EQ(e.back().what, "ended");
    EXPECT_EQ(rig.sink.Of("ended").size(), 1u);
    EXPECT_EQ(e[e.size() - 2].what, "indicator");
    EXPECT_EQ(e[e.size() - 2].a, indicator::kNormal);  // nothing watched: green
    EXPECT_EQ(rig.sink.Of("busy").size(), 1u);
    EXPECT_EQ(rig.sink.Of("taskbar-off").size(), 1u);
    EXPECT_EQ(rig.sink.Of("status").front().text, "Опрос:");
    EXPECT_TRUE(rig.lines.Has("Опрос завершен"));
    EXPECT_EQ(poll->Summary().IndicatorState, indicator::kNormal);
}

// A sink that fails (the task-bar overlay of a system without one) is a red
// line; the poll and its closing steps go on.
TEST(PollFrame, FailingSinkIsARedLineAndThePollEnds) {
    struct FailingSink : RecordingSink {
        void SetIndicator(int) override { throw std::runtime_error("Оверлей недоступен"); }
    } sink;
    PollRig rig(1, 1, 1);
    rig.settings.Modes.NoCom = true;
    auto poll = CreatePoll(TPollContext{rig.plant, rig.settings, nullptr, rig.dir.path()}, sink);
    poll->Start();
    ASSERT_TRUE(sink.WaitEnded(std::chrono::seconds(30)));
    poll->Join();
    EXPECT_GE(rig.lines.Texts(msgcolour::kRed).size(), 2u);  // at the start and at the end
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed).front(), "Оверлей недоступен");
    EXPECT_TRUE(rig.lines.Has("Опрос завершен"));
}

TEST(PollFrame, StopBeforeStartStillEndsOnce) {
    PollRig rig(1, 2, 2);
    auto poll = rig.Prepare(nullptr, rig.AllSilos());
    poll->RequestStop();
    poll->Start();
    ASSERT_TRUE(rig.sink.WaitEnded(std::chrono::seconds(30)));
    poll->Join();
    EXPECT_EQ(rig.sink.Of("ended").size(), 1u);
    rig.ForEachSensor([](TTIT& t) { EXPECT_EQ(t.PointCount(), 0); });
    EXPECT_TRUE(SentRequests(rig.lines).empty());
}

// Destroying a running poll stops and joins it; nothing is left behind.
TEST(PollFrame, DestroyingARunningPollStopsIt) {
    PollRig rig(1, 3, 6);
    rig.settings.Timing.PauseBetweenRequests = 1000;
    {
        const ByteBuffer reply = {0x88, 0xFA, 0x01, 0, 0, 0x94, 0x10, 0, 0, 2, 0x0B, 0x28, 0x33, 0, 0, 0, 0x50, 0x14};
        std::ofstream(rig.dir.file(kNoComFileName)) << "->: " << HexDump(reply) << "\r\n";
    }
    auto poll = rig.Prepare(nullptr, rig.AllSilos());
    const auto t0 = Clock::now();
    poll->Start();
    poll.reset();
    EXPECT_LT(testutil::MsSince(t0), 10000);
    EXPECT_FALSE(rig.plant.PollActive());
    EXPECT_EQ(rig.sink.Of("ended").size(), 1u);
}

TEST(PollFrame, ProcedureThatDoesNotCompileAsksNothing) {
    PollRig rig(1, 2, 2);
    Watch(rig.settings, 1, 2);
    rig.settings.Procedure = "begin Result := ; end;";
    auto poll = rig.Run(nullptr, rig.AllSilos());
    EXPECT_TRUE(SentRequests(rig.lines).empty());
    ASSERT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed)[0].rfind("Ошибка в выражении", 0), 0u);
    rig.ForEachSensor([](TTIT& t) { EXPECT_EQ(t.PointCount(), 0); });
    EXPECT_EQ(poll->AlarmLevel(), 2);
    ASSERT_EQ(poll->Summary().Of(1).size(), 1u);
    EXPECT_EQ(poll->Summary().Of(1)[0].Cause, TPollFailure::ProcedureRefused);
    EXPECT_NE(rig.AlarmLog().find(": Процедура расчета температуры не принята - Ошибка в выражении"),
              std::string::npos)
        << rig.AlarmLog();
}

// Both kinds of poll on a port that does not open: kind 1, named as such in
// the alarm log and the summary; nothing is read.
TEST(PollFrame, PortThatDoesNotOpenIsKind1WithItsCause) {
    for (int controller : {kControllerSensors, kControllerArchive}) {
        SCOPED_TRACE(controller);
        PollRig rig(1, 2, 2);
        rig.settings.Controller = controller;
        Watch(rig.settings, 1, 1);
        TCommPort port;
        port.SetDevicePath(rig.dir.file("no-such-line"));
        auto poll = rig.Run(&port, rig.AllSilos());
        ASSERT_EQ(poll->Summary().Of(1).size(), 1u);
        const TAlarmHit& hit = poll->Summary().Of(1)[0];
        EXPECT_EQ(hit.Cause, TPollFailure::PortNotOpened);
        EXPECT_NE(rig.AlarmLog().find(": Порт не открыт - Порт " + rig.dir.file("no-such-line") + " не открыт: "),
                  std::string::npos)
            << rig.AlarmLog();
        EXPECT_EQ(AlarmSummaryLines(poll->Summary(), rig.settings.Notify)[1], "    " + PollFailureLine(hit.Cause, hit.Text));
        EXPECT_TRUE(poll->Summary().PollFailed());
        rig.ForEachSensor([](TTIT& t) { EXPECT_EQ(t.PointCount(), 0); });
    }
}

// A poll with no silo to ask anything of says so in a red line, and its
// summary does not pass it off as a quiet plant.
TEST(PollFrame, NothingToPollIsARedLineNotAQuietPlant) {
    const std::string none = "Нет силосов для опроса";
    const std::string noneSetUp = none + ": в опрашиваемых силосах нет ни одного настроенного датчика";
    const struct {
        const char* name;
        int controller;
        std::function<std::vector<TSilos*>(PollRig&)> setUp;
        std::string red;  // empty: there was something to poll
    } cases[] = {
        {"the board placed nothing", kControllerSensors, [](PollRig&) { return std::vector<TSilos*>{}; }, none},
        {"the archive read-out of nothing", kControllerArchive, [](PollRig&) { return std::vector<TSilos*>{}; },
         none},
        {"every silo a placeholder \"0\"", kControllerSensors,
         [](PollRig& r) {
             for (TSilos* s : r.AllSilos()) s->SilosName = "0";
             return r.AllSilos();
         },
         noneSetUp},
        {"no sensor set up", kControllerSensors,
         [](PollRig& r) {
             r.ForEachSensor([](TTIT& t) { t.Off = 0; });
             return r.AllSilos();
         },
         noneSetUp},
        {"one sensor set up", kControllerSensors,
         [](PollRig& r) {
             r.ForEachSensor([](TTIT& t) { t.Off = 0; });
             r.Sensor(0, 1, 1).Off = 53;
             return r.AllSilos();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollRig rig(1, 2, 2);
        rig.settings.Controller = c.controller;
        auto poll = rig.Run(nullptr, c.setUp(rig));
        const std::vector<std::string> red = rig.lines.Texts(msgcolour::kRed);
        const std::vector<std::string> summary = AlarmSummaryLines(poll->Summary(), rig.settings.Notify);
        EXPECT_EQ(poll->Summary().NothingToPoll, !c.red.empty());
        EXPECT_EQ(poll->Summary().PollFailed(), !c.red.empty());
        if (c.red.empty()) {
            EXPECT_EQ(std::count(red.begin(), red.end(), none), 0);
            continue;
        }
        EXPECT_EQ(std::count(red.begin(), red.end(), c.red), 1);
        EXPECT_EQ(summary.front(), none);
        EXPECT_EQ(std::count(summary.begin(), summary.end(), "Нарушений нет"), 0);
    }
}

// A procedure the settings file lost lines of is refused the same way, though
// what is left of it (or the default) would compile.
TEST(PollFrame, ProcedureDamagedInTheSettingsAsksNothing) {
    PollRig rig(1, 2, 2);
    Watch(rig.settings, 1, 2);
    rig.settings.ProcedureDamage = "Процедура расчета температуры в настройках повреждена: нет строки «Процедура1» из 3";
    rig.settings.Procedure = DefaultProcedure();
    auto poll = rig.Run(nullptr, rig.AllSilos());
    EXPECT_TRUE(SentRequests(rig.lines).empty());
    ASSERT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed)[0], rig.settings.ProcedureDamage);
    rig.ForEachSensor([](TTIT& t) { EXPECT_EQ(t.PointCount(), 0); });
    EXPECT_EQ(poll->Summary().Of(1).size(), 1u);
}

// The replay mode takes replies from "nocom.log": each search starts at the
// line of the previous success (so a channel asked twice gets the same line),
// and one that finds nothing fails like a missing reply and sends the next
// search back to the first line.
class Replay : public ::testing::Test {
protected:
    // With U1 - U2 = 51 x 200 and U3 = 0, the procedure gives R = U4 / 200;
    // with Off 1 and Mult 1 the sensor reads R - 1.
    static std::string ReplyLine(int channel, double t) {
        const int u4 = static_cast<int>((t + 1) * 200);
        const ByteBuffer reply = {0x88, 0xFA, 0x01, 0, 0, 0x94, 0x10, static_cast<uint8_t>(channel), 0, 0x02,
                                  0xD8, 0x27, 0x00, 0x00, 0x00, 0x00,
                                  static_cast<uint8_t>(u4 & 0xFF), static_cast<uint8_t>(u4 >> 8)};
        return "12.03.2024 10:00:00.000 : ->: " + HexDump(reply);
    }

    void SetUp() override {
        TNoComReplay::ResetPosition();
        rig.ForEachSensor([](TTIT& t) {
            t.Off = 1;
            t.Mult = 1;
        });
        std::ofstream out(rig.dir.file(kNoComFileName), std::ios::binary);
        out << "12.03.2024 10:00:00.000 : <-: A0 26 0A DB 01 FA 00 00 14 10 00 00 02\r\n"
            << ReplyLine(0, 10) << "\r\n"
            << ReplyLine(1, 11) << "\r\n"
            << ReplyLine(0, 12) << "\r\n";
    }

    PollRig rig{1, 1, 2};
};

TEST_F(Replay, SearchResumesWhereItLastSucceeded) {
    rig.settings.Timing.PollsPerMeasurement = 2;
    rig.settings.Modes.NoCom = true;
    // Round 1 asks channel 0 from the line of its last success (10 twice, not
    // 10 and 12); round 2 goes on from channel 1's line to the second line of
    // channel 0; channel 1 then finds nothing, and its second reading starts
    // at the first line again.
    const double expected[3][2] = {{10, 11}, {12, 11}, {12, 11}};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RecordingSink sink;
        auto poll = CreatePoll(TPollContext{rig.plant, rig.settings, nullptr, rig.dir.path()}, sink);
        for (TSilos* s : rig.AllSilos()) poll->AddSilos(s);
        poll->Start();
        ASSERT_TRUE(sink.WaitEnded(std::chrono::seconds(30)));
        poll->Join();
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(rig.Sensor(0, 0, i).CurrentValue(), expected[round][i], 1e-9);
    }
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kRed, "Нет ответа от контроллера с адресом 1"), 2u);
    // Nothing went to a port: the switch requests were answered in place.
    EXPECT_EQ(rig.lines.Texts(msgcolour::kGreen).front(), HexDump(SwitchUnitNoComReply()));
}

}  // namespace
