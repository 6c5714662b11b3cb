// Reply unwrapping on buffers, and exchanges against a controller scripted
// on a pseudo-terminal for what the simulator cannot show: start octets in
// the noise, the search window, the lock, send failures, the caller's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "failure.h"
#include "porttest.h"
#include "protocol/ft3exchange.h"
#include "scripted_controller.h"
#include "serial/commport.h"
#include "serial/testcriticalsection.h"
#include "testutil.h"

using namespace silotherm;
using namespace ft3test;
using testutil::MsSince;
using SteadyClock = std::chrono::steady_clock;

namespace {

const Bytes kData8 = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// ---------------------------------------------------------------- unwrapping

TEST(FT3Unwrap, NewLayoutReplyGivesItsUserData) {
    // 40 user octets: the walk crosses two CRC pairs.
    Bytes data(34);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    const Bytes user = NewReply(1, 0, 0, 0x14, data);
    Bytes buffer = Frame(user);
    ExtractPackageFT31(buffer);
    EXPECT_EQ(buffer, user);
}

TEST(FT3Unwrap, OldLayoutReplyComesBackInTheNewLayout) {
    // A non-zero input code and state with command bit 7 clear is no error.
    Bytes buffer = Frame(OldReply(7, 3, 0x80, 0x14, kData8));
    ExtractPackageFT31(buffer);
    EXPECT_EQ(buffer, NewReply(7, 3, 0x80, 0x14, kData8, 0x08));
}

TEST(FT3Unwrap, OldLayoutStatusIsCheckedAfterReordering) {
    // The status octets are read from their new places, the address from the old source.
    Bytes buffer = Frame(OldReply(7, 0, 0x80, 0x94));
    EXPECT_EQ(Failure([&] { ExtractPackageFT31(buffer); }),
              "EDevState: Авария батареи питания ОЗУ\r\rпри ответе от контроллера с адресом 7");
}

TEST(FT3Unwrap, OldLayoutExtractChecksAlwaysAndKeepsTheOrder) {
    const Bytes user = OldReply(4, 0, 0x02, 0x14, kData8, 0x09);
    Bytes buffer = Frame(user);
    ExtractPackageFT3(buffer);  // function 9 is no error here
    EXPECT_EQ(buffer, user);
    Bytes failing = Frame(OldReply(4, 0, 0x80, 0x14));  // command bit 7 clear: checked all the same
    EXPECT_EQ(Failure([&] { ExtractPackageFT3(failing); }),
              "EDevState: Авария батареи питания ОЗУ\r\rпри ответе от контроллера с адресом 4");
    Bytes coded = Frame(OldReply(4, 13, 0, 0x14));
    EXPECT_EQ(Failure([&] { ExtractPackageFT3(coded); }),
              "EDevState: Ошибка №13. \rпри ответе от контроллера с адресом 4");
}

TEST(FT3Unwrap, FunctionNineFailsOnlyWithTheStatusFlagInTheCommand) {
    Bytes flagged = Frame(NewReply(2, 0, 0, 0x94, {}, 0x89));
    EXPECT_EQ(Failure([&] { ExtractPackageFT31(flagged); }),
              "EDevState: Запрашиваемые данные не могут быть переданы при ответе от контроллера с адресом 2");
    Bytes plain = Frame(NewReply(2, 0, 0, 0x14, {}, 0x89));
    EXPECT_EQ(Failure([&] { ExtractPackageFT31(plain); }), "");
}

TEST(FT3Unwrap, CrcFailureNamesTheSource) {
    Bytes buffer = {0xA0, 0x26, 0x06, 0xD3, 0xFE, 0xFA, 0x00, 0x00, 0x01, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0xED};
    EXPECT_EQ(Failure([&] { ExtractPackageFT31(buffer); }),
              "EErrCRC: Ошибка CRC.\rНадо : EC24\rПолучили : ED24 при ответе от контроллера с адресом 250");
}

TEST(FT3Unwrap, LengthOctetBeyondTheFrame) {
    Bytes buffer = Frame(NewReply(1, 0, 0, 0x14, kData8));
    buffer[2] = 30;                // claims a second block that is not there
    CRC_FT3(buffer, 2, 16);        // with a block CRC that still fits
    EXPECT_EQ(Failure([&] { ExtractPackageFT31(buffer); }),
              "ENoReply: Выход за границы массива при ответе от контроллера с адресом 1");
}

TEST(FT3Unwrap, BufferShorterThanTheHeaderIsRefusedUnread) {
    const Bytes frame = Frame(NewReply(1, 0, 0, 0x14, kData8));
    for (size_t size = 0; size < 9; ++size) {
        // Exact-size copies, so that a read past the end is one past the allocation.
        Bytes a(frame.begin(), frame.begin() + static_cast<long>(size));
        Bytes b = a;
        // The source address where the buffer holds it: octet 5 new layout, 4 old.
        EXPECT_EQ(Failure([&] { ExtractPackageFT31(a); }),
                  "ENoReply: Выход за границы массива при ответе от контроллера с адресом " +
                      std::string(size > 5 ? "1" : "0"))
            << size;
        EXPECT_EQ(Failure([&] { ExtractPackageFT3(b); }),
                  "ENoReply: Выход за границы массива при ответе от контроллера с адресом " +
                      std::string(size > 4 ? "250" : "0"))
            << size;
    }
}

TEST(FT3Unwrap, BufferBeyondSixteenBitPositionsIsRefused) {
    Bytes buffer = Frame(NewReply(1, 0, 0, 0x14, kData8));
    buffer.resize(70000, 0x55);
    for (bool oldLayout : {false, true}) {
        Bytes copy = buffer;
        EXPECT_EQ(Failure([&] { oldLayout ? ExtractPackageFT3(copy) : ExtractPackageFT31(copy); }),
                  std::string("ENoReply: Выход за границы массива при ответе от контроллера с адресом ") +
                      (oldLayout ? "250" : "1"));
    }
}

// ------------------------------------------------------------ over the line

class Exchange : public testutil::PortOnPeer<ScriptedController> {
protected:
    // The data request of the sensor poll: command 20 to address 1, channel 5.
    static Bytes DataRequest() { return Request({0x53, 0x01, kSystemAddress, 0x00, 0x00, 0x14, 0x05}); }

    // Answers every request with this reply frame.
    void ReplyWith(const Bytes& frame) {
        peer.SetScript([frame](const Bytes&) { return frame; });
    }
};

TEST_F(Exchange, DataRequestBringsBackTheReplyUserData) {
    const Bytes reply = NewReply(1, 0, 0x02, 0x14, kData8);
    ReplyWith(Frame(reply));
    Bytes buffer = DataRequest();
    ExchangeFT3Wait(port, buffer, 1000);
    EXPECT_EQ(buffer, reply);
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0], DataRequest());

    buffer = DataRequest();
    ExchangeFT3(port, buffer);
    EXPECT_EQ(buffer, reply);
}

TEST_F(Exchange, WaitZeroStillSearchesOnce) {
    Bytes silent = DataRequest();
    const auto t0 = SteadyClock::now();
    EXPECT_EQ(Failure([&] { ExchangeFT3Wait(port, silent, 0); }),
              "ENoReply: Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r");
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 150);   // one read of one octet: 50 + 100 ms
    EXPECT_LT(ms, 1000);  // and not several

    const Bytes reply = NewReply(1, 0, 0, 0x14, kData8);
    ReplyWith(Frame(reply));
    Bytes buffer = DataRequest();
    ExchangeFT3Wait(port, buffer, 0);
    EXPECT_EQ(buffer, reply);
}

TEST_F(Exchange, NoiseWithoutStartOctets) {
    // A0 A0 26 repeated: never a start.
    Bytes noise;
    while (noise.size() < 256) noise.insert(noise.end(), {0xA0, 0xA0, 0x26, 0x55});
    ReplyWith(noise);
    Bytes buffer = DataRequest();
    EXPECT_EQ(Failure([&] { ExchangeFT3(port, buffer); }),
              "ENoReply: Нет лидера в ответе от контроллера с адресом 1");

    // Within the wait the search starts afresh behind the noise.
    const Bytes reply = NewReply(1, 0, 0, 0x14, kData8);
    Bytes noisyReply = noise;
    const Bytes frame = Frame(reply);
    noisyReply.insert(noisyReply.end(), frame.begin(), frame.end());
    ReplyWith(noisyReply);
    buffer = DataRequest();
    ExchangeFT3Wait(port, buffer, 1000);
    EXPECT_EQ(buffer, reply);
}

TEST_F(Exchange, EchoExpectedOnASilentLine) {
    port.SetEcho(true);
    Bytes buffer = DataRequest();
    EXPECT_EQ(Failure([&] { ExchangeFT3Wait(port, buffer, 1000); }),
              "ENoReply: Ошибка при приёме эха для контроллера с адресом 1\r");
}

// A line that echoes while the port's Echo is off hands the request back
// first. That frame is not the reply (it made a write to an absent controller
// look confirmed and a clock read give 0): the search goes on behind it, and
// when only the echo came the failure says so.
TEST_F(Exchange, EchoOfTheRequestIsNotTakenForTheReply) {
    peer.SetEcho(true);
    const Bytes reply = NewReply(1, 0, 0, 0x14, kData8);
    ReplyWith(Frame(reply));
    for (bool single : {false, true}) {
        Bytes buffer = DataRequest();
        single ? ExchangeFT3(port, buffer) : ExchangeFT3Wait(port, buffer, 1000);
        EXPECT_EQ(buffer, reply) << single;
    }

    ReplyWith({});
    const std::string echoOnly =
        "ENoReply: Вернулось только эхо запроса (на линии с эхом включите «Эхо»), нет ответа от контроллера с адресом 1";
    Bytes buffer = DataRequest();
    EXPECT_EQ(Failure([&] { ExchangeFT3Wait(port, buffer, 300); }), echoOnly + " для контроллера с адресом 1\r");
    buffer = DataRequest();
    EXPECT_EQ(Failure([&] { ExchangeFT3(port, buffer); }), echoOnly);
}

// A0 26 and a large length octet on a noisy line: the rest of that frame is
// waited for as long as it takes on the wire (287 octets at 19200 baud,
// 165 ms) plus the reply time-out (150 ms), not 287 times the inter-octet
// time-out (14.5 s). Then the search goes on behind the false start and finds
// the reply, whether it came right behind it or after that time.
TEST_F(Exchange, FalseStartIsGivenUpAfterItsTimeOnTheWire) {
    const Bytes falseStart = {0xA0, 0x26, 0xFF};
    const Bytes reply = NewReply(1, 0, 0, 0x14, kData8);
    for (int pauseMs : {0, 500}) {
        peer.SetScript([this, falseStart, frame = Frame(reply), pauseMs](const Bytes&) {
            peer.Inject(falseStart);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            return frame;
        });
        Bytes buffer = DataRequest();
        EXPECT_EQ(Failure([&] { ExchangeFT3Wait(port, buffer, 2000); }), "") << pauseMs;
        EXPECT_EQ(buffer, reply) << pauseMs;
    }

    // Nothing behind it: the short read's own message stands, in bounded time.
    ReplyWith(falseStart);
    for (uint16_t wait : {0, 1000}) {
        Bytes buffer = DataRequest();
        const auto t0 = SteadyClock::now();
        EXPECT_EQ(Failure([&] { ExchangeFT3Wait(port, buffer, wait); }),
                  "EPortException: Принято 0 байт ожидалось 287 байт")
            << wait;
        const auto ms = MsSince(t0);
        EXPECT_GE(ms, std::max(315, int{wait})) << wait;
        EXPECT_LT(ms, wait + 3000) << wait;
    }
}

TEST_F(Exchange, SendFailureIsWrappedInBothForms) {
    port.SetEnable(false);
    for (bool single : {false, true}) {
        Bytes buffer = DataRequest();
        const std::string failure =
            Failure([&] { single ? ExchangeFT3(port, buffer) : ExchangeFT3Wait(port, buffer, 1000); });
        EXPECT_EQ(failure.rfind("ENoReply: ", 0), 0u) << failure;
        const std::string tail = " для контроллера с адресом 1\r";
        ASSERT_GT(failure.size(), tail.size());
        EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail);
    }
}

TEST_F(Exchange, TheLineIsHeldForTheWholeExchange) {
    // The controller tries the process-wide lock while the exchange is under
    // way. The script owns what it uses: it stays installed after the test's
    // own variables are gone.
    const auto shared = std::make_shared<std::atomic<int>>(-1);
    std::atomic<int>& takenDuringExchange = *shared;
    peer.SetScript([shared, frame = Frame(NewReply(1, 0, 0, 0x14, kData8))](const Bytes&) {
        const bool taken = GlobalFT3Lock().try_lock();
        if (taken) GlobalFT3Lock().unlock();
        *shared = taken;
        return frame;
    });
    takenDuringExchange = -1;
    Bytes buffer = DataRequest();
    ExchangeFT3Wait(port, buffer, 1000);
    EXPECT_EQ(takenDuringExchange.load(), 0);

    takenDuringExchange = -1;
    buffer = DataRequest();
    ExchangeFT3(port, buffer);
    EXPECT_EQ(takenDuringExchange.load(), 0);

    takenDuringExchange = -1;
    buffer = DataRequest();
    EXPECT_EQ(ExchangeFT3Ex(port, buffer, 1000, nullptr), -1);
    EXPECT_EQ(takenDuringExchange.load(), 0);

    {
        // Re-entrant: a caller already holding the lock can exchange.
        std::lock_guard<TTestCriticalSection> held(GlobalFT3Lock());
        buffer = DataRequest();
        ExchangeFT3Wait(port, buffer, 1000);
    }
    // And it is free again afterwards.
    std::thread([] {
        EXPECT_TRUE(GlobalFT3Lock().try_lock());
        GlobalFT3Lock().unlock();
    }).join();
}

TEST_F(Exchange, ExTimesTheReplyWithTheCallersClock) {
    const Bytes reply = NewReply(1, 0, 0, 0x14, kData8);
    ReplyWith(Frame(reply));
    Bytes buffer = DataRequest();
    EXPECT_EQ(ExchangeFT3Ex(port, buffer, 1000, nullptr), -1);
    EXPECT_EQ(buffer, reply);

    int64_t ticks[] = {1000, 1042};
    int calls = 0;
    buffer = DataRequest();
    EXPECT_EQ(ExchangeFT3Ex(port, buffer, 1000, [&] { return ticks[calls++ % 2]; }), 42);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(buffer, reply);

    calls = 0;
    buffer = DataRequest();
    EXPECT_EQ(ExchangeFT3Ex(port, buffer, 1000, [&]() -> int64_t {
        ++calls;
        return -5;
    }), -1);
    EXPECT_EQ(calls, 1);  // a negative first reading is not followed up

    // A real clock: the reply comes after the send ends.
    buffer = DataRequest();
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
    };
    EXPECT_GE(ExchangeFT3Ex(port, buffer, 1000, micros), 0);
}

TEST_F(Exchange, SearchWindowIsTheLimitPlusOne) {
    // FindMessageFT3 driven directly, on octets already on the line.
    const struct {
        size_t noise;
        Bytes tail;
        std::string failure;
        uint8_t length;
    } cases[] = {
        {253, {0xA0, 0x26, 0x07}, "", 0x07},
        {254, {0xA0, 0x26, 0x07}, "ENoReply: Нет лидера в ответе от контроллера с адресом 9", 0},
        // The second A0 starts nothing; the next A0 26 does.
        {0, {0xA0, 0xA0, 0x26, 0x05, 0xA0, 0x26, 0x07}, "", 0x07},
        {0, {}, "ENoReply: Нет ответа от контроллера с адресом 9", 0},
    };
    for (const auto& c : cases) {
        Bytes octets(c.noise, 0x55);
        octets.insert(octets.end(), c.tail.begin(), c.tail.end());
        peer.Inject(octets);
        Bytes buffer = {1, 2, 3, 4, 5};
        EXPECT_EQ(Failure([&] { FindMessageFT3(port, 9, buffer, 255); }), c.failure) << c.noise;
        if (c.failure.empty()) {
            EXPECT_EQ(buffer, (Bytes{0xA0, 0x26, c.length})) << c.noise;
        }
        port.SetEnable(false);  // a fresh line for the next case
        port.SetEnable(true);
    }
}

}  // namespace
