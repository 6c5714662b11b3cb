// TCommPort against a scripted device: write time-outs and recovery, RS-485
// direction switching, line errors.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <functional>

#include "fakedevice.h"
#include "porttest.h"
#include "serial/commport.h"

using namespace silotherm;
using serialtest::FakeDevice;
using serialtest::FakeLine;
using testutil::MessageOf;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

class FakePort : public ::testing::Test {
protected:
    void SetUp() override {
        port.ApplyMainWindowDefaults();
        port.SetNumber(7);
        port.SetEnable(true);
        ASSERT_TRUE(port.Enable());
    }

    void Send(const Bytes& b) { port.Send(b.data(), static_cast<uint16_t>(b.size())); }
    std::string SendMessage(const Bytes& b) {
        return MessageOf([&] { Send(b); });
    }

    testutil::ScopedSendLockDir lockDir;
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    TCommPort port{std::make_unique<FakeDevice>(line)};
};

}  // namespace

TEST_F(FakePort, WriteTimeOutsCountUpToReopeningAndACompletedWriteEndsTheRun) {
    port.SetTimeOut({50, 50, 100, 1, 20});  // a 3-octet write may take 23 ms
    const Bytes frame{1, 2, 3};
    line->stuck = true;

    const auto t0 = Clock::now();
    EXPECT_EQ(SendMessage(frame), "Тайм-аут при передаче");
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(23));
    EXPECT_EQ(SendMessage(frame), "Тайм-аут при передаче");
    EXPECT_EQ(line->opens, 1);
    // The third in a row, and every further one, closes and reopens.
    EXPECT_EQ(SendMessage(frame), "Три тайм-аута передачи подряд. Переинициализация порта.");
    EXPECT_EQ(line->opens, 2);
    EXPECT_EQ(SendMessage(frame), "Три тайм-аута передачи подряд. Переинициализация порта.");
    EXPECT_EQ(line->opens, 3);
    EXPECT_TRUE(port.Enable());
    // The unsent rest of a timed-out write is discarded, not sent later.
    const auto calls = line->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "purge-out"), 4);

    line->stuck = false;
    Send(frame);
    EXPECT_EQ(port.WriteTimeoutCount(), 0);
    EXPECT_EQ(port.FailedSendCount(), 0);
    line->stuck = true;
    EXPECT_EQ(SendMessage(frame), "Тайм-аут при передаче");
}

// Failures before the write completes run up; the sixth re-opens the port
// before it reaches the caller. A completed write ends the run.
TEST_F(FakePort, MoreThanFiveFailedSendsReopenThePort) {
    const Bytes frame{1, 2, 3};
    line->clearErrorsError = EIO;
    const std::string io = "Ошибка ввода-вывода";
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(SendMessage(frame), io) << i;
    EXPECT_EQ(line->opens, 1);
    EXPECT_EQ(SendMessage(frame), io);
    EXPECT_EQ(line->opens, 2);
    EXPECT_EQ(SendMessage(frame), io);  // and every further one
    EXPECT_EQ(line->opens, 3);

    line->clearErrorsError = 0;
    Send(frame);
    EXPECT_EQ(port.FailedSendCount(), 0);
    line->clearErrorsError = EIO;
    for (int i = 1; i <= 5; ++i) SendMessage(frame);
    EXPECT_EQ(line->opens, 3);
}

// A port its owner closed is not opened behind the owner's back.
TEST_F(FakePort, FailedSendsDoNotReopenAPortClosedByItsOwner) {
    port.SetEnable(false);
    const Bytes frame{1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SendMessage(frame), "Неверный дескриптор файла");
    EXPECT_FALSE(port.Enable());
    EXPECT_EQ(line->opens, 1);
}

TEST_F(FakePort, TransmitterThatNeverEmptiesFailsAndDiscardsTheOutput) {
    port.SetTimeOut({50, 50, 100, 1, 20});
    line->txNeverEmpties = true;
    const auto t0 = Clock::now();
    EXPECT_EQ(SendMessage({1, 2}), "1. Тайм-аут при ожидании конца передачи");
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(22));
    EXPECT_EQ(line->Calls().back(), "purge-out");
    // The write itself completed, so this is not a write time-out.
    EXPECT_EQ(port.WriteTimeoutCount(), 0);
}

// RTS goes up before the first octet and down only after the transmitter
// reported empty; where only the queue is visible, octet by octet with a
// character time after each.
TEST_F(FakePort, Rs485RaisesRtsAroundTheOctetsAndDropsItAfterTheyLeft) {
    struct Case {
        bool seesShiftRegister;
        std::vector<std::string> calls;
    } cases[] = {
        {true, {"rts on", "write 3", "drained", "rts off"}},
        {false, {"rts on", "write 1", "drained", "write 1", "drained", "write 1", "drained", "rts off"}},
    };
    port.Setis485(true);
    for (const Case& c : cases) {
        line->log.clear();
        line->sent.clear();
        line->seesShiftRegister = c.seesShiftRegister;
        Send({0xA1, 0xA2, 0xA3});
        EXPECT_EQ(line->Calls(), c.calls) << c.seesShiftRegister;
        EXPECT_EQ(line->sent, (Bytes{0xA1, 0xA2, 0xA3}));
        if (!c.seesShiftRegister) {
            // One character at 19200 baud is 11 / 19200 s.
            const auto& log = line->log;
            const auto gap = log[log.size() - 1].at - log[log.size() - 2].at;
            EXPECT_GE(gap, std::chrono::microseconds(11 * 1000000 / 19200));
        }
    }
}

TEST_F(FakePort, Rs485DropsRtsAlsoWhenTheWriteFails) {
    port.SetTimeOut({50, 50, 100, 1, 10});
    port.Setis485(true);
    line->stuck = true;
    EXPECT_EQ(SendMessage({1, 2}), "Тайм-аут при передаче");
    const auto calls = line->Calls();
    EXPECT_EQ(calls.at(2), "rts on");
    EXPECT_EQ(calls.back(), "rts off");
}

TEST_F(FakePort, Rs485UsesTheDriversOwnSwitchingWhereOffered) {
    line->kernelRs485Error = 0;
    port.Setis485(true);
    Send({5, 6});
    Send({7});
    EXPECT_EQ(line->Calls(), (std::vector<std::string>{"open", "purge all", "rs485 on", "write 2", "drained", "write 1", "drained"}));
    port.Setis485(false);
    Send({8});
    EXPECT_EQ(line->Calls().at(7), "rs485 off");
}

TEST_F(FakePort, RefusedRtsFailsTheSendWithTheSystemTextAndSaysSoInStatus) {
    line->rtsError = EPERM;
    port.Setis485(true);
    EXPECT_EQ(SendMessage({1}), "Операция не разрешена");
    EXPECT_EQ(port.Status(), "RTS: Операция не разрешена");
    EXPECT_TRUE(line->sent.empty());
}

// The receive thread reports pending octets and line errors, with the error
// kinds named in a fixed order.
TEST(FakePortReceiveThread, ReportsPendingOctetsAndLineErrors) {
    auto line = std::make_shared<FakeLine>();
    TCommPort port(std::make_unique<FakeDevice>(line));
    std::mutex m;
    std::condition_variable cv;
    size_t count = 0;
    uint32_t errors = 0;
    std::string statusWithErrors;
    port.SetSynchronizeRsv(false);
    port.SetOnReceive([&](TCommPort& sender, size_t n, uint32_t e) {
        EXPECT_EQ(&sender, &port);
        Bytes buf(n);
        if (n) sender.Receive(buf.data(), static_cast<uint16_t>(n));
        std::lock_guard<std::mutex> lock(m);
        count += n;
        errors |= e;
        if (e) statusWithErrors = sender.Status();
        cv.notify_all();
    });
    port.SetEnable(true);
    {
        std::lock_guard<std::mutex> lock(line->m);
        line->pendingErrors = lineerror::kParity | lineerror::kBreak;
    }
    line->Deliver({1, 2, 3});
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return count == 3 && errors != 0; }));
    }
    port.SetEnable(false);
    EXPECT_EQ(errors, lineerror::kParity | lineerror::kBreak);
    // Without the first kind (queue overflow) the text begins with a blank.
    EXPECT_EQ(statusWithErrors, " Receive Parity Error Break Detected");
}

TEST_F(FakePort, ConfigureAppliesConfirmedParametersOnly) {
    std::vector<std::string> warnings;
    port.SetWarningBox([&](const std::string& text) { warnings.push_back(text); });
    bool confirm = false;
    port.SetConfigureDialog([&](const std::string&, TPortParametrs& p) {
        p.BaudRate = 9600;
        return confirm;
    });
    EXPECT_FALSE(port.Configure());
    EXPECT_EQ(port.Param().BaudRate, 19200u);
    confirm = true;
    EXPECT_TRUE(port.Configure());
    EXPECT_EQ(port.Param().BaudRate, 9600u);

    port.SetEnable(false);
    EXPECT_FALSE(port.Configure());
    EXPECT_EQ(warnings, (std::vector<std::string>{"Параметры порта не изменены !", "Com7-неактивен"}));
}

TEST_F(FakePort, ConfigureOnADeviceThatNoLongerAnswersNamesThePort) {
    line->probeError = EIO;
    EXPECT_EQ(MessageOf([&] { port.Configure(); }), "Ошибка ввода-вывода Для порта №7");
}
