// The sensor poll against the controller simulator (ft3sim as a child
// process on a pseudo-terminal): what is asked, in which order, what is
// stored, and how stops, silent units, the relay and a lost line end.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_FT3SIM

#include <atomic>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "polltest.h"
#include "porttest.h"
#include "sim_harness.h"

using namespace silotherm;
using namespace polltest;

namespace {

double SimTemperature(Ft3SimProcess& sim, int unit, int silo, int no) {
    const auto lines = sim.Control("get " + std::to_string(unit) + " " + std::to_string(silo) + " " +
                                   std::to_string(no));
    const size_t at = lines.at(0).find("t=");
    return std::strtod(lines.at(0).c_str() + at + 2, nullptr);
}

// A plant of `units` x `silos` x `sensors` on both sides of the line.
class SensorPoll : public ::testing::Test {
protected:
    SensorPoll(int units, int silos, int sensors, std::string extraXml = {})
        : sim(Options(units, silos, sensors, extraXml)), rig(units, silos, sensors) {}
    SensorPoll() : SensorPoll(2, 3, 6) {}

    static Ft3SimProcess::Options Options(int units, int silos, int sensors, const std::string& extra) {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"" + std::to_string(units) + "\" silos=\"" + std::to_string(silos) +
                     "\" sensors=\"" + std::to_string(sensors) + "\" default=\"15.0\" spread=\"4\">" + extra +
                     "</plant>";
        return o;
    }

    void SetUp() override { ASSERT_TRUE(testutil::OpenPort(port, sim.LinkPath())); }
    void TearDown() override { port.SetEnable(false); }

    std::unique_ptr<TBaseSendTH> Run(const std::vector<TSilos*>& silos) { return rig.Run(&port, silos); }

    testutil::ScopedSendLockDir lockDir;
    Ft3SimProcess sim;
    TCommPort port;
    PollRig rig;
};

class FullPoll : public SensorPoll {
protected:
    FullPoll()
        : SensorPoll(2, 3, 6,
                     "<sensor unit=\"0\" silo=\"0\" no=\"1\" state=\"short\"/>"
                     "<sensor unit=\"1\" silo=\"2\" no=\"5\" state=\"break\"/>"
                     "<sensor unit=\"1\" silo=\"1\" no=\"3\" state=\"missing\"/>") {}
};

TEST_F(FullPoll, OnePointPerSensorWithTheSimulatedTemperatures) {
    const auto poll = Run(rig.AllSilos());
    for (int u = 0; u < 2; ++u)
        for (int s = 0; s < 3; ++s)
            for (int n = 0; n < 6; ++n) {
                SCOPED_TRACE(std::to_string(u) + "." + std::to_string(s) + "." + std::to_string(n));
                const TTIT& t = rig.Sensor(u, s, n);
                ASSERT_EQ(t.PointCount(), 1);
                const TTITPoint p = *t.PointAt(0);
                EXPECT_EQ(p.Time(), poll->PollTime());
                if (u == 0 && s == 0 && n == 1) {
                    EXPECT_LT(p.Value, kShortLimit);
                } else if (u == 1 && s == 2 && n == 5) {
                    EXPECT_GT(p.Value, kBreakLimit);
                } else if (u == 1 && s == 1 && n == 3) {
                    EXPECT_EQ(p.Value, kNoValue);
                    EXPECT_TRUE(t.Stale.load());
                } else {
                    EXPECT_NEAR(p.Value, SimTemperature(sim, u, s, n), 0.05);
                    EXPECT_FALSE(t.Stale.load());
                }
            }
    // The silent sensor: one red line, both frames in the "Error" log.
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    EXPECT_NE(rig.ErrorLog().find("<-:  A0 26"), std::string::npos);
    EXPECT_NE(rig.ErrorLog().find("->: "), std::string::npos);
    EXPECT_TRUE(rig.lines.Has("Опрос завершен"));

    const TAlarmSummary& summary = poll->Summary();
    ASSERT_EQ(summary.Of(9).size(), 1u);
    EXPECT_EQ(std::tie(summary.Of(9)[0].Unit, summary.Of(9)[0].Silos, summary.Of(9)[0].Sensor),
              std::make_tuple(0, 0, 1));
    ASSERT_EQ(summary.Of(8).size(), 1u);
    EXPECT_EQ(summary.Of(8)[0].SilosName, "2-3");
    ASSERT_EQ(summary.Of(2).size(), 1u);
    EXPECT_EQ(summary.Of(2)[0].SilosName, "2-2");
    EXPECT_EQ(poll->AlarmLevel(), 0);  // nothing watched
    EXPECT_EQ(summary.IndicatorState, indicator::kNormal);
}

// What the window does while a poll runs: it reads every sensor's value,
// flags and series on its own thread (run under ThreadSanitizer).
TEST_F(FullPoll, ViewsReadWhileThePollWrites) {
    rig.settings.Timing.PollsPerMeasurement = 2;
    auto poll = rig.Prepare(&port, rig.AllSilos());
    poll->Start();
    while (!poll->Ended()) {
        rig.ForEachSensor([&](TTIT& t) {
            const TPointSeries::View v = t.Points().Read();
            ASSERT_LE(v.Count(), 1);
            if (v.Count() == 1) {
                EXPECT_EQ(v.Back().Time(), poll->PollTime());
            }
            (void)t.CurrentValue();
            (void)t.StateColor(rig.settings.Series);
            (void)t.ValueText(rig.settings.Series);
            (void)t.Stale.load();
        });
    }
    poll->Join();
    int withPoint = 0;
    rig.ForEachSensor([&](TTIT& t) { withPoint += t.PointCount() == 1; });
    EXPECT_EQ(withPoint, 36);
}

class Requests : public SensorPoll {
protected:
    Requests() : SensorPoll(2, 5, 6) {}
};

// Whatever the order of selection: units in address order, suspensions in
// number order, one switch-on and one switch-off per unit; a silo named "0"
// and a sensor with Off 0 are not asked.
TEST_F(Requests, FollowUnitsThenSuspensionsAndSkipWhatIsNotSetUp) {
    rig.Silo(0, 2).SilosName = "0";
    rig.Sensor(1, 0, 3).Off = 0;
    Run({&rig.Silo(1, 4), &rig.Silo(0, 2), &rig.Silo(1, 0), &rig.Silo(0, 4), &rig.Silo(0, 0), &rig.Silo(1, 4)});

    std::vector<std::string> expected;
    auto data = [&](int from, int to, int skip = -1) {
        for (int c = from; c <= to; ++c)
            if (c != skip) expected.push_back("data " + std::to_string(c));
    };
    expected.push_back("switch 0 on");
    data(0, 5);
    data(24, 29);
    expected.push_back("switch 0 off");
    expected.push_back("switch 1 on");
    data(0, 5, 3);
    data(24, 29);
    expected.push_back("switch 1 off");

    std::vector<std::string> sent;
    bool channel26 = false;
    for (const ByteBuffer& r : SentRequests(rig.lines)) {
        if (IsDataRequest(r)) {
            sent.push_back("data " + std::to_string(ChannelOf(r)));
            channel26 |= r[7] == 0x1A && r[8] == 0x00 && r[1] == 1;
        } else if (IsSwitchRequest(r)) {
            EXPECT_EQ(r[8], 0);  // the first attempt answered
            sent.push_back("switch " + std::to_string(r[6]) + (r[7] ? " on" : " off"));
        }
    }
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(channel26);  // sensor 2 of suspension 4
    EXPECT_EQ(sim.StatusField("requests"), std::to_string(expected.size()));

    EXPECT_EQ(rig.Sensor(0, 2, 0).PointCount(), 0);
    EXPECT_EQ(rig.Sensor(1, 0, 3).PointCount(), 0);
    EXPECT_EQ(rig.Sensor(1, 0, 2).PointCount(), 1);
    EXPECT_EQ(rig.Sensor(0, 1, 0).PointCount(), 0);  // not in the poll
}

// A reply naming a channel of another suspension adds no reading: the
// sensor stores -999 unless another of its readings came. The first such
// reply of a poll is one red line naming the sensor asked and the channel
// that answered, also when every reply of the poll is wrong (a miswired unit).
TEST_F(SensorPoll, ReplyForAnotherSuspensionAddsNoReadingAndIsToldOnce) {
    const struct {
        int readings;
        const char* fault;
        bool othersAnswered;  // the fault took one reply only
    } cases[] = {
        {1, "fault otherchannel 1", true},
        {2, "fault otherchannel 1", true},
        {1, "fault otherchannel *", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + ", readings " + std::to_string(c.readings));
        rig.settings.Timing.PollsPerMeasurement = c.readings;
        rig.ForEachSensor([](TTIT& t) { t.ClearSeries(); });
        rig.lines.Clear();
        sim.Control("clear");
        sim.Control(c.fault);
        RecordingSink sink;
        auto poll = CreatePoll(TPollContext{rig.plant, rig.settings, &port, rig.dir.path()}, sink);
        poll->AddSilos(&rig.Silo(0, 0));
        poll->Start();
        ASSERT_TRUE(sink.WaitEnded(std::chrono::seconds(60)));
        poll->Join();
        const TTITPoint first = *rig.Sensor(0, 0, 0).PointAt(0);
        if (c.readings == 2)
            EXPECT_NEAR(first.Value, SimTemperature(sim, 0, 0, 0), 0.05);
        else
            EXPECT_EQ(first.Value, kNoValue);
        EXPECT_EQ(rig.Sensor(0, 1, 0).PointCount(), 0);  // the suspension the reply named
        if (c.othersAnswered)
            EXPECT_NEAR(rig.Sensor(0, 0, 1).PointAt(0)->Value, SimTemperature(sim, 0, 0, 1), 0.05);
        else
            EXPECT_EQ(rig.Sensor(0, 0, 5).PointAt(0)->Value, kNoValue);
        EXPECT_EQ(rig.lines.Texts(msgcolour::kRed),
                  std::vector<std::string>{
                      "На запрос ТД №1 в термоподвеске 1-1 (канал 0) ответил канал 6: ответ отброшен"});
    }
}

// With two repeats a silent sensor is asked three times per reading before
// its red line.
TEST_F(SensorPoll, SilentSensorIsAskedThreeTimesPerReading) {
    sim.Control("sensor 0 0 2 missing");
    rig.settings.Timing.RetriesOnNoAnswer = 2;
    rig.settings.Timing.PollsPerMeasurement = 2;
    rig.settings.Timing.TimeoutGetData = 100;
    Run({&rig.Silo(0, 0)});

    // The requests for channel 2 and the red lines, in posting order.
    std::vector<std::string> order;
    for (const MsgLine& l : rig.lines.Lines()) {
        if (l.colour == msgcolour::kRed) order.push_back("red");
        const ByteBuffer r = UserDataOfPostedFrame(l.text);
        if (IsDataRequest(r) && ChannelOf(r) == 2) order.push_back("ask");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ask", "ask", "ask", "red", "ask", "ask", "ask", "red"}));
    EXPECT_TRUE(rig.Sensor(0, 0, 2).Stale.load());
    EXPECT_EQ(rig.Sensor(0, 0, 2).PointAt(0)->Value, kNoValue);
    EXPECT_NEAR(rig.Sensor(0, 0, 3).PointAt(0)->Value, SimTemperature(sim, 0, 0, 3), 0.05);
}

// A stop while a unit is on still switches it off; what was read is kept.
TEST_F(SensorPoll, StopSwitchesTheUnitOffAndKeepsWhatWasRead) {
    rig.settings.Timing.PauseBetweenRequests = 20;
    std::atomic<int> readings{0};
    rig.lines.onLine = [&](const MsgLine& l) {
        if (l.colour == msgcolour::kReading && ++readings == 3) rig.current->RequestStop();
    };
    const auto poll = Run(rig.AllSilos());
    rig.lines.onLine = nullptr;

    int withPoint = 0;
    rig.ForEachSensor([&](TTIT& t) { withPoint += t.PointCount() > 0; });
    EXPECT_EQ(withPoint, 3);
    const std::vector<ByteBuffer> sent = SentRequests(rig.lines);
    ASSERT_FALSE(sent.empty());
    ASSERT_TRUE(IsSwitchRequest(sent.back()));
    EXPECT_EQ(sent.back()[6], 0);
    EXPECT_EQ(sent.back()[7], 0);  // off
    EXPECT_EQ(sim.StatusField("unit"), "-");
    EXPECT_TRUE(rig.lines.Has("Опрос завершен"));
    EXPECT_EQ(rig.sink.Events().back().what, "ended");
}

// A unit that never answers its switch-on is tried 15 times, its silos are
// skipped (stale, no points), kind 1 is raised, and the next unit is polled.
TEST_F(SensorPoll, UnitThatNeverAnswersIsSkippedWithKind1) {
    sim.Control("fault nounit 0");
    rig.settings.Timing.TimeoutGetData = 50;
    Watch(rig.settings, 1, 2);
    const auto poll = Run(rig.AllSilos());

    std::vector<int> attempts;
    for (const ByteBuffer& r : SentRequests(rig.lines))
        if (IsSwitchRequest(r) && r[6] == 0) attempts.push_back(r[8]);
    std::vector<int> expected(15);
    for (int a = 0; a < 15; ++a) expected[static_cast<size_t>(a)] = a;
    EXPECT_EQ(attempts, expected);
    EXPECT_EQ(rig.lines.Texts(msgcolour::kRed).size(), 1u);
    for (int s = 0; s < 3; ++s)
        for (int n = 0; n < 6; ++n) {
            EXPECT_TRUE(rig.Sensor(0, s, n).Stale.load());
            EXPECT_EQ(rig.Sensor(0, s, n).PointCount(), 0);
            EXPECT_EQ(rig.Sensor(1, s, n).PointCount(), 1);
        }
    EXPECT_EQ(poll->AlarmLevel(), 2);
    EXPECT_EQ(poll->Summary().IndicatorState, 2);
    ASSERT_EQ(poll->Summary().Of(1).size(), 1u);
    EXPECT_EQ(poll->Summary().Of(1)[0].Unit, 0);
    EXPECT_EQ(poll->Summary().Of(1)[0].Cause, TPollFailure::UnitNotSwitched);
    EXPECT_EQ(poll->Summary().Of(1)[0].Text.rfind("Местный блок №1 не включен: ", 0), 0u);
    EXPECT_NE(rig.AlarmLog().find(": Коммутатор не ответил - Местный блок №1 не включен: "), std::string::npos)
        << rig.AlarmLog();
}

class Relay : public SensorPoll {
protected:
    void SetUp() override {
        SensorPoll::SetUp();
        sim.Control("temp 0 0 0 40");
        Watch(rig.settings, 3, 1, true);
    }
    static const SinkEvent* FirstStatus(const std::vector<SinkEvent>& e, const std::string& prefix) {
        for (const SinkEvent& x : e)
            if (x.what == "status" && x.text.rfind(prefix, 0) == 0) return &x;
        return nullptr;
    }
};

TEST_F(Relay, PulseOfThreeSecondsSwitchesOnOnceAndOffOnce) {
    rig.settings.Notify.RelayDuration = 3;
    Run({&rig.Silo(0, 0)});

    std::vector<int> relay;
    for (const ByteBuffer& r : SentRequests(rig.lines))
        if (IsRelayRequest(r)) relay.push_back(r[7]);
    EXPECT_EQ(relay, (std::vector<int>{1, 0}));
    EXPECT_EQ(sim.StatusField("relaypulses"), "1");
    EXPECT_EQ(sim.StatusField("relay"), "0");

    const std::vector<SinkEvent> e = rig.sink.Events();
    const SinkEvent* on = FirstStatus(e, "Реле включено - ");
    const SinkEvent* off = FirstStatus(e, "Реле отключено - ");
    ASSERT_TRUE(on && off);
    EXPECT_EQ(on->text, "Реле включено - Превышение макс. Т ");
    EXPECT_EQ(off->text, "Реле отключено - Превышение макс. Т ");
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(off->at - on->at).count();
    EXPECT_GE(held, 3000);
    EXPECT_LT(held, 8000);
    int last = -1, maximum = -1;
    for (const SinkEvent& x : e)
        if (x.what == "progress" && x.at >= on->at && x.at <= off->at) last = x.a, maximum = x.b;
    EXPECT_EQ(maximum, 30);
    EXPECT_GE(last, 29);
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlue,
                                         "Включаем реле - Превышение макс. Т - 1-1 ТИТ №0 val="),
              1u);
    EXPECT_EQ(rig.lines.CountStartingWith(msgcolour::kBlue, "Отключаем реле - Превышение макс. Т - 1-1"), 1u);
}

// A set-point that is not in use (0) with its relay on matches every sensor
// above 0 °C: the relay pulses as asked, and a red line at the end of the
// poll says that it will at every poll.
TEST_F(Relay, PulseForASetPointOfZeroEndsWithARedLine) {
    const std::string warning =
        "Уставка 1 не задана (0), а реле по ней включено: реле будет включаться при каждом опросе";
    for (int checkT1 : {0, 25}) {
        SCOPED_TRACE(checkT1);
        rig.lines.Clear();
        rig.settings.Notify = NotificationSettings{};
        rig.settings.Notify.Kinds[notify::kCheckT1 - 1].Relay = true;
        rig.settings.Series.CheckT1 = checkT1;
        Run({&rig.Silo(0, 0)});

        const std::vector<MsgLine> lines = rig.lines.Lines();
        auto indexOf = [&](const std::string& prefix) {
            for (size_t k = 0; k < lines.size(); ++k)
                if (lines[k].text.rfind(prefix, 0) == 0) return static_cast<int>(k);
            return -1;
        };
        const int off = indexOf("Отключаем реле - Уставка 1 - 1-1 ТИТ №0 val=");
        const int done = indexOf("Опрос завершен");
        ASSERT_GE(off, 0);
        if (checkT1 == 0) {
            EXPECT_EQ(rig.lines.Texts(msgcolour::kRed), std::vector<std::string>{warning});
            EXPECT_GT(indexOf(warning), off);
            EXPECT_LT(indexOf(warning), done);
        } else {
            EXPECT_TRUE(rig.lines.Texts(msgcolour::kRed).empty());
        }
    }
    EXPECT_EQ(sim.StatusField("relaypulses"), "2");
}

TEST_F(Relay, StopDuringTheWaitSwitchesOffAtOnce) {
    rig.settings.Notify.RelayDuration = 120;
    rig.sink.onEvent = [&](const SinkEvent& x) {
        if (x.what == "status" && x.text.rfind("Реле включено", 0) == 0) rig.current->RequestStop();
    };
    const auto t0 = Clock::now();
    Run({&rig.Silo(0, 0)});
    EXPECT_LT(testutil::MsSince(t0), 20000);
    EXPECT_EQ(sim.StatusField("relaypulses"), "1");
    EXPECT_EQ(sim.StatusField("relay"), "0");
}

// The line dies in the middle (the far end of the pseudo-terminal is gone):
// the poll ends with kind 1 and one red line, keeps the points it has, and
// closes the port; the next poll opens it again.
TEST_F(SensorPoll, LostLineEndsThePollAndTheNextPollReopens) {
    Watch(rig.settings, 1, 2);
    std::atomic<int> readings{0};
    rig.lines.onLine = [&](const MsgLine& l) {
        // The simulator is gone before the next request is sent.
        if (l.colour == msgcolour::kReading && ++readings == 5) sim.Stop();
    };
    const auto t0 = Clock::now();
    auto poll = Run(rig.AllSilos());
    rig.lines.onLine = nullptr;
    EXPECT_LT(testutil::MsSince(t0), 20000);

    int withPoint = 0;
    rig.ForEachSensor([&](TTIT& t) { withPoint += t.PointCount() > 0; });
    EXPECT_EQ(withPoint, 5);
    const std::vector<std::string> red = rig.lines.Texts(msgcolour::kRed);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].rfind("Связь по порту " + sim.LinkPath() + " потеряна, порт закрыт: ", 0), 0u) << red[0];
    EXPECT_FALSE(port.Enable());
    EXPECT_EQ(poll->AlarmLevel(), 2);
    ASSERT_EQ(poll->Summary().Of(1).size(), 1u);
    EXPECT_EQ(poll->Summary().Of(1)[0].Cause, TPollFailure::LineLost);
    EXPECT_NE(rig.AlarmLog().find(": Потеряна связь - Связь по порту " + sim.LinkPath() + " потеряна"),
              std::string::npos)
        << rig.AlarmLog();
    poll.reset();

    Ft3SimProcess second(Options(2, 3, 6, {}));
    port.SetDevicePath(second.LinkPath());
    RecordingSink sink;
    poll = CreatePoll(TPollContext{rig.plant, rig.settings, &port, rig.dir.path()}, sink);
    poll->AddSilos(&rig.Silo(0, 0));
    poll->Start();
    ASSERT_TRUE(sink.WaitEnded(std::chrono::seconds(60)));
    poll->Join();
    EXPECT_TRUE(port.Enable());
    EXPECT_NEAR(rig.Sensor(0, 0, 5).PointAt(0)->Value, SimTemperature(second, 0, 0, 5), 0.05);
}

}  // namespace

#endif  // SILOTHERM_HAVE_FT3SIM
