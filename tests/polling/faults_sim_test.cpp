// Faults of the line never stop a sensor poll and never cost the points of
// the sensors that answered: each fault of the simulator alone, then more
// than a thousand data requests with faults switched at random.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_FT3SIM

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "polltest.h"
#include "porttest.h"
#include "sim_harness.h"

using namespace silotherm;
using namespace polltest;

namespace {

class LineFaults : public ::testing::Test {
protected:
    LineFaults(int units = 2, int silos = 3) : sim(Options(units, silos)), rig(units, silos, 6) {
        rig.settings.Timing.TimeoutGetData = 100;
    }

    static Ft3SimProcess::Options Options(int units, int silos) {
        Ft3SimProcess::Options o;
        o.plantXml = "<plant units=\"" + std::to_string(units) + "\" silos=\"" + std::to_string(silos) +
                     "\" sensors=\"6\" default=\"12.0\" spread=\"6\"/>";
        return o;
    }

    void SetUp() override {
        ASSERT_TRUE(testutil::OpenPort(port, sim.LinkPath()));
        rig.ForEachSensor([&](TTIT& t) {
            temperature[&t] = SimTemperature(t.Owner->UnitAddr(), t.Owner->No, t.No);
        });
    }
    void TearDown() override { port.SetEnable(false); }

    double SimTemperature(int u, int s, int n) {
        const auto lines = sim.Control("get " + std::to_string(u) + " " + std::to_string(s) + " " + std::to_string(n));
        return std::strtod(lines.at(0).c_str() + lines.at(0).find("t=") + 2, nullptr);
    }

    // The sensors that answered: a reading of their own came while their
    // request was the one on the line.
    std::set<std::string> Answered() const {
        std::set<std::string> out;
        int unit = -1;
        std::string asked;
        for (const MsgLine& l : rig.lines.Lines()) {
            const ByteBuffer r = UserDataOfPostedFrame(l.text);
            if (IsSwitchRequest(r) && r[7] == 1) unit = r[6];
            if (IsDataRequest(r))
                asked = std::to_string(unit + 1) + "." + std::to_string(ChannelOf(r) / 6 + 1) + "." +
                        std::to_string(ChannelOf(r) % 6);
            if (l.colour == msgcolour::kReading && !asked.empty() && l.text.rfind(asked + " : ", 0) == 0)
                out.insert(asked);
        }
        return out;
    }

    struct Outcome {
        int lost = 0;  // sensors whose point is -999
        size_t red = 0;
    };

    // Every sensor has its one point of this poll; every point with a value
    // is that sensor's own temperature; every sensor that answered has one.
    Outcome Check(const TBaseSendTH& poll) {
        Outcome o;
        const std::set<std::string> answered = Answered();
        EXPECT_FALSE(answered.empty());
        rig.ForEachSensor([&](TTIT& t) {
            SCOPED_TRACE(t.SensorTriple());
            ASSERT_EQ(t.PointCount(), 1);
            const TTITPoint p = *t.PointAt(0);
            EXPECT_EQ(p.Time(), poll.PollTime());
            if (p.Value == kNoValue) {
                ++o.lost;
                EXPECT_EQ(answered.count(t.SensorTriple()), 0u);
            } else {
                EXPECT_NEAR(p.Value, temperature[&t], 0.05);
            }
        });
        // The poll went to the end: the last unit was switched off.
        const std::vector<ByteBuffer> sent = SentRequests(rig.lines);
        EXPECT_TRUE(!sent.empty() && IsSwitchRequest(sent.back()) && sent.back()[7] == 0 &&
                    sent.back()[6] == rig.plant.UnitCount() - 1);
        // A failed exchange leaves its frames in the "Error" log; the line of
        // a reply from another suspension is no failed exchange.
        size_t failedExchanges = 0;
        for (const std::string& red : rig.lines.Texts(msgcolour::kRed)) {
            ++o.red;
            failedExchanges += red.rfind("На запрос ТД", 0) != 0;
        }
        if (failedExchanges > 0) {
            EXPECT_NE(rig.ErrorLog().find("<-: "), std::string::npos);
        }
        return o;
    }

    testutil::ScopedSendLockDir lockDir;
    Ft3SimProcess sim;
    TCommPort port;
    PollRig rig;
    std::map<const TTIT*, double> temperature;
};

TEST_F(LineFaults, EachFaultAlone) {
    struct Case {
        const char* control;
        int minLost, maxLost;
        int red;  // -1: at least one
    };
    const Case cases[] = {
        {"fault noise 60 3 @1", 0, 0, 0},
        {"fault noise 300 2 @1", 0, 0, 0},  // the search starts again within the reply wait
        {"fault noise 60 starts 3 @1", 0, 0, 0},  // false starts among the noise
        {"fault oldlayout 3 @1", 0, 0, 0},
        {"fault delay 30 3 @1", 0, 0, 0},
        {"fault crc 3 @1", 3, 3, 3},
        {"fault noreply 3 @1", 3, 3, 3},
        {"fault cut 12 3 @1", 3, 3, 3},
        {"fault inputcode 13 2 @1", 2, 2, 2},
        {"fault state 0x80 2 @1", 2, 2, 2},
        // The reply is another suspension's: ignored, the first one told.
        {"fault otherchannel 3", 3, 3, 1},
        // Too late for its request, a reply is taken by the next request and
        // goes to the sensor it names; that next sensor has none, and so on
        // while replies wait in the queue.
        {"fault delay 400 2 @1", 1, 8, -1},
        // Unit 2 answers five requests, then no more.
        {"dropout 1 5", 13, 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        sim.Control("clear");
        sim.Control(c.control);
        rig.ForEachSensor([](TTIT& t) { t.ClearSeries(); });
        rig.lines.Clear();
        rig.sink.Reset();
        std::filesystem::remove(rig.dir.file("Error.log"));
        const auto poll = rig.Run(&port, rig.AllSilos());
        const Outcome o = Check(*poll);
        EXPECT_GE(o.lost, c.minLost);
        EXPECT_LE(o.lost, c.maxLost);
        if (c.red < 0)
            EXPECT_GE(o.red, 1u);
        else
            EXPECT_EQ(o.red, static_cast<size_t>(c.red));
    }
}

// More than a thousand data requests; before every fifth a fault chosen at
// random (with a fixed seed) is armed for the next one or two replies, and
// now and then the unit on the line drops out for a while.
class RandomFaults : public LineFaults {
protected:
    RandomFaults() : LineFaults(8, 6) {
        rig.settings.Timing.PollsPerMeasurement = 4;
        rig.settings.Timing.RetriesOnNoAnswer = 1;
    }
};

TEST_F(RandomFaults, ThousandRequestsNeverLoseAnAnsweredSensor) {
    static const char* const kFaults[] = {
        "fault noise 40",     "fault noise 300",    "fault noise 60 starts", "fault crc",
        "fault noreply",      "fault otherchannel", "fault delay 30",        "fault delay 200",
        "fault cut 14",       "fault inputcode 13", "fault state 0x80",      "fault oldlayout",
        "fault nodata",
    };
    std::mt19937 random(20240517);
    int requests = 0, unitOn = -1, clearAt = -1;
    rig.lines.onLine = [&](const MsgLine& l) {
        const ByteBuffer r = UserDataOfPostedFrame(l.text);
        if (IsSwitchRequest(r) && r[7] == 1) unitOn = r[6];
        if (!IsDataRequest(r)) return;
        ++requests;
        if (requests == clearAt) sim.Control("clear");
        if (requests % 5 != 0) return;
        if (random() % 40 == 0 && clearAt < requests) {
            sim.Control("dropout " + std::to_string(unitOn) + " " + std::to_string(random() % 4));
            clearAt = requests + 12;
            return;
        }
        const std::string fault = kFaults[random() % std::size(kFaults)];
        sim.Control(fault + " " + std::to_string(1 + random() % 2) + (fault == "fault otherchannel" ? "" : " @1"));
    };
    const auto poll = rig.Run(&port, rig.AllSilos(), std::chrono::seconds(240));
    rig.lines.onLine = nullptr;

    EXPECT_GE(requests, 1000);
    const Outcome o = Check(*poll);
    EXPECT_GT(o.red, 0u);
    EXPECT_LT(o.lost, 288 / 2);
    RecordProperty("data_requests", requests);
    RecordProperty("sensors_without_value", o.lost);
    RecordProperty("red_lines", static_cast<int>(o.red));
}

}  // namespace

#endif  // SILOTHERM_HAVE_FT3SIM
