// The controller commands against a controller played on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/hexdump.h"
#include "common/msgline.h"
#include "failure.h"
#include "porttest.h"
#include "protocol/ft3time.h"
#include "protocol/rcontrol.h"
#include "scripted_controller.h"
#include "serial/commport.h"
#ifdef SILOTHERM_HAVE_FT3SIM
#include "sim_port.h"
#endif

using namespace silotherm;
using ft3test::Bytes;
using ft3test::Failure;
using ft3test::Frame;
using ft3test::NewReply;
using ft3test::Request;

namespace {

// Each command runs on port against a ScriptedController at the other end. Every MsgLine the
// command posts is collected, so tests can check text and colour in posting order.
class RControlTest : public testutil::PortOnPeer<ft3test::ScriptedController> {
protected:
    void SetUp() override {
        // lines is read and changed only under linesMutex. Lines() returns a copy, so callers can
        // iterate without holding the lock.
        SetMsgLineReceiver([this](const MsgLine& line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(line);
        });
        {
            // Lines posted earlier without a receiver arrive first: not ours.
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.clear();
        }
        PortOnPeer::SetUp();
    }
    void TearDown() override {
        // The receiver captures this, so it is reset to empty before the fixture is destroyed; a
        // line posted later would otherwise reach a dead object.
        port.SetEnable(false);
        SetMsgLineReceiver({});
    }

    // Every request gets the reply frame around this user data.
    void Answer(const Bytes& user) {
        // The script ignores the request and wraps the same user data in a reply frame. Every
        // request gets that answer until Answer or SetScript is called again.
        peer.SetScript([user](const Bytes&) { return Frame(user); });
    }
    // A test failure is recorded unless exactly one request was seen. When there was none, empty
    // Bytes are returned, so the caller's comparison fails instead of reading the front of an
    // empty vector.
    Bytes OnlyRequest() {
        auto r = peer.Requests();
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? Bytes{} : r.front();
    }
    std::vector<MsgLine> Lines() {
        std::lock_guard<std::mutex> lock(linesMutex);
        return lines;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const auto& l : Lines()) t.push_back(l.text);
        return t;
    }

    std::mutex linesMutex;
    std::vector<MsgLine> lines;
};

// a is taken by value, so its copy is extended and returned; this builds reply data from pieces.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The identifier octets are low first: 0x4C, 0x50, 0x05 make 0x05504C, which DecodeIDDevFT3
// renders as "KB305C" in the table below.
const Bytes kKB305C{0x4C, 0x50, 0x05};
// This is the short stamp form that follows the identifier in the reply; ReadControllerId posts it
// as "Дата резидента".
const Bytes kShortStamp{0x07, 0x0E, 0x05, 0x01, 0x19};  // 05.01.2025 14:07

}  // namespace

// A 24-bit identifier becomes six characters. Zero gives "AA000C", and field values beyond the
// letters run on into the following ASCII characters, as in the last case.
TEST(RControlText, IdentifierTexts) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x000000, "AA000C"}, {0x05504C, "KB305C"}, {0xB7507E, "KBT07E"},
        {0x8F0000, "AA015E"}, {0x0FFFFF, "``Y15C"} /* positions past Z go on in ASCII */};
    for (auto [id, text] : cases) EXPECT_EQ(DecodeIDDevFT3(id), text) << std::hex << id;
}

// The request goes to address 0xFE, but the address that answered (7) is returned.
TEST_F(RControlTest, ReadIdentifierReturnsTheAnsweringAddressAndPostsEveryLine) {
    // The reply data is two zero octets, then the three identifier octets, then the short firmware
    // stamp.
    const Bytes reply = NewReply(7, 0, 0, 0x01, Bytes{0x00, 0x00} + kKB305C + kShortStamp);
    Answer(reply);
    EXPECT_EQ(ReadControllerId(port), 7);
    const Bytes request = Request({0x53, 0xFE, 0xFA, 0, 0, 0x01});
    EXPECT_EQ(OnlyRequest(), request);
    const auto got = Lines();
    // There are six lines in order: the black title, the sent frame in blue after "<- ", the reply
    // in blue after "-> ", the decoded identifier, the firmware date, and "Ok".
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {msgcolour::kBlack, "Считать идентификатор контроллера"},
        {msgcolour::kBlue, "<- " + HexDump(request)},
        {msgcolour::kBlue, "-> " + HexDump(reply)},
        {msgcolour::kBlack, "Контроллер: KB305C"},
        {msgcolour::kBlack, "Дата резидента : 05.01.2025 14:07"},
        {msgcolour::kBlack, "Ok"},
    };
    // ASSERT stops the test before the loop indexes past got when the counts differ.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].colour, expected[i].first) << i;
        EXPECT_EQ(got[i].text, expected[i].second) << i;
    }
}

TEST_F(RControlTest, EveryCommandPostsTitleDumpsAndOkInTheirColours) {
    // Octets 6-7 (read) and 9-10 (write) name parameter 300.
    Answer(NewReply(3, 0, 0, 0x25, {0x2C, 0x01, 0x00, 0x2C, 0x01}));
    const std::pair<std::string, std::function<void()>> commands[] = {
        {"Установить новый адрес", [&] { uint8_t a = 3; SetControllerAddress(port, a, 4); }},
        {"Установить время контроллера", [&] { SetControllerTime(port, 3, EncodeDate(2025, 1, 5)); }},
        {"Запрос времени контроллера", [&] { ReadControllerTime(port, 3); }},
        {"Установить парвметр №300", [&] { WriteControllerParam(port, 3, MakeWriteParamRecord(300, 0, {1})); }},
        {"Считать параметр №300", [&] { Bytes r = MakeReadParamRecord(300, 0); ReadControllerParam(port, 3, r); }},
        {"Очистка архива измерений", [&] { ClearControllerArchive(port, 3, 1); }},
        {"Запрос данных архива", [&] { std::vector<TArchRecord> r; ReadControllerArchive(port, 0, 3, r, 5); }},
    };
    // lines is cleared under the lock before each command, so got holds only that command's four
    // lines.
    for (const auto& [title, run] : commands) {
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.clear();
        }
        run();
        const auto got = Lines();
        ASSERT_EQ(got.size(), 4u) << title;
        EXPECT_EQ(got[0].text, title);
        EXPECT_EQ(got[0].colour, msgcolour::kBlack);
        // The sent line dumps the whole frame, starting with the frame start octets A0 26. The
        // received line below shows only the unwrapped user octets.
        EXPECT_EQ(got[1].text.rfind("<-  A0 26 ", 0), 0u) << got[1].text;
        EXPECT_EQ(got[1].colour, msgcolour::kBlue);
        EXPECT_EQ(got[2].text, "->  88 FA 03 00 00 25 2C 01 00 2C 01");
        EXPECT_EQ(got[2].colour, msgcolour::kBlue);
        EXPECT_EQ(got[3].text, "Ok");
        EXPECT_EQ(got[3].colour, msgcolour::kBlack);
    }
}

// A firmware stamp with month 13 makes ReadControllerId throw EConvertError, and "Ok" is never
// posted.
TEST_F(RControlTest, ReadIdentifierFailsOnAnUndecodableOrMissingFirmwareDate) {
    Answer(NewReply(7, 0, 0, 0x01, Bytes{0, 0} + kKB305C + Bytes{0x07, 0x0E, 0x05, 0x0D, 0x19}));
    EXPECT_THROW(ReadControllerId(port), EConvertError);  // month 13
    EXPECT_NE(Texts().back(), "Ok");
    // A reply that ends inside the identifier is not read past.
    Answer(NewReply(7, 0, 0, 0x01, {0, 0, 0x4C}));
    EXPECT_EQ(Failure([&] { ReadControllerId(port); }),
              "ENoReply: Выход за границы массива при ответе от контроллера с адресом 254");
}

// The new address 9 goes as an extra octet after function 0x03 to the old address 5. The reply's
// address is written back into the reference argument.
TEST_F(RControlTest, SetAddressCarriesTheNewOneAndTakesTheReplyAddress) {
    Answer(NewReply(9, 0, 0, 0x03));
    uint8_t address = 5;
    SetControllerAddress(port, address, 9);
    EXPECT_EQ(address, 9);
    EXPECT_EQ(OnlyRequest(), Request({0x53, 5, 0xFA, 0, 0, 0x03, 9}));
    EXPECT_EQ(Texts().front(), "Установить новый адрес");
    EXPECT_EQ(Texts().back(), "Ok");
}

// Function 0x05 carries the seven stamp octets exactly as EncodeTime2a produces them.
TEST_F(RControlTest, SetTimeWritesTheStamp) {
    Answer(NewReply(3, 0, 0, 0x05));
    SetControllerTime(port, 3, EncodeDateTime(2025, 1, 5, 14, 7, 9, 250));
    const Bytes request = OnlyRequest();
    EXPECT_EQ(request, Request({0x5B, 3, 0xFA, 0, 0, 0x05, 0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19}));
    // Frame octet 3 is the first user octet with bit 7 set by the frame builder: 0x5B | 0x80 =
    // 0xDB, as 0x53 became 0xD3 in the identifier request.
    EXPECT_EQ(request[3], 0xDB);
    EXPECT_EQ(Texts().front(), "Установить время контроллера");
}

// The stamp keeps the year modulo 100: 2150 went out as 2050 and a date
// before 2000 as one a century later. Such a date is refused unsent.
TEST_F(RControlTest, SetTimeRefusesDatesTheStampCannotHold) {
    // A reply is ready, so a request sent by mistake would be answered and then caught by the
    // empty Requests check below.
    Answer(NewReply(3, 0, 0, 0x05));
    for (const TDateTime dt : {EncodeDateTime(1999, 12, 31, 23, 59, 59, 999), EncodeDateTime(2100, 1, 1, 0, 0, 0, 0),
                               EncodeDateTime(2150, 6, 15, 12, 0, 0, 0), EncodeDateTime(1899, 12, 29, 0, 0, 0, 0)}) {
        EXPECT_EQ(Failure([&] { SetControllerTime(port, 3, dt); }),
                  "other: Часы контроллера принимают даты с 01.01.2000 по 31.12.2099")
            << FormatDateTime("dd.mm.yyyy", dt);
    }
    EXPECT_TRUE(peer.Requests().empty());
    // The last millisecond of 2099 is still accepted and goes out with year octet 99.
    SetControllerTime(port, 3, EncodeDateTime(2099, 12, 31, 23, 59, 59, 999));
    // The frame is start octets 0-1, length at 2, and user data from 3. Address, function,
    // milliseconds, minute, hour, day and month fill octets 4-14, so the year lands at 15.
    EXPECT_EQ(OnlyRequest().at(15), 99);  // frame octet 15: the year of the stamp
}

// Unlike ReadControllerId, a zero, impossible or cut-short stamp gives 0 and not an exception, and
// "Ok" is still posted.
TEST_F(RControlTest, ReadTimeGivesZeroForAStampThatDoesNotDecode) {
    const Bytes good{0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19};
    const std::pair<Bytes, TDateTime> cases[] = {
        {good, EncodeDateTime(2025, 1, 5, 14, 7, 9, 250)},
        {Bytes(7, 0), 0.0},
        {{0x22, 0x24, 0x07, 0x0E, 0x25, 0x0D, 0x19}, 0.0},  // month 13
        {{0x22, 0x24, 0x07}, 0.0},                          // the reply ends inside the stamp
    };
    for (const auto& [stamp, expected] : cases) {
        Answer(NewReply(3, 0, 0, 0x3B, stamp));
        EXPECT_DOUBLE_EQ(ReadControllerTime(port, 3), expected) << HexDump(stamp);
        EXPECT_EQ(Texts().back(), "Ok");
    }
    // All four requests are alike, so only the first is checked: function 0x3B to address 3.
    EXPECT_EQ(peer.Requests().front(), Request({0x5B, 3, 0xFA, 0, 0, 0x3B}));
}

TEST_F(RControlTest, WriteParameterSendsTheRecordAndChecksTheReply) {
    // The record is 0x57, then number 305 = 0x0131 low octet first, sub-index 4, a zero octet, and
    // the value -5 as 0xFB.
    const Bytes record = MakeWriteParamRecord(305, 4, EncodeParamValue(305, {-5}));
    ASSERT_EQ(record, (Bytes{0x57, 0x31, 0x01, 0x04, 0x00, 0xFB}));
    // Reply octets 9-10 (0x31 0x01) echo the parameter number, and they are compared with 305.
    Answer(NewReply(3, 0, 0, 0x07, {0x00, 0x01, 0x57, 0x31, 0x01}));
    WriteControllerParam(port, 3, record);
    EXPECT_EQ(OnlyRequest(),
              Request({0x5B, 3, 0xFA, 0, 0, 0x07, 0x00, 0x01, 0x57, 0x31, 0x01, 0x04, 0x00, 0xFB}));
    EXPECT_EQ(Texts().front(), "Установить парвметр №305");
    EXPECT_EQ(Texts().back(), "Ok");

    // A reply built with 0x81 as NewReply's last argument fails as not accepted. An echoed 300
    // (0x2C 0x01) fails with a message naming both numbers.
    const std::pair<Bytes, std::string> failures[] = {
        {NewReply(3, 0, 0, 0x07, {}, 0x81), "EPortException: Данные не приняты"},
        {NewReply(3, 0, 0, 0x07, {0x00, 0x01, 0x57, 0x2C, 0x01}),
         "EPortException: При выполнении команды \"Записать параметр 305\", принят код параметра 300"},
    };
    for (const auto& [reply, message] : failures) {
        Answer(reply);
        EXPECT_EQ(Failure([&] { WriteControllerParam(port, 3, record); }), message);
        EXPECT_NE(Texts().back(), "Ok");
    }
    // Without octets 9-10 there is nothing to compare.
    Answer(NewReply(3, 0, 0, 0x07, {0x00, 0x01, 0x57, 0x31}));
    EXPECT_NO_THROW(WriteControllerParam(port, 3, record));
    // An empty record is refused with an "other" failure.
    EXPECT_EQ(Failure([&] { WriteControllerParam(port, 3, {}); }),
              "other: Нет дополнительной информации для формирования команды \"Установить параметр\"");
}

// The reply octets from 8 on replace the record: 00 00 10 27 E8 03. For 304, DecodeParamValue
// reads two 16-bit values low first after the two leading octets: 0x2710 = 10000 and 0x03E8 =
// 1000.
TEST_F(RControlTest, ReadParameterReturnsTheOctetsFromEightOn) {
    Answer(NewReply(3, 0, 0, 0x25, {0x30, 0x01, 0x00, 0x00, 0x10, 0x27, 0xE8, 0x03}));
    Bytes record = MakeReadParamRecord(304, 0);
    ReadControllerParam(port, 3, record);
    EXPECT_EQ(OnlyRequest(), Request({0x5B, 3, 0xFA, 0, 0, 0x25, 0x00, 0x01, 0x30, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(record, (Bytes{0x00, 0x00, 0x10, 0x27, 0xE8, 0x03}));
    EXPECT_EQ(DecodeParamValue(304, record), (std::vector<long>{10000, 1000}));
    EXPECT_EQ(Texts().front(), "Считать параметр №304");

    const std::pair<Bytes, std::string> failures[] = {
        {NewReply(3, 0, 0, 0x25, {0x30, 0x01, 0, 0, 1}, 0x81), "EPortException: Данные не приняты"},
        {NewReply(3, 0, 0, 0x25, {0x2C, 0x01, 0x00}),
         "EPortException: При выполнении команды \"Считать параметр 304\", принят код параметра 300"},
    };
    for (const auto& [reply, message] : failures) {
        Answer(reply);
        // The record is rebuilt before each failure, so the untouched check compares against a
        // fresh record.
        record = MakeReadParamRecord(304, 0);
        EXPECT_EQ(Failure([&] { ReadControllerParam(port, 3, record); }), message);
        EXPECT_EQ(record, MakeReadParamRecord(304, 0));  // untouched on failure
    }
    // Fewer than 9 octets: no number check, and nothing from 8 on.
    Answer(NewReply(3, 0, 0, 0x25, {0x2C, 0x01}));
    record = MakeReadParamRecord(304, 0);
    EXPECT_NO_THROW(ReadControllerParam(port, 3, record));
    EXPECT_TRUE(record.empty());
    record.clear();
    EXPECT_EQ(Failure([&] { ReadControllerParam(port, 3, record); }),
              "other: Нет дополнительной информации для формирования команды \"считать параметр\"");
}

// The peer never answers, and short timeouts keep the wait brief. Only the title and the request
// are posted: no reply dump and no "Ok".
TEST_F(RControlTest, ExchangeFailuresEndTheCommandBeforeOk) {
    peer.SetScript([](const Bytes&) { return Bytes{}; });  // a silent line
    port.SetTimeOut({20, 20, 20, 10, 5});
    const std::string failure = Failure([&] { ReadControllerTime(port, 3); });
    EXPECT_EQ(failure.rfind("ENoReply: ", 0), 0u) << failure;
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);  // the title and the request only
    EXPECT_EQ(texts[0], "Запрос времени контроллера");
    EXPECT_EQ(texts[1].rfind("<- ", 0), 0u);
}

// The peer answers after 1.3 s, within the 2 s given. The cursor callback gets true before the
// wait and false after it.
TEST_F(RControlTest, ClearArchiveWaitsTheGivenSecondsWithTheCursor) {
    peer.SetScript([](const Bytes&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // longer than 1 s
        return Frame(NewReply(3, 0, 0, 0x04));
    });
    std::vector<bool> cursor;
    ClearControllerArchive(port, 3, 2, [&](bool busy) { cursor.push_back(busy); });
    EXPECT_EQ(OnlyRequest(), Request({0x53, 3, 0xFA, 0, 0, 0x04}));
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(Texts().front(), "Очистка архива измерений");
    EXPECT_EQ(Texts().back(), "Ok");
}

// The wait is the seconds times 1000, held at 65535. So 65 s gives 65000, but 66 s would need
// 66000, which does not fit 16 bits.
TEST(RControlClear, TheWaitStaysWithinSixteenBits) {
    EXPECT_EQ(ClearArchiveWaitMs(0), 0);
    EXPECT_EQ(ClearArchiveWaitMs(10), 10000);
    EXPECT_EQ(ClearArchiveWaitMs(65), 65000);
    EXPECT_EQ(ClearArchiveWaitMs(66), 65535);  // not 66000 mod 65536 = 464
    EXPECT_EQ(ClearArchiveWaitMs(255), 65535);
}

namespace {
// An archive record on the line: temperatures t..t+5, unit, silo, stamp.
Bytes ArchRecord(int8_t t, uint32_t unitField, uint8_t siloOctet, const Bytes& stamp) {
    // Each record is six signed temperatures, a four-octet unit field low octet first, one silo
    // octet and a seven-octet stamp: 18 octets in all.
    Bytes r;
    for (int i = 0; i < 6; ++i) r.push_back(static_cast<uint8_t>(t + i));
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(unitField >> (8 * i)));
    r.push_back(siloOctet);
    r.insert(r.end(), stamp.begin(), stamp.end());
    return r;
}
}  // namespace

TEST_F(RControlTest, ReadArchiveAppendsEveryWholeRecord) {
    const Bytes stamp{0x22, 0x24, 0x07, 0x0E, 0x25, 0x01, 0x19};
    Bytes data = ArchRecord(-20, 0xF0000003, 0xF1, stamp);  // top bits of both dropped
    data = data + ArchRecord(21, 0x0ABCDEF, 0x0F, Bytes(7, 0));
    data = data + ArchRecord(0, 2, 0x02, {0x22, 0x24, 0x07, 0x0E, 0x25, 0x0D, 0x19});
    data.push_back(0x55);  // a part record at the end is not read
    Answer(NewReply(1, 0, 0, 0x0C, data));
    std::vector<TArchRecord> records(1);  // appended to, not replaced
    // The request carries the count 3, then the first index 0x0105 low octet first (05 01).
    EXPECT_TRUE(ReadControllerArchive(port, 0x0105, 1, records, 3));
    EXPECT_EQ(OnlyRequest(), Request({0x53, 1, 0xFA, 0, 0, 0x0C, 3, 0x05, 0x01}));
    ASSERT_EQ(records.size(), 4u);
    // The Id takes the low nibble of the silo octet as its top four bits over the unit field's low
    // 28 bits. So 0xF1 and 0xF0000003 give 0x10000003, with unit 3 and silo 1, and 0x0F with
    // 0x0ABCDEF gives 0xF0ABCDEF.
    EXPECT_EQ(records[1].Id, 0x10000003u);
    EXPECT_EQ(records[1].UnitAddress(), 3u);
    EXPECT_EQ(records[1].SilosNumber(), 1);
    EXPECT_EQ(records[1].Temp, (std::array<int8_t, 6>{-20, -19, -18, -17, -16, -15}));
    EXPECT_DOUBLE_EQ(records[1].Time, EncodeDateTime(2025, 1, 5, 14, 7, 9, 250));
    EXPECT_EQ(records[2].Id, 0xF0ABCDEFu);
    EXPECT_EQ(records[2].Time, 0.0);
    EXPECT_EQ(records[3].Time, 0.0);  // month 13
    EXPECT_EQ(Texts().front(), "Запрос данных архива");
    EXPECT_EQ(Texts().back(), "Ok");

    // A reply with no data still gives true and appends nothing.
    Answer(NewReply(1, 0, 0, 0x0C));
    records.clear();
    EXPECT_TRUE(ReadControllerArchive(port, 3, 1, records, 3));
    EXPECT_TRUE(records.empty());
}

// With the last argument true, records come from the built-in sample archive, so a port that was
// never opened is enough. Blocks of per records are read until one comes back short. Every block
// size must add up to kSampleArchiveSize, and 100 blocks bound the loop.
TEST(RControlNoCom, TheSampleArchiveEndsAReadOutAtAnyBlockSize) {
    TCommPort closed;  // never opened: nothing may be sent
    for (uint8_t per = 1; per <= 5; ++per) {
        std::vector<TArchRecord> all;
        uint16_t first = 0;
        for (int blocks = 0; blocks < 100; ++blocks) {
            std::vector<TArchRecord> block;
            ReadControllerArchive(closed, first, 1, block, per, true);
            all.insert(all.end(), block.begin(), block.end());
            first = static_cast<uint16_t>(first + per);
            if (block.size() < per) break;
        }
        EXPECT_EQ(all.size(), kSampleArchiveSize) << int(per);
        EXPECT_GT(all.front().Time, 0.0);
    }
}

TEST(RControlParams, RecordsValuesAndTheReadOrder) {
    // The read record is number 332 = 0x014C low octet first, the sub-index and two zero octets. A
    // write record adds 0x57 in front and the value behind.
    EXPECT_EQ(MakeReadParamRecord(332, 7), (Bytes{0x4C, 0x01, 0x07, 0x00, 0x00}));
    EXPECT_EQ(MakeWriteParamRecord(304, 0, EncodeParamValue(304, {10000, 1000})),
              (Bytes{0x57, 0x30, 0x01, 0x00, 0x00, 0x10, 0x27, 0xE8, 0x03}));
    // Values outside a parameter's range are refused: 300 takes one octet, 301 two octets low
    // first, and 304 two 16-bit values. The cases in the loop below are refused: 256, ±100 for
    // 305, a single value for 304, -1 for 301, and any value for 306.
    EXPECT_EQ(EncodeParamValue(300, {255}), (Bytes{0xFF}));
    EXPECT_EQ(EncodeParamValue(301, {0x1234}), (Bytes{0x34, 0x12}));
    for (auto [number, values] : std::vector<std::pair<uint16_t, std::vector<long>>>{
             {300, {256}}, {305, {100}}, {305, {-100}}, {304, {1}}, {301, {-1}}, {306, {1}}})
        EXPECT_THROW(EncodeParamValue(number, values), EShareFT3Exception) << number;

    // The same octet 0xFB reads as signed -5 for 305 and as unsigned 251 for 332.
    EXPECT_EQ(DecodeParamValue(305, {0, 0, 0xFB}), (std::vector<long>{-5}));
    EXPECT_EQ(DecodeParamValue(332, {0, 0, 0xFB}), (std::vector<long>{251}));
    EXPECT_THROW(DecodeParamValue(301, {0, 0, 0x01}), EShareFT3Exception);  // one octet short

    // The port field 332 comes first with the sub-index passed in, then 300-304, then 305 for
    // sub-indexes 1 to 6.
    const std::vector<TParamRef> expected = {{332, 2}, {300, 0}, {301, 0}, {302, 0}, {303, 0}, {304, 0},
                                             {305, 1}, {305, 2}, {305, 3}, {305, 4}, {305, 5}, {305, 6}};
    EXPECT_EQ(AllParamsOrder(2), expected);
}

TEST(RControlSwitch, RequestAndNoComReply) {
    // The address octet is 0x00 with function 0x50. Then come the first argument minus one (3
    // gives 2, 1 gives 0), the on flag as 1 or 0, and the third argument.
    EXPECT_EQ(MakeSwitchUnitRequest(3, true, 4), (Bytes{0x5B, 0x00, 0xFA, 0, 0, 0x50, 0x02, 0x01, 0x04}));
    EXPECT_EQ(MakeSwitchUnitRequest(1, false, 0), (Bytes{0x5B, 0x00, 0xFA, 0, 0, 0x50, 0x00, 0x00, 0x00}));
    EXPECT_EQ(SwitchUnitNoComReply(), (Bytes{0x80, 0xFA, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00}));
}

#ifdef SILOTHERM_HAVE_FT3SIM
// The same commands against the simulator's data-collection controller
// (address 7; 2 units x 3 suspensions at 15 °C, three archive rounds).
namespace {

class RControlSim : public SimPortTest {
protected:
    // A single parameter is read from address 7 and decoded.
    std::vector<long> ReadValue(uint16_t number, uint8_t sub) {
        ByteBuffer record = MakeReadParamRecord(number, sub);
        ReadControllerParam(port, 7, record);
        return DecodeParamValue(number, record);
    }
    // The whole archive, block by block as the read-out walks it.
    std::vector<TArchRecord> WholeArchive(uint8_t per) {
        std::vector<TArchRecord> all, block;
        // A short block ends the read-out, and the bound of 1000 keeps a wrong archive from
        // looping forever.
        for (unsigned first = 0; first < 1000; first += per) {
            block.clear();
            ReadControllerArchive(port, static_cast<uint16_t>(first), 7, block, per);
            all.insert(all.end(), block.begin(), block.end());
            if (block.size() < per) break;
        }
        return all;
    }
};

}  // namespace

TEST_F(RControlSim, IdentifierAddressAndClock) {
    std::vector<std::string> texts;
    SetMsgLineReceiver([&](const MsgLine& l) { texts.push_back(l.text); });
    EXPECT_EQ(ReadControllerId(port), 7);
    SetMsgLineReceiver({});
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Контроллер: KB305C"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Дата резидента : 15.03.2024 10:30"), texts.end());

    const TDateTime set = EncodeDateTime(2025, 1, 5, 14, 7, 9, 250);
    SetControllerTime(port, 7, set);
    const TDateTime got = ReadControllerTime(port, 7);
    // The read-back may be at most a second earlier than the time set and must be less than ten
    // seconds after it.
    EXPECT_GE(got, set - 1.0 / 86400);
    EXPECT_LT(got, set + 10.0 / 86400);  // its clock runs on from the time set

    uint8_t address = 7;
    SetControllerAddress(port, address, 9);
    EXPECT_EQ(address, 9);
    // After readdressing, the controller answers the identifier request from 9.
    EXPECT_EQ(ReadControllerId(port), 9);
}

TEST_F(RControlSim, ParametersReadInTheDialogOrderAndWritten) {
    std::vector<std::vector<long>> values;
    for (const auto& p : AllParamsOrder(0)) values.push_back(ReadValue(p.number, p.subIndex));
    // These are in AllParamsOrder(0) order: 332 gives 7, 300-303 one value each, 304 two values,
    // and 305 sub-indexes 1 to 6 all zero.
    const std::vector<std::vector<long>> start = {{7},   {100}, {1000}, {2000}, {51}, {44084, 10000},
                                                  {0},   {0},   {0},    {0},    {0},  {0}};
    EXPECT_EQ(values, start);

    WriteControllerParam(port, 7, MakeWriteParamRecord(305, 4, EncodeParamValue(305, {-5})));
    WriteControllerParam(port, 7, MakeWriteParamRecord(304, 0, EncodeParamValue(304, {3, 7})));
    EXPECT_EQ(ReadValue(305, 4), (std::vector<long>{-5}));
    EXPECT_EQ(ReadValue(305, 3), (std::vector<long>{0}));
    EXPECT_EQ(ReadValue(304, 0), (std::vector<long>{3, 7}));
}

TEST_F(RControlSim, RefusalsAndParameterMismatches) {
    const ByteBuffer write = MakeWriteParamRecord(300, 0, {42});
    // A fault is set before each command that should meet it.
    sim.Control("fault notaccepted");
    EXPECT_EQ(Failure([&] { WriteControllerParam(port, 7, write); }), "EPortException: Данные не приняты");
    // The refused write was not carried out: 300 still reads 100.
    EXPECT_EQ(ReadValue(300, 0), (std::vector<long>{100}));  // not carried out

    sim.Control("fault wrongparam");
    EXPECT_EQ(Failure([&] { WriteControllerParam(port, 7, write); }),
              "EPortException: При выполнении команды \"Записать параметр 300\", принят код параметра 301");
    sim.Control("fault wrongparam");
    ByteBuffer record = MakeReadParamRecord(300, 0);
    EXPECT_EQ(Failure([&] { ReadControllerParam(port, 7, record); }),
              "EPortException: При выполнении команды \"Считать параметр 300\", принят код параметра 301");
    sim.Control("fault notaccepted");
    EXPECT_EQ(Failure([&] { ReadControllerParam(port, 7, record); }), "EPortException: Данные не приняты");

    // An unknown parameter is refused by the controller's status.
    record = MakeReadParamRecord(399, 0);
    // Parameter 399 is refused through the controller's status, not by the number check.
    EXPECT_EQ(Failure([&] { ReadControllerParam(port, 7, record); }).rfind("EDevState: ", 0), 0u);
}

TEST_F(RControlSim, ArchiveReadOutAndClearing) {
    for (uint8_t per : {uint8_t{5}, uint8_t{3}}) {
        const auto all = WholeArchive(per);
        // Block size 3 divides the 18 records, so an empty last block ends that read-out. With 5,
        // a short block of 3 ends it.
        ASSERT_EQ(all.size(), 18u) << int(per);  // 3 rounds x 2 units x 3 suspensions
        EXPECT_EQ(all[4].UnitAddress(), 1u);
        EXPECT_EQ(all[4].SilosNumber(), 1);
        EXPECT_EQ(all[4].Temp, (std::array<int8_t, 6>{15, 15, 15, 15, 15, 15}));
        // Records 0 and 6 hold the same place in two rounds of six.
        EXPECT_NEAR(all[6].Time - all[0].Time, 1.0 / 24, 1e-6);  // rounds an hour apart
    }
    // After clearing, the first block is already empty.
    ClearControllerArchive(port, 7, 2);
    EXPECT_TRUE(WholeArchive(5).empty());
}
#endif
