// TCommPort against a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <fstream>
#include <thread>

#include "porttest.h"
#include "ptypeer.h"
#include "serial/commport.h"
#include "testutil.h"

using namespace silotherm;
using testutil::MessageOf;
using testutil::MsSince;
using testutil::PtyPeer;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

using PtyPort = testutil::PortOnPeer<PtyPeer>;

}  // namespace

TEST_F(PtyPort, OpensReadyAndClosesInactive) {
    EXPECT_EQ(port.Status(), "готов");
    EXPECT_GE(port.Handle(), 0);
    port.SetEnable(false);
    EXPECT_FALSE(port.Enable());
    EXPECT_EQ(port.Status(), "неактивен");
    EXPECT_EQ(port.Handle(), -1);
}

TEST_F(PtyPort, SendPutsTheOctetsOnTheLineAndReceiveReadsTheReply) {
    const Bytes request{0x05, 0x64, 0x01, 0xDB, 0x00, 0x16};
    port.Send(request.data(), static_cast<uint16_t>(request.size()));
    EXPECT_EQ(peer.Read(request.size()), request);

    const Bytes reply{0x10, 0x20, 0x30, 0x40, 0x50};
    peer.Write(reply);
    Bytes got(reply.size());
    EXPECT_EQ(port.Receive(got.data(), static_cast<uint16_t>(got.size())), 5);
    EXPECT_EQ(got, reply);
}

// With the main window's time-outs a 1-octet read on a silent line ends by
// its total time-out, 1 * 50 + 100 ms.
TEST_F(PtyPort, SilentLineEndsAOneOctetReadAfterItsTotalTimeOut) {
    uint8_t b = 0;
    const auto t0 = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.Receive(&b, 1); }), "Принято 0 байт ожидалось 1 байт");
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 1500);
}

// A read that gets some octets ends when the line stays quiet for the
// interval, long before its total time-out, and says how many came.
TEST_F(PtyPort, QuietLineAfterSomeOctetsEndsTheReadByTheInterval) {
    port.SetTimeOut({50, 1000, 1000, 10, 5});  // total for 5 octets: 6 s
    peer.Write({0x11, 0x22});
    Bytes got(5);
    const auto t0 = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.Receive(got.data(), 5); }), "Принято 2 байта ожидалось 5 байт");
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 50);
    EXPECT_LT(ms, 3000);
}

// Without an interval the outer wait (n * interval * multiplier + constant)
// is shorter than the read's own total, and gives up first.
TEST_F(PtyPort, OuterWaitShorterThanTheReadGivesReceiveTimeOut) {
    port.SetTimeOut({0, 100, 100, 10, 5});
    uint8_t b[2];
    const auto t0 = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.Receive(b, 2); }), "Тайм-аут при приёме");
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 2000);
}

TEST_F(PtyPort, OctetsArrivingInPiecesMakeOneRead) {
    Bytes got(4);
    std::jthread peerSide([&] {
        peer.Write({1, 2});
        peer.Write({3, 4});
    });
    EXPECT_EQ(port.Receive(got.data(), 4), 4);
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4}));
}

TEST_F(PtyPort, RsvClearDiscardsStaleInputBeforeSending) {
    peer.Write({0xEE, 0xEE});
    pollfd p{port.Handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);  // the stale octets have reached the port
    const uint8_t request = 0x01;
    port.Send(&request, 1);
    EXPECT_EQ(peer.Read(1), Bytes{0x01});
    uint8_t b;
    EXPECT_EQ(MessageOf([&] { port.Receive(&b, 1); }), "Принято 0 байт ожидалось 1 байт");
}

TEST_F(PtyPort, EchoIsReadBackBeforeSendReturns) {
    port.SetEcho(true);
    const Bytes frame{0x05, 0x06, 0x07};
    std::jthread echoer([&] { peer.Write(peer.Read(frame.size())); });
    port.Send(frame.data(), 3);
    echoer.join();
    // The echo was consumed by Send: the next reply starts clean.
    peer.Write({0x42});
    uint8_t b = 0;
    port.Receive(&b, 1);
    EXPECT_EQ(b, 0x42);
}

// No echo: the read-back fails after its time-outs. The write before it
// completed, so however many of these come, the port is never reopened.
TEST_F(PtyPort, MissingEchoFailsTheSendButNeverReopensThePort) {
    port.SetEcho(true);
    const uint8_t b = 0x33;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = Clock::now();
        EXPECT_EQ(MessageOf([&] { port.Send(&b, 1); }), "Ошибка при приёме эха");
        EXPECT_GE(MsSince(t0), 150);
    }
    EXPECT_EQ(port.ReinitCount(), 0);
    EXPECT_EQ(port.FailedSendCount(), 1);
    EXPECT_TRUE(port.Enable());
}

// A pseudo-terminal has no RTS line: an RS-485 send must fail, not pretend.
TEST_F(PtyPort, Rs485OnADeviceWithoutRtsFailsAndSaysWhy) {
    port.Setis485(true);
    const uint8_t b = 0x01;
    const std::string message = MessageOf([&] { port.Send(&b, 1); });
    EXPECT_NE(message, "<no exception>");
    EXPECT_NE(port.Status().find(message), std::string::npos) << port.Status();
    EXPECT_TRUE(peer.Drain().empty());
}

// Rates without a B<rate> constant (the classic 14400, 56000, ...) open too;
// one the line cannot have does not, and says why.
TEST_F(PtyPort, LineSpeedsWithoutAConstantAreAccepted) {
    for (uint32_t baud : {14400u, 56000u, 0u}) {
        port.SetEnable(false);
        TPortParametrs p = port.Param();
        p.BaudRate = baud;
        port.SetParam(p);
        port.SetEnable(true);
        EXPECT_EQ(port.Enable(), baud != 0) << baud << " " << port.Status();
    }
    EXPECT_EQ(port.Status(), "Недопустимый аргумент");
}

TEST_F(PtyPort, LineWhoseFarEndIsGoneFailsWithTheSystemText) {
    peer.CloseMaster();
    uint8_t b[4];
    const std::string message = MessageOf([&] { port.Receive(b, 4); });
    EXPECT_EQ(message, "Ошибка ввода-вывода");
    EXPECT_EQ(MessageOf([&] { port.Send(b, 4); }), "Ошибка ввода-вывода");
}

TEST_F(PtyPort, ChangingTheNumberOrDeviceClosesThePort) {
    port.SetNumber(3);
    EXPECT_FALSE(port.Enable());
    EXPECT_EQ(port.Status(), "неактивен");
}

// A second user of the same device is kept out, even a root one.
TEST_F(PtyPort, SecondOpenOfTheSameDeviceFails) {
    TCommPort second;
    second.SetDevicePath(peer.path());
    second.SetEnable(true);
    EXPECT_FALSE(second.Enable());
    EXPECT_EQ(second.Status(), "Устройство или ресурс занято");
    // Released on close.
    port.SetEnable(false);
    second.SetEnable(true);
    EXPECT_TRUE(second.Enable()) << second.Status();
}

TEST(CommPortOpen, FailedOpenLeavesEnableFalseWithTheReason) {
    testutil::TempDir dir;
    const std::string plainFile = dir.file("not-a-tty");
    std::ofstream(plainFile) << "x";
    // The reason in the operator's language.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("no-such-device"), "Нет такого файла или каталога"},
        {plainFile, "Устройство не является терминалом"},
    };
    for (const auto& c : cases) {
        TCommPort port;
        EXPECT_EQ(port.Status(), "отсутствует");
        port.SetDevicePath(c.path);
        EXPECT_NO_THROW(port.SetEnable(true));
        EXPECT_FALSE(port.Enable());
        EXPECT_EQ(port.Status(), c.reason) << c.path;
        EXPECT_EQ(port.Handle(), -1);
    }
}

TEST(CommPortOpen, ConfigureBeforeTheFirstOpenWarnsWithNumberAndStatus) {
    TCommPort port;
    port.SetNumber(3);
    std::vector<std::string> warnings;
    port.SetWarningBox([&](const std::string& text) { warnings.push_back(text); });
    EXPECT_FALSE(port.Configure());
    EXPECT_EQ(warnings, std::vector<std::string>{"Com3-отсутствует"});
}
