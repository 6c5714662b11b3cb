// Whole exchanges against the controller simulator (ft3sim as a child
// process on a real pseudo-terminal), with its faults switched per case.
#include <gtest/gtest.h>

#ifdef SILOTHERM_HAVE_FT3SIM

#include <chrono>
#include <thread>

#include "failure.h"
#include "protocol/ft3exchange.h"
#include "serial/commport.h"
#include "sim_port.h"
#include "testutil.h"

using namespace silotherm;
using ft3test::Failure;
using testutil::MsSince;
using SteadyClock = std::chrono::steady_clock;

namespace {

ByteBuffer Framed(ByteBuffer user) {
    MakePackageFT31(user, 0);
    return user;
}

// Command 80 to the commutator: unit 0 on, attempt 0.
const ByteBuffer kSwitchOn = Framed({0x53, 0x00, kSystemAddress, 0x00, 0x00, 0x50, 0x00, 0x01, 0x00});
// Command 20 to the local unit: channel 3.
const ByteBuffer kDataRequest = Framed({0x53, 0x01, kSystemAddress, 0x00, 0x00, 0x14, 0x10, 0x03, 0x00, 0x02});
// Command 1 to every controller: the identifier.
const ByteBuffer kIdentifierRequest = Framed({0x53, 0xFE, kSystemAddress, 0x00, 0x00, 0x01});

const char kAt1[] = "при ответе от контроллера с адресом 1";

// Every case starts with unit 0 switched on.
class SimExchange : public SimPortTest {
protected:
    void SetUp() override {
        SimPortTest::SetUp();
        if (HasFatalFailure()) return;
        ByteBuffer buffer = kSwitchOn;
        ExchangeFT3Wait(port, buffer, 1000);
        ASSERT_EQ(buffer, (ByteBuffer{0x80, 0xFA, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00}));
    }

    ByteBuffer DataExchange(uint16_t waitMs = 1000) {
        ByteBuffer buffer = kDataRequest;
        ExchangeFT3Wait(port, buffer, waitMs);
        return buffer;
    }
};

TEST_F(SimExchange, DataRequestGivesTheUnitsReply) {
    const ByteBuffer reply = DataExchange();
    ASSERT_EQ(reply.size(), 18u);
    EXPECT_EQ(ByteBuffer(reply.begin(), reply.begin() + 10),
              (ByteBuffer{0x88, 0xFA, 0x01, 0x00, 0x00, 0x94, 0x10, 0x03, 0x00, 0x02}));
}

TEST_F(SimExchange, IdentifierRequestIsAnsweredByWhoeverHearsIt) {
    ByteBuffer buffer = kIdentifierRequest;
    ExchangeFT3Wait(port, buffer, 1000);
    ASSERT_GE(buffer.size(), 7u);
    EXPECT_EQ(buffer[2], 7);  // the data-collection controller's own address, not 254
    EXPECT_EQ(buffer[5], 0x81);
}

TEST_F(SimExchange, ReplyStatus) {
    const struct {
        std::string fault, failure;
    } cases[] = {
        {"fault state 0x02", ""},
        {"fault state 0x80", std::string("EDevState: Авария батареи питания ОЗУ\r\r") + kAt1},
        {"fault inputcode 5", std::string("EDevState: Ошибка процессора С165 класса B. \r") + kAt1},
        {"fault inputcode 13", std::string("EDevState: Ошибка №13. \r") + kAt1},
        {"fault inputcode 245", ""},
        {"fault nodata", std::string("EDevState: Запрашиваемые данные не могут быть переданы ") + kAt1},
    };
    for (const auto& c : cases) {
        sim.Control(c.fault);
        EXPECT_EQ(Failure([&] { DataExchange(); }), c.failure) << c.fault;
    }
}

TEST_F(SimExchange, OldLayoutReplyIsConverted) {
    ByteBuffer plain = DataExchange();
    sim.Control("fault oldlayout");
    ByteBuffer converted = DataExchange();
    ASSERT_EQ(converted.size(), plain.size());
    EXPECT_EQ(converted[0], 0x08);  // the control octet as the controller sent it
    EXPECT_EQ(ByteBuffer(converted.begin() + 1, converted.end()), ByteBuffer(plain.begin() + 1, plain.end()));
}

TEST_F(SimExchange, SilentLineSearchesUntilTheWaitHasPassed) {
    sim.Control("fault noreply");
    const auto t0 = SteadyClock::now();
    EXPECT_EQ(Failure([&] { DataExchange(1000); }),
              "ENoReply: Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r");
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 3000);
    EXPECT_EQ(sim.StatusField("requests"), "2");  // the switch-on and one data request: never sent again
}

TEST_F(SimExchange, WaitZeroStillSearchesOnce) {
    EXPECT_EQ(DataExchange(0).size(), 18u);
}

TEST_F(SimExchange, SingleSearchMessageIsNotWrapped) {
    sim.Control("fault noreply");
    ByteBuffer buffer = kDataRequest;
    EXPECT_EQ(Failure([&] { ExchangeFT3(port, buffer); }), "ENoReply: Нет ответа от контроллера с адресом 1");
}

TEST_F(SimExchange, NoiseBeforeTheReply) {
    // A single search gives up after 256 octets without a start.
    sim.Control("fault noise 256");
    ByteBuffer buffer = kDataRequest;
    EXPECT_EQ(Failure([&] { ExchangeFT3(port, buffer); }),
              "ENoReply: Нет лидера в ответе от контроллера с адресом 1");
    // Within a wait the search starts afresh and finds the reply behind it.
    sim.Control("fault noise 256");
    EXPECT_EQ(DataExchange().size(), 18u);
    // 253 octets of noise leave A0 26 L within the first 256 octets.
    sim.Control("fault noise 253");
    buffer = kDataRequest;
    ExchangeFT3(port, buffer);
    EXPECT_EQ(buffer.size(), 18u);
}

TEST_F(SimExchange, ReplyCutShortKeepsThePortMessage) {
    sim.Control("fault cut 10");
    EXPECT_EQ(Failure([&] { DataExchange(); }), "EPortException: Принято 7 байт ожидалось 22 байта");
}

TEST_F(SimExchange, DamagedCrcNamesTheController) {
    sim.Control("fault crc");
    const std::string failure = Failure([&] { DataExchange(); });
    EXPECT_EQ(failure.rfind("EErrCRC: Ошибка CRC.\rНадо : ", 0), 0u) << failure;
    const std::string tail = std::string(" ") + kAt1;
    ASSERT_GT(failure.size(), tail.size());
    EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail);
}

TEST_F(SimExchange, EchoExpectedOnALineWithoutEcho) {
    // The reply itself is read back as the echo; nothing is left to find.
    port.SetEcho(true);
    EXPECT_EQ(Failure([&] { DataExchange(300); }),
              "ENoReply: Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r");
    // On a line that does echo, the reply is found behind the echo.
    sim.Control("fault echo on");
    EXPECT_EQ(DataExchange().size(), 18u);
}

TEST_F(SimExchange, ExchangesFromTwoThreadsDoNotInterleave) {
    // Each thread asks for its own channel and must get its own reply back.
    auto poll = [this](uint8_t channel, int& wrong) {
        const ByteBuffer request = Framed({0x53, 0x01, kSystemAddress, 0x00, 0x00, 0x14, 0x10, channel, 0x00, 0x02});
        for (int i = 0; i < 100; ++i) {
            ByteBuffer buffer = request;
            try {
                ExchangeFT3Wait(port, buffer, 1000);
                if (buffer.size() != 18 || buffer[7] != channel) ++wrong;
            } catch (const std::exception&) {
                ++wrong;
            }
        }
    };
    int wrongA = 0, wrongB = 0;
    {
        std::jthread a([&] { poll(3, wrongA); });
        std::jthread b([&] { poll(4, wrongB); });
    }
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST_F(SimExchange, ExMeasuresTheReplyTime) {
    ByteBuffer buffer = kDataRequest;
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
    };
    sim.Control("fault delay 50");
    const int64_t elapsed = ExchangeFT3Ex(port, buffer, 1000, micros);
    EXPECT_GE(elapsed, 50000);
    EXPECT_LT(elapsed, 2000000);
    EXPECT_EQ(buffer.size(), 18u);
}

}  // namespace

#endif
