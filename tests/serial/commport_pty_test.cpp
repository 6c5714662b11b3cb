// TCommPort against a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ptypeer.h"
#include "serial/commport.h"
#include "serial/sendlock.h"
#include "testutil.h"

using namespace silotherm;
using serialtest::PtyPeer;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

long long MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EPortException& e) {
        return e.what();
    }
    return "<no exception>";
}

class PtyPort : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        SetSendLockDir(lockDir.path());
        port.ApplyMainWindowDefaults();
        port.SetDevicePath(peer.path());
        port.SetEnable(true);
        ASSERT_TRUE(port.Enable()) << port.Status();
    }
    void TearDown() override { SetSendLockDir(""); }

    testutil::TempDir lockDir;
    PtyPeer peer;
    TCommPort port;
};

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
