// The simulator as the program meets it: every reply goes through the
// program's own port, exchange, reply checks and controller commands, so a
// reply that the program would misread fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "common/errors.h"
#include "protocol/ft3data14.h"
#include "protocol/ft3exchange.h"
#include "protocol/rcontrol.h"
#include "serial/commport.h"
#include "sim_frames.h"
#include "sim_port.h"

namespace silotherm {
namespace {

// 3 units × 4 suspensions × 6 sensors; temperature of unit u, suspension s,
// sensor n = 10 + u + s / 10 + n / 100 unless listed.
std::string PlantXml() {
    // Each sensor gets t from the same formula as PlantT, except unit 2, suspension 1, sensors 3
    // to 5. For example, unit 1, suspension 2, sensor 5 gets t = std::to_string(11.25) =
    // "11.250000".
    std::string xml = "<plant units='3' silos='4' sensors='6' default='0'>";
    for (int u = 0; u < 3; ++u)
        for (int s = 0; s < 4; ++s)
            for (int n = 0; n < 6; ++n)
                if (!(u == 2 && s == 1 && n >= 3))
                    xml += "<sensor unit='" + std::to_string(u) + "' silo='" + std::to_string(s) + "' no='" +
                           std::to_string(n) + "' t='" + std::to_string(10 + u + s / 10.0 + n / 100.0) + "'/>";
    // The three skipped sensors carry states instead of temperatures. On unit 2 they sit at
    // channels 1 × 6 + 3..5, which are 9, 10 and 11.
    xml += "<sensor unit='2' silo='1' no='3' state='short'/>";
    xml += "<sensor unit='2' silo='1' no='4' state='break'/>";
    xml += "<sensor unit='2' silo='1' no='5' state='missing'/>";
    return xml + "</plant>";
}

// Same formula as the plant file, so expected values come from the numbers written into it. For
// example, PlantT(0, 0, 2) = 10.02.
double PlantT(int u, int s, int n) { return 10 + u + s / 10.0 + n / 100.0; }

// "--pip-addr 7" is the address the controller tests read and write. "--archive-rounds 2" is why
// the archive test expects 2 × 12 records.
Ft3SimProcess::Options SimOptions() {
    Ft3SimProcess::Options o;
    o.plantXml = PlantXml();
    o.args = {"--pip-addr", "7", "--archive-rounds", "2"};
    return o;
}

class ProgramTest : public SimPortTest {
protected:
    ProgramTest() : SimPortTest(SimOptions()) {}

    // Any failure surfaces as the program's own exception, such as ENoReply. Otherwise the tests
    // read the returned buffer as the reply's user octets.
    ByteBuffer Exchange(ByteBuffer user, uint16_t waitMs = 300) {
        MakePackageFT31(user, 0);
        ExchangeFT3Wait(port, user, waitMs);
        return user;
    }
    // The target is unitAddr + 1, so SwitchOn(2) sends target 3. The same target 3 is used later
    // to switch unit 2 off.
    void SwitchOn(uint8_t unitAddr) { Exchange(MakeSwitchUnitRequest(unitAddr + 1, true, 0)); }
    // The channel goes out low octet first. For example, channel 300 becomes 0x2C, 0x01.
    ByteBuffer Data(unsigned channel) {
        return Exchange({0x5B, 0x01, 0xFA, 0, 0, 0x14, 0x10, static_cast<uint8_t>(channel & 0xFF),
                         static_cast<uint8_t>(channel >> 8), 2});
    }
    // Linear in the resistance from ReplyResistance. For example, R = 0 gives (0 − 53) × 4.4084 ≈
    // −233.6, far below the −36 expected for a short.
    static double Temperature(const ByteBuffer& reply) {
        return (simtest::ReplyResistance(reply) - 53) * 4.4084;
    }
};

// Channel ch maps to suspension ch / 6 and sensor ch % 6. For example, ch 13 is suspension 2,
// sensor 1, expected 10 + 1 + 0.2 + 0.01 = 11.21.
TEST_F(ProgramTest, PollingAUnitReadsEverySensorsTemperature) {
    SwitchOn(1);
    for (unsigned ch = 0; ch < 24; ++ch) {
        ByteBuffer r = Data(ch);
        // The size check comes first because ReplyResistance reads octets 10 to 17.
        ASSERT_EQ(r.size(), 18u);
        EXPECT_EQ(GetAddrCH_14(r), ch);
        EXPECT_NEAR(Temperature(r), PlantT(1, static_cast<int>(ch / 6), static_cast<int>(ch % 6)), 0.05) << ch;
    }
    // On unit 2, channels 9, 10 and 11 are the short, the break and the missing sensor.
    SwitchOn(2);
    EXPECT_LT(Temperature(Data(9)), -36.0);
    // Exactly 65535 is what DefaultProcedure returns when U1 equals U2, meaning no current flows.
    EXPECT_EQ(simtest::ReplyResistance(Data(10)), 65535.0);
    EXPECT_THROW(Data(11), ENoReply) << "a missing sensor";
    // Target 3 is unit 2 in SwitchOn's numbering. Once it is off, even channel 0 gets no reply.
    Exchange(MakeSwitchUnitRequest(3, false, 0));
    EXPECT_THROW(Data(0), ENoReply) << "a switched-off unit";
}

// How the program takes each fault of the local unit's reply to a data
// request for channel 2.
struct ProgramFaultCase {
    // The control line sent to the simulator just before the check runs.
    const char* line;
    // Checks the reply (or the failure's type and text).
    std::function<void(const std::function<ByteBuffer()>& ask)> check;
};

// Passes only when ask throws E and its text contains part. An exception of another type escapes
// and fails the test as an error.
template <class E>
void ExpectFailure(const std::function<ByteBuffer()>& ask, const std::string& part) {
    try {
        ask();
        ADD_FAILURE() << "no failure, expected: " << part;
    } catch (const E& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

// Cases run in order on one simulator. After each check, a plain Data(2) must read normally, so a
// fault that outlasted its one reply would break the case after it. 100 octets of noise are still
// passed over, unlike the 256 of a later test. A reply naming channel 8 is accepted rather than
// rejected. The delayed reply still fits inside Exchange's 300 ms wait.
TEST_F(ProgramTest, FaultsReachTheProgramAsItsOwnFailures) {
    SwitchOn(0);
    const ProgramFaultCase cases[] = {
        {"fault noreply", [](auto& ask) { ExpectFailure<ENoReply>(ask, "Нет ответа от контроллера с адресом 1"); }},
        {"fault crc", [](auto& ask) { ExpectFailure<EErrCRC>(ask, "Ошибка CRC."); }},
        {"fault inputcode 5", [](auto& ask) { ExpectFailure<EDevState>(ask, "Ошибка процессора С165 класса B. "); }},
        {"fault state 0x80", [](auto& ask) { ExpectFailure<EDevState>(ask, "Авария батареи питания ОЗУ"); }},
        {"fault nodata", [](auto& ask) { ExpectFailure<EDevState>(ask, "Запрашиваемые данные не могут быть переданы"); }},
        {"fault cut 12", [](auto& ask) { ExpectFailure<EPortException>(ask, "ожидалось"); }},
        {"fault state 0x02", [](auto& ask) { EXPECT_EQ(GetAddrCH_14(ask()), 2); }},
        {"fault otherchannel", [](auto& ask) { EXPECT_EQ(GetAddrCH_14(ask()), 8); }},
        {"fault oldlayout",
         [](auto& ask) {
             ByteBuffer r = ask();
             EXPECT_EQ(r[2], 1);
             EXPECT_EQ(r[5], 0x94);
             EXPECT_EQ(GetAddrCH_14(r), 2);
             EXPECT_NEAR(Temperature(r), PlantT(0, 0, 2), 0.05);
         }},
        {"fault noise 100", [](auto& ask) { EXPECT_EQ(GetAddrCH_14(ask()), 2); }},
        {"fault noise 100 starts", [](auto& ask) { EXPECT_EQ(GetAddrCH_14(ask()), 2); }},
        {"fault delay 200",
         [](auto& ask) {
             const auto start = std::chrono::steady_clock::now();
             EXPECT_EQ(GetAddrCH_14(ask()), 2);
             EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
         }},
    };
    for (const ProgramFaultCase& c : cases) {
        SCOPED_TRACE(c.line);
        sim.Control(c.line);
        // Each check makes its own channel-2 request through this lambda, so failures are thrown
        // inside the check.
        c.check([this] { return Data(2); });
        EXPECT_NEAR(Temperature(Data(2)), PlantT(0, 0, 2), 0.05) << "the fault has worn off";
    }
}

// Three faults are stacked before one request. Without the status bit, input code 5 and state 0x80
// still stand in octets 3 and 4, yet nothing is thrown.
TEST_F(ProgramTest, AReplyWithoutTheStatusBitIsTakenUnchecked) {
    SwitchOn(0);
    sim.Control("fault inputcode 5");
    sim.Control("fault state 0x80");
    sim.Control("fault nostatus");
    const ByteBuffer r = Data(2);
    EXPECT_EQ(r[3], 5);
    EXPECT_EQ(r[4], 0x80);
    EXPECT_EQ(r[5], 0x14);
    EXPECT_NEAR(Temperature(r), PlantT(0, 0, 2), 0.05);
}

// Noise of 256 octets makes the program report a missing leader, checked against the message's
// full text.
TEST_F(ProgramTest, NoiseOfAFullSearchLimitHidesTheLeader) {
    SwitchOn(0);
    sim.Control("fault noise 256");
    ByteBuffer req = {0x5B, 0x01, 0xFA, 0, 0, 0x14, 0x10, 2, 0, 2};
    MakePackageFT31(req, 0);
    try {
        ExchangeFT3(port, req);
        ADD_FAILURE() << "no failure";
    } catch (const ENoReply& e) {
        EXPECT_STREQ(e.what(), "Нет лидера в ответе от контроллера с адресом 1");
    }
}

// Both sides are set before the first exchange, so SwitchOn too must read back its own request
// before the reply.
TEST_F(ProgramTest, EchoOnTheLineIsReadBackByAnEchoPort) {
    sim.Control("fault echo on");
    port.SetEcho(true);
    SwitchOn(0);
    EXPECT_NEAR(Temperature(Data(3)), PlantT(0, 0, 3), 0.05);
}

// The refused unit shows as "-" in the status, and unit 2 still switches on without an exception
// afterwards.
TEST_F(ProgramTest, AUnitThatNeverSwitchesOnIsNotAnswered) {
    sim.Control("fault nounit 1");
    EXPECT_THROW(SwitchOn(1), ENoReply);
    EXPECT_EQ(sim.StatusField("unit"), "-");
    SwitchOn(2);
}

TEST_F(ProgramTest, RelayCommand) {
    // Only the octet after 0xE0 differs between the two frames, 1 and then 0. One on-off cycle
    // leaves relaypulses at 1.
    Exchange({0x5B, 0, 0xFA, 0, 0, 0x50, 0xE0, 1, 0});
    EXPECT_EQ(sim.StatusField("relay"), "1");
    Exchange({0x5B, 0, 0xFA, 0, 0, 0x50, 0xE0, 0, 0});
    EXPECT_EQ(sim.StatusField("relay"), "0");
    EXPECT_EQ(sim.StatusField("relaypulses"), "1");
}

// The data-collection controller through the program's commands.

TEST_F(ProgramTest, IdentifierAndNewAddress) {
    // 7 is the address given by "--pip-addr".
    EXPECT_EQ(ReadControllerId(port), 7);
    uint8_t address = 7;
    // The caller's variable is updated to the new address.
    SetControllerAddress(port, address, 42);
    EXPECT_EQ(address, 42);
    EXPECT_EQ(ReadControllerId(port), 42);
    EXPECT_THROW(ReadControllerTime(port, 7), ENoReply) << "the old address is silent now";
    EXPECT_NE(ReadControllerTime(port, 42), 0.0);
}

TEST_F(ProgramTest, ClockIsSetAndRunsOn) {
    const TDateTime set = EncodeDateTime(2025, 1, 5, 14, 7, 9, 250);
    SetControllerTime(port, 7, set);
    const TDateTime back = ReadControllerTime(port, 7);
    EXPECT_GE(back, set);
    // TDateTime counts in days, so × 86400 gives seconds. The clock must not run backwards and
    // must have drifted less than 5 s.
    EXPECT_LT((back - set) * 86400.0, 5.0);
}

TEST_F(ProgramTest, EveryParameterIsWrittenAndReadBack) {
    for (const TParamRef& p : AllParamsOrder(3)) {
        const TParamInfo* info = FindParamInfo(p.number);
        ASSERT_NE(info, nullptr);
        std::vector<long> values;
        for (int k = 0; k < info->valueCount; ++k)
            values.push_back(info->isSigned ? info->min + k + p.subIndex : info->max - k - p.subIndex);
        SCOPED_TRACE(std::to_string(p.number) + "/" + std::to_string(p.subIndex));
        WriteControllerParam(port, 7, MakeWriteParamRecord(p.number, p.subIndex, EncodeParamValue(p.number, values)));
        ByteBuffer rec = MakeReadParamRecord(p.number, p.subIndex);
        ReadControllerParam(port, 7, rec);
        EXPECT_EQ(DecodeParamValue(p.number, rec), values);
    }
}

TEST_F(ProgramTest, RefusedAndMismatchedParameterReplies) {
    // The record is built once and sent twice, first under the refusal and then under the
    // mismatch.
    const ByteBuffer write = MakeWriteParamRecord(301, 0, EncodeParamValue(301, {4321}));
    sim.Control("fault notaccepted");
    try {
        WriteControllerParam(port, 7, write);
        ADD_FAILURE() << "accepted";
    } catch (const EPortException& e) {
        EXPECT_STREQ(e.what(), "Данные не приняты");
    }
    ByteBuffer rec = MakeReadParamRecord(301, 0);
    ReadControllerParam(port, 7, rec);
    // 1000 read back shows that the earlier value stayed in place.
    EXPECT_EQ(DecodeParamValue(301, rec), std::vector<long>{1000}) << "a refused write is not applied";

    // Both the write and the read that follows get replies naming parameter 302. The message names
    // the command and both codes.
    sim.Control("fault wrongparam 2");
    try {
        WriteControllerParam(port, 7, write);
        ADD_FAILURE() << "no mismatch";
    } catch (const EPortException& e) {
        EXPECT_STREQ(e.what(), "При выполнении команды \"Записать параметр 301\", принят код параметра 302");
    }
    rec = MakeReadParamRecord(301, 0);
    try {
        ReadControllerParam(port, 7, rec);
        ADD_FAILURE() << "no mismatch";
    } catch (const EPortException& e) {
        EXPECT_STREQ(e.what(), "При выполнении команды \"Считать параметр 301\", принят код параметра 302");
    }

    // An unknown parameter number comes back as a device-state failure.
    rec = MakeReadParamRecord(399, 0);
    try {
        ReadControllerParam(port, 7, rec);
        ADD_FAILURE() << "an unknown parameter was read";
    } catch (const EDevState& e) {
        EXPECT_NE(std::string(e.what()).find("Объект директивы или запроса не определён"), std::string::npos) << e.what();
    }
}

TEST_F(ProgramTest, ArchiveIsReadBlockByBlockAndCleared) {
    std::vector<TArchRecord> records;
    uint16_t first = 0;
    int requests = 0;
    // Reads blocks of 5 until one comes back short. For 24 records that is 5, 5, 5, 5, 4, so 5
    // requests. With a multiple of 5, one more request would return nothing.
    for (;;) {
        const size_t before = records.size();
        ReadControllerArchive(port, first, 7, records, 5);
        ++requests;
        first += 5;
        if (records.size() - before < 5) break;
    }
    // 2 rounds × 3 units × 4 suspensions
    ASSERT_EQ(records.size(), 24u);
    EXPECT_EQ(requests, 5);
    for (size_t i = 0; i < records.size(); ++i) {
        const TArchRecord& r = records[i];
        // For example, i = 13 is unit (3 % 3) = 0, suspension 1, in the second round.
        const int u = static_cast<int>((i / 4) % 3), s = static_cast<int>(i % 4);
        EXPECT_EQ(r.UnitAddress(), static_cast<uint32_t>(u)) << i;
        EXPECT_EQ(r.SilosNumber(), s) << i;
        for (int n = 0; n < 6; ++n) {
            if (u == 2 && s == 1 && n >= 3) {
                // A short is stored as −128, and a break or a missing sensor as 127.
                EXPECT_EQ(r.Temp[n], n == 3 ? -128 : 127) << i;  // short; break or missing
            } else {
                // Stored rounded to whole degrees. For example, 11.25 becomes 11.
                EXPECT_EQ(r.Temp[n], std::lround(PlantT(u, s, n))) << i << " " << n;
            }
        }
        EXPECT_NE(r.Time, 0.0);
    }
    // Records 12 and 0 hold the same unit and suspension one round apart. Time is in days, so × 24
    // gives hours.
    EXPECT_NEAR((records[12].Time - records[0].Time) * 24.0, 1.0, 1e-6) << "rounds an hour apart";

    ClearControllerArchive(port, 7, 1);
    records.clear();
    // After clearing, even the block starting at 0 is empty.
    ReadControllerArchive(port, 0, 7, records, 5);
    EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace silotherm
