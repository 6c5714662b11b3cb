// The simulator's stations and faults, driven through SimEngine directly:
// request frames in, the octets that would go on the line out.
#include <gtest/gtest.h>

#include <cmath>

#include "sim_frames.h"
#include "simengine.h"

namespace silotherm::ft3sim {
namespace {

using simtest::DataRequest;
using simtest::FindReply;
using simtest::Request;
using simtest::SwitchRequest;

const char kPlant[] =
    "<plant units='3' silos='4' sensors='6' default='15.0' spread='3'>"
    "  <sensor unit='1' silo='2' no='0' t='20.5'/>"
    "  <sensor unit='1' silo='2' no='1' state='short'/>"
    "  <sensor unit='1' silo='2' no='2' state='break'/>"
    "  <sensor unit='1' silo='2' no='3' state='missing'/>"
    "  <sensor unit='0' silo='0' no='5' t='-20' drift='1.5'/>"
    "</plant>";

class EngineTest : public ::testing::Test {
protected:
    // The members are built in declaration order, so t0 (declared above engine) already holds the
    // start time when it is handed to the engine here.
    EngineTest() : engine(SimPlant::Parse(kPlant), SimOptions{}, t0) {}

    // All octets the engine sends back for these octets at `now`.
    ByteBuffer Feed(const ByteBuffer& in, SimClock::time_point now) {
        // Cleared first so that last holds only the outputs of this call; the fault checks and the
        // delay check read it directly.
        last.clear();
        engine.Receive(in.data(), in.size(), now, last);
        ByteBuffer all;
        // The outputs are joined whatever their due times, so a delayed reply still appears in the
        // returned octets and its timing can only be seen through last.
        for (const SimOutput& o : last) all.insert(all.end(), o.octets.begin(), o.octets.end());
        return all;
    }
    ByteBuffer Feed(const ByteBuffer& in) { return Feed(in, t0); }

    // The unwrapped reply; fails the test when there is none.
    ByteBuffer Ask(const ByteBuffer& request) {
        // FindReply searches every octet sent back for the first frame; with echo or noise, that
        // frame need not start at octet 0.
        auto r = FindReply(Feed(request));
        // This is EXPECT rather than ASSERT, so the test goes on and receives an empty buffer when
        // no good reply came.
        EXPECT_TRUE(r && r->complete && r->crcOk);
        return r ? r->user : ByteBuffer{};
    }

    void Control(const std::string& line) {
        auto answer = engine.Control(line, t0);
        // A control line that is accepted ends its answer with "OK"; any other last line stops
        // this helper with a failure.
        ASSERT_EQ(answer.back(), "OK") << line;
    }

    // This is declared before engine on purpose: the constructor uses t0, and member order decides
    // initialisation order.
    SimClock::time_point t0 = SimClock::now();
    SimEngine engine;
    std::vector<SimOutput> last;
};

TEST_F(EngineTest, SwitchReplyHasTheShapeOfTheSampleReply) {
    EXPECT_EQ(Ask(SwitchRequest(0, true)), (ByteBuffer{0x80, 0xFA, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(engine.UnitOn(), 0);
}

TEST_F(EngineTest, OnlyTheSwitchedOnUnitAnswersAndOnlyOneAtATime) {
    // Before any switch request, UnitOn is -1, and a data request gets no octets at all, not even
    // an error reply.
    EXPECT_TRUE(Feed(DataRequest(0)).empty()) << "no unit is on yet";
    Ask(SwitchRequest(0, true));
    // Switching unit 1 on while unit 0 is on leaves only unit 1 on.
    Ask(SwitchRequest(1, true));
    EXPECT_EQ(engine.UnitOn(), 1);
    // Channel 12 of unit 1 is 20.5 °C; unit 0's would be near 15.
    ByteBuffer r = Ask(DataRequest(12));
    // Channel 12 is silo 2 × 6 sensors + sensor 0, the sensor set to 20.5 in kPlant: 20.5 / 4.4084
    // + 53 ≈ 57.650.
    EXPECT_NEAR(simtest::ReplyResistance(r), 20.5 / 4.4084 + 53, 0.01);
    Ask(SwitchRequest(0, false));  // switching off another unit changes nothing
    EXPECT_EQ(engine.UnitOn(), 1);
    Ask(SwitchRequest(1, false));
    EXPECT_EQ(engine.UnitOn(), -1);
    // With no unit on, the data request is met with silence again.
    EXPECT_TRUE(Feed(DataRequest(12)).empty());
}

TEST_F(EngineTest, SwitchOfAUnitBeyondThePlantIsRefusedWithAnInputCode) {
    // The plant has units 0 to 2, so unit 3 is refused: the input code sits at index 3, and index
    // 5 keeps the value of an accepted switch reply.
    ByteBuffer r = Ask(SwitchRequest(3, true));
    EXPECT_EQ(r[3], kCodeNoChannel);
    EXPECT_EQ(r[5], 0xD0);
    EXPECT_EQ(engine.UnitOn(), -1);
}

TEST_F(EngineTest, RelayIsSwitchedAndItsPulsesCounted) {
    Ask(SwitchRequest(kRelayTarget, true));
    EXPECT_TRUE(engine.RelayOn());
    Ask(SwitchRequest(kRelayTarget, false));
    EXPECT_FALSE(engine.RelayOn());
    // One on then off pair counts as one relay pulse.
    EXPECT_EQ(engine.Stats().relayPulses, 1u);
}

// Every channel of every unit: the default procedure gives the sensor's
// resistance, and the reply has the layout the polling reads.
TEST_F(EngineTest, EveryChannelGivesItsResistanceThroughTheDefaultProcedure) {
    const SimPlant& plant = engine.Plant();
    for (int u = 0; u < plant.Units(); ++u) {
        Ask(SwitchRequest(static_cast<uint8_t>(u), true));
        for (int s = 0; s < plant.Silos(); ++s)
            for (int n = 0; n < plant.Sensors(); ++n) {
                // Sensors that are short, broken or missing read differently and are covered by
                // their own test.
                if (plant.At(u, s, n).state != SensorState::Ok) continue;
                // Channels run silo by silo: for example, silo 3, sensor 4 with 6 sensors per silo
                // is channel 22.
                const unsigned ch = static_cast<unsigned>(s * plant.Sensors() + n);
                ByteBuffer r = Ask(DataRequest(ch));
                ASSERT_EQ(r.size(), 18u);
                // The channel number is at index 7, with its high octet at index 8, as the
                // otherchannel check reads them.
                EXPECT_EQ(ByteBuffer(r.begin(), r.begin() + 10),
                          (ByteBuffer{0x88, 0xFA, 0x01, 0, 0, 0x94, 0x10, static_cast<uint8_t>(ch), 0, 0x02}));
                // With time 0, drift adds nothing, so this is the temperature at t0.
                const double t = plant.TemperatureAt(u, s, n, 0);
                EXPECT_NEAR(simtest::ReplyResistance(r), t / 4.4084 + 53, 0.01) << u << ":" << ch;
            }
    }
}

TEST(EncodeReadingTest, ResistanceSurvivesTheDefaultProcedureAcrossTheRange) {
    // The range runs from the lowest to well above the usual temperatures. The jitter values are
    // there to show that the added noise never moves the decoded resistance by more than 0.01.
    for (double t : {-40.0, -36.5, -0.01, 0.0, 12.34, 55.55, 70.0, 99.9, 250.0})
        for (uint32_t jitter : {0u, 7u, 123456u}) {
            const RawReading u = EncodeReading(ResistanceOfTemperature(t), false, jitter);
            EXPECT_NEAR(simtest::DefaultProcedure(u[0], u[1], u[2], u[3]), t / 4.4084 + 53, 0.01) << t;
        }
}

TEST_F(EngineTest, FaultySensorLinesReadAsShortBreakOrNothing) {
    Ask(SwitchRequest(1, true));
    // Channels 13, 14 and 15 of unit 1 are sensors 1, 2 and 3 of silo 2: short, break and missing
    // in kPlant.
    const double shortR = simtest::ReplyResistance(Ask(DataRequest(13)));
    // A short, mapped back through (R − 53) × 4.4084, lands below −36 °C.
    EXPECT_LT((shortR - 53) * 4.4084, -36.0);
    EXPECT_EQ(simtest::ReplyResistance(Ask(DataRequest(14))), 65535.0);
    EXPECT_TRUE(Feed(DataRequest(15)).empty()) << "a missing sensor does not answer";
    // With 4 silos × 6 sensors, the channels run 0 to 23, so 24 is the first channel past the end.
    EXPECT_EQ(Ask(DataRequest(4 * 6))[3], kCodeNoChannel) << "a channel beyond the suspensions";
}

TEST_F(EngineTest, DriftingSensorFollowsTheClock) {
    Ask(SwitchRequest(0, true));
    auto r = FindReply(Feed(DataRequest(5), t0 + std::chrono::minutes(10)));
    ASSERT_TRUE(r && r->crcOk);
    // Channel 5 of unit 0 is the drifting sensor. The time argument is taken here as minutes, in
    // line with TemperatureAt(..., 2.0) = −17 in PlantTest: after 10 minutes, −20 + 1.5 × 10 = −5.
    EXPECT_NEAR((simtest::ReplyResistance(r->user) - 53) * 4.4084, -20 + 15.0, 0.05);
}

TEST_F(EngineTest, RuntimeTemperatureAndStateChanges) {
    // The arguments are unit, silo, sensor and value; silo 1, sensor 2 is channel 1 × 6 + 2 = 8,
    // read below, and the break set on the next line is channel 9.
    Control("temp 0 1 2 33.25");
    Control("sensor 0 1 3 break");
    Ask(SwitchRequest(0, true));
    EXPECT_NEAR(simtest::ReplyResistance(Ask(DataRequest(8))), 33.25 / 4.4084 + 53, 0.01);
    EXPECT_EQ(simtest::ReplyResistance(Ask(DataRequest(9))), 65535.0);
}

// Where the program's search would take a frame to start (the position of its
// length octet): A0 then 26, a second A0 starting nothing. npos for none.
size_t SearchStart(const ByteBuffer& octets) {
    // State 0 waits for A0, state 1 has just seen A0, and state 2 has seen A0 26 and returns the
    // position of the next octet. For A0 A0 26 LL, the second A0 drops the state back to 0, so the
    // 26 is not matched and no start is found.
    int state = 0;
    for (size_t i = 0; i < octets.size(); ++i) {
        if (state == 2) return i;
        state = state == 0 ? (octets[i] == 0xA0 ? 1 : 0) : (octets[i] == 0x26 ? 2 : 0);
    }
    // This is the largest size_t, the same value as std::string::npos.
    return std::string::npos;
}

// Each fault, armed for one reply, and what it does to the octets on the line.
struct FaultCase {
    const char* line;
    // The check gets the joined octets, the raw outputs with their due times, and the request
    // time; captureless lambdas, generic ones included, convert to this pointer.
    void (*check)(const ByteBuffer& octets, const std::vector<SimOutput>& outs, SimClock::time_point t0);
};

// Each check sees the reply to a data request for channel 2 of unit 0.
const FaultCase kFaultCases[] = {
    {"fault noreply", [](const ByteBuffer& o, auto&, auto) { EXPECT_TRUE(o.empty()); }},
    {"fault noise 256",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         // All 256 noise octets come before the frame, and none of them is A0, so none can look
         // like a start.
         EXPECT_EQ(r->skipped, 256u);
         for (size_t i = 0; i < 256; ++i) ASSERT_NE(o[i], 0xA0) << i;
     }},
    {"fault noise 64 starts",
     [](const ByteBuffer& o, auto&, auto) {
         // The 25-octet reply last; in front of it A0 26 FF, the first start
         // the search finds; in the noise before, false starts of both other
         // kinds that it must pass over.
         ASSERT_GT(o.size(), 64u + 3 + 25);
         // A data reply frame is 25 octets long.
         const size_t reply = o.size() - 25;
         EXPECT_EQ(ByteBuffer(o.begin() + static_cast<long>(reply) - 3, o.begin() + static_cast<long>(reply)),
                   (ByteBuffer{0xA0, 0x26, 0xFF}));
         // The program's search stops on the FF just before the true frame, so a reader following
         // that search meets this false start before the reply.
         EXPECT_EQ(SearchStart(o), reply - 1);
         auto r = FindReply(ByteBuffer(o.begin() + static_cast<long>(reply), o.end()));
         ASSERT_TRUE(r && r->crcOk && r->skipped == 0);
         const ByteBuffer noise(o.begin(), o.begin() + static_cast<long>(reply) - 3);
         size_t lone = 0, doubled = 0;
         // A doubled start "A0 A0 26" is counted once, and ++i steps over its second A0 so that it
         // is not also counted as lone. A lone A0 is one followed by anything but 26 and not
         // preceded by A0.
         for (size_t i = 0; i + 2 < noise.size(); ++i) {
             if (noise[i] != 0xA0) continue;
             if (noise[i + 1] == 0xA0 && noise[i + 2] == 0x26) ++doubled, ++i;
             else if (noise[i + 1] != 0x26 && (i == 0 || noise[i - 1] != 0xA0)) ++lone;
         }
         EXPECT_EQ(lone, 2u);
         EXPECT_EQ(doubled, 2u);
     }},
    {"fault crc",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         // The frame arrives whole; only its check value disagrees.
         ASSERT_TRUE(r && r->complete);
         EXPECT_FALSE(r->crcOk);
     }},
    {"fault oldlayout",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         // control (bit 7 clear), source, destination, command, input code, state
         EXPECT_EQ(ByteBuffer(r->user.begin(), r->user.begin() + 7),
                   (ByteBuffer{0x08, 0x01, 0xFA, 0x94, 0x00, 0x00, 0x10}));
     }},
    {"fault inputcode 5",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         // The input code is at index 3, and bit 7 of the state octet at index 5 is set alongside
         // it.
         EXPECT_EQ(r->user[3], 5);
         EXPECT_TRUE(r->user[5] & 0x80) << "the status must be checked";
     }},
    {"fault state 0x80",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         EXPECT_EQ(r->user[4], 0x80);
         EXPECT_TRUE(r->user[5] & 0x80);
     }},
    {"fault otherchannel",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         // The channel field is two octets, low octet first.
         EXPECT_EQ(r->user[7] | (r->user[8] << 8), 2 + 6) << "the next suspension's sensor";
     }},
    {"fault delay 300",
     [](const ByteBuffer& o, const std::vector<SimOutput>& outs, SimClock::time_point t0) {
         ASSERT_TRUE(FindReply(o));
         ASSERT_EQ(outs.size(), 1u);
         // There is one output, due 300 ms after the request, even though Feed already returned
         // its octets.
         EXPECT_EQ(outs[0].due - t0, std::chrono::milliseconds(300));
     }},
    {"fault cut 5",
     [](const ByteBuffer& o, auto&, auto) {
         // Only the first five octets of the frame reach the line.
         EXPECT_EQ(o, (ByteBuffer{0xA0, 0x26, 0x12, 0x88, 0xFA}));
     }},
    {"fault notaccepted",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         EXPECT_EQ(r->user[0], 0x81);
     }},
    {"fault nodata",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         EXPECT_EQ(r->user[0] & 0x0F, 9);
         EXPECT_TRUE(r->user[5] & 0x80);
     }},
    {"fault nostatus",
     [](const ByteBuffer& o, auto&, auto) {
         auto r = FindReply(o);
         ASSERT_TRUE(r && r->crcOk);
         EXPECT_EQ(r->user[5], 0x14) << "the status bit is clear";
     }},
};

// Requests are 10 s apart, and each follow-up comes 1 s later, which is well past the 300 ms delay
// case.
TEST_F(EngineTest, EachFaultChangesOneReplyAndThenWearsOff) {
    Ask(SwitchRequest(0, true));
    SimClock::time_point now = t0;
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.line);
        Control(c.line);
        now += std::chrono::seconds(10);
        ByteBuffer octets = Feed(DataRequest(2), now);
        c.check(octets, last, now);
        // The next request is answered plainly; behind a delayed reply it
        // waits its turn.
        auto r = FindReply(Feed(DataRequest(2), now + std::chrono::seconds(1)));
        ASSERT_TRUE(r && r->crcOk);
        EXPECT_EQ(r->skipped, 0u);
        EXPECT_EQ(r->user[0], 0x88);
        // The follow-up carries input code 0 and state octet 0, as a plain reply does.
        EXPECT_EQ(r->user[3] | r->user[4], 0);
        EXPECT_EQ(r->user[7], 2);
    }
}

TEST_F(EngineTest, FaultCountStationFilterAndClear) {
    // Limited by "@1", the fault spares the switch request and silences only the next two data
    // requests; the third is answered.
    Control("fault noreply 2 @1");
    Ask(SwitchRequest(0, true));  // the commutator is not concerned
    EXPECT_TRUE(Feed(DataRequest(0)).empty());
    EXPECT_TRUE(Feed(DataRequest(0)).empty());
    Ask(DataRequest(0));

    // With "*", the fault stays armed for any number of requests until "clear".
    Control("fault noreply *");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Feed(DataRequest(0)).empty());
    Control("clear");
    Ask(DataRequest(0));
}

TEST_F(EngineTest, AUnitThatNeverSwitchesOnLeavesTheCommutatorSilent) {
    Control("fault nounit 2");
    // The third argument of SwitchRequest varies, and none of the three switch requests to unit 2
    // gets an answer.
    for (uint8_t attempt = 0; attempt < 3; ++attempt) EXPECT_TRUE(Feed(SwitchRequest(2, true, attempt)).empty());
    EXPECT_EQ(engine.UnitOn(), -1);
    Ask(SwitchRequest(1, true));  // the others still do
    Control("clear");
    Ask(SwitchRequest(2, true));
    EXPECT_EQ(engine.UnitOn(), 2);
}

TEST_F(EngineTest, EchoSendsEveryReceivedOctetBackBeforeTheReply) {
    Control("fault echo on");
    const ByteBuffer req = SwitchRequest(0, true);
    ByteBuffer out = Feed(req);
    ASSERT_GT(out.size(), req.size());
    EXPECT_EQ(ByteBuffer(out.begin(), out.begin() + static_cast<long>(req.size())), req);
    auto r = FindReply(ByteBuffer(out.begin() + static_cast<long>(req.size()), out.end()));
    ASSERT_TRUE(r && r->crcOk);
    EXPECT_EQ(r->user[5], 0xD0);
    Control("fault echo off");
    // Once echo is off, the reply starts the output, with nothing skipped ahead of it.
    EXPECT_EQ(FindReply(Feed(req))->skipped, 0u);
}

TEST_F(EngineTest, RequestsAreFoundInAnyChunkingOfTheByteStream) {
    // The stream holds noise, then a switch request, a data request with one bit flipped, and a
    // good data request for channel 3.
    ByteBuffer stream = {0x00, 0xA0, 0x13, 0xA0};  // line noise, an A0 that starts nothing
    const ByteBuffer a = SwitchRequest(0, true);
    ByteBuffer damaged = DataRequest(1);
    // Flipping one bit leaves the frame's length intact but makes its check fail, so the engine
    // counts it as a bad frame.
    damaged[19] ^= 1;
    const ByteBuffer b = DataRequest(3);
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    stream.insert(stream.end(), b.begin(), b.end());

    ByteBuffer out;
    // Feeding one octet per call forces the engine to keep partial frames between calls.
    for (uint8_t octet : stream) {
        ByteBuffer one = Feed({octet});
        out.insert(out.end(), one.begin(), one.end());
    }
    auto first = FindReply(out);
    ASSERT_TRUE(first && first->crcOk);
    EXPECT_EQ(first->user[5], 0xD0);
    // The second search starts right after the first reply frame.
    auto second = FindReply(ByteBuffer(out.begin() + static_cast<long>(first->frame.size()), out.end()));
    ASSERT_TRUE(second && second->crcOk);
    EXPECT_EQ(second->user[7], 3) << "the damaged request is dropped, the next one answered";
    EXPECT_EQ(engine.Stats().badFrames, 1u);
}

TEST_F(EngineTest, AFrameLeftUnfinishedDoesNotSwallowTheNextRequest) {
    const ByteBuffer req = SwitchRequest(0, true);
    // Seven octets arrive at t0, and the full request follows two seconds later; the stale part
    // must be dropped instead of absorbing the new request.
    Feed(ByteBuffer(req.begin(), req.begin() + 7), t0);
    auto r = FindReply(Feed(req, t0 + std::chrono::seconds(2)));
    ASSERT_TRUE(r && r->crcOk);
}

TEST_F(EngineTest, BadControlLinesAreRefused) {
    // The lines are refused for these reasons: missing fault, unknown fault, missing count, input
    // code above an octet, non-numeric delay, bad echo word, bad station, unit 9 beyond the plant,
    // unknown state, unknown command.
    for (const char* line : {"fault", "fault bogus", "fault noise", "fault inputcode 256", "fault delay x",
                             "fault echo maybe", "fault noreply 2 @x", "temp 9 0 0 1", "sensor 0 0 0 melted",
                             "frobnicate"}) {
        auto answer = engine.Control(line, t0);
        ASSERT_EQ(answer.size(), 1u) << line;
        // rfind at position 0 is a prefix test: the answer must begin with "ERR".
        EXPECT_EQ(answer[0].rfind("ERR", 0), 0u) << line;
    }
}

TEST(PlantTest, ParsesDefaultsSpreadAndSpecialSensors) {
    SimPlant p = SimPlant::Parse(kPlant);
    EXPECT_EQ(p.Units(), 3);
    EXPECT_EQ(p.Silos(), 4);
    EXPECT_EQ(p.Sensors(), 6);
    EXPECT_DOUBLE_EQ(p.At(1, 2, 0).t, 20.5);
    EXPECT_EQ(p.At(1, 2, 3).state, SensorState::Missing);
    // With the drift of 1.5 per unit of time: −20 + 1.5 × 2 = −17.
    EXPECT_DOUBLE_EQ(p.TemperatureAt(0, 0, 5, 2.0), -17.0);
    bool varied = false;
    // Sensors without entries take the default of 15 within the spread of 3, and they are not all
    // equal.
    for (int n = 0; n < 5; ++n) {
        EXPECT_NEAR(p.At(2, 3, n).t, 15.0, 3.0);
        varied |= p.At(2, 3, n).t != p.At(2, 3, 0).t;
    }
    EXPECT_TRUE(varied);
}

TEST(PlantTest, RejectsBrokenFiles) {
    // Each file is refused for one reason: empty, no sensor count, wrong root, zero units, too
    // many units, too many sensors, a unit index out of range, a non-numeric temperature, an
    // unknown state.
    for (const char* xml : {"", "<plant units='2' silos='2'/>", "<farm units='1' silos='1' sensors='1'/>",
                            "<plant units='0' silos='1' sensors='1'/>", "<plant units='300' silos='1' sensors='1'/>",
                            "<plant units='1' silos='1000' sensors='100'/>",
                            "<plant units='1' silos='1' sensors='1'><sensor unit='1' silo='0' no='0'/></plant>",
                            "<plant units='1' silos='1' sensors='1'><sensor unit='0' silo='0' no='0' t='warm'/></plant>",
                            "<plant units='1' silos='1' sensors='1'><sensor unit='0' silo='0' no='0' state='x'/></plant>"}) {
        EXPECT_THROW(SimPlant::Parse(xml), std::runtime_error) << xml;
    }
}

TEST(PlantTest, TheDemoPlantLoads) {
    // SILOTHERM_SOURCE_DIR comes from the build, so the demo file is read from the source tree.
    const SimPlant p = SimPlant::Load(std::string(SILOTHERM_SOURCE_DIR) + "/data/demo-plant.xml");
    EXPECT_EQ(p.Units(), 12);
    EXPECT_EQ(p.Silos(), 12);
    EXPECT_EQ(p.Sensors(), 6);
    EXPECT_EQ(p.At(1, 3, 5).state, SensorState::Short);
    EXPECT_EQ(p.At(9, 11, 3).state, SensorState::Missing);
}

}  // namespace
}  // namespace silotherm::ft3sim
