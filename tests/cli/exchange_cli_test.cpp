// silotherm-cli unwrap and send. `send` talks to a controller played by the
// test on the master side of a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ptypeer.h"
#ifdef SILOTHERM_FT3SIM
#include "sim_harness.h"
#endif

using clitest::RunCli;
using Clock = std::chrono::steady_clock;

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A reply frame of at most 15 user octets, built with the program's own
// `crc`, so that the control octet stays as given (bit 7 clear: old layout).
std::string ReplyFrameHex(const std::string& userHex) {
    std::string digits;
    for (char c : userHex)
        if (c != ' ') digits += c;
    const size_t count = digits.size() / 2;
    char length[8];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(count & 0xFF));
    std::string block = length + digits;
    block.resize(32, '0');  // block 0 is padded to 16 octets
    auto r = RunCli({"crc", block});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string crc = FirstLine(r.out);
    return "A026" + block + crc;
}

TEST(CliUnwrap, PrintsTheUserDataInTheNewLayout) {
    const struct {
        std::string reply, out;
    } cases[] = {
        {"88 FA 01 00 02 14 11 22 33 44 55 66 77 88", "88 FA 01 00 02 14 11 22 33 44 55 66 77 88"},
        // Old layout: source before destination, command before code and state.
        {"08 01 FA 14 00 04 AA BB", "08 FA 01 00 04 14 AA BB"},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"unwrap", ReplyFrameHex(c.reply)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out + "\n");
    }
}

TEST(CliUnwrap, FailuresPrintTheMessageAndExitWithOne) {
    const struct {
        std::string frame, err;
    } cases[] = {
        {ReplyFrameHex("88 FA 01 00 80 94"),
         "Авария батареи питания ОЗУ\n\nпри ответе от контроллера с адресом 1\n"},
        {ReplyFrameHex("88 FA 03 05 00 94"),
         "Ошибка процессора С165 класса B. \nпри ответе от контроллера с адресом 3\n"},
        {"A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 ED",
         "Ошибка CRC.\nНадо : EC24\nПолучили : ED24 при ответе от контроллера с адресом 250\n"},
        {"A0 26 06 88 FA", "Выход за границы массива при ответе от контроллера с адресом 0\n"},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"unwrap", c.frame});
        EXPECT_EQ(r.exitCode, 1) << c.frame;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// A controller on a pseudo-terminal: answers each 20-octet request frame
// with `reply` (nothing when empty).
class LinePeer {
public:
    explicit LinePeer(std::vector<uint8_t> reply) : reply_(std::move(reply)) {
        peer_.Listen([this](const uint8_t* data, size_t size) { Take(data, size); });
    }
    ~LinePeer() { peer_.StopListening(); }
    const std::string& path() const { return peer_.path(); }
    std::vector<uint8_t> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void Take(const uint8_t* data, size_t size) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.insert(received_.end(), data, data + size);
        }
        sinceReply_ += size;
        if (sinceReply_ >= 20) {
            sinceReply_ -= 20;
            if (!reply_.empty()) peer_.Write(reply_);
        }
    }

    std::vector<uint8_t> reply_;
    size_t sinceReply_ = 0;
    std::mutex mutex_;
    std::vector<uint8_t> received_;
    testutil::PtyPeer peer_;
};

std::vector<uint8_t> Octets(const std::string& hex) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(CliSend, OneExchangePrintsTheReplyUserData) {
    LinePeer peer(Octets(ReplyFrameHex("88 FA 01 00 02 14 11 22 33 44 55 66 77 88")));
    auto r = RunCli({"send", "--device", peer.path(), "53 01 FA 00 00 14 05"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "88 FA 01 00 02 14 11 22 33 44 55 66 77 88\n");
    // The request went out framed, with bit 7 of the control octet set.
    auto framed = RunCli({"frame", "53 01 FA 00 00 14 05"});
    EXPECT_EQ(peer.received(), Octets(FirstLine(framed.out)));
}

TEST(CliSend, SilentLineFailsAfterTheWait) {
    LinePeer peer({});
    const auto t0 = Clock::now();
    auto r = RunCli({"send", "--device", peer.path(), "--wait", "400", "53 01 FA 00 00 14 05"});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\n");
    EXPECT_EQ(r.out, "");
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 3000);
}

TEST(CliSend, EchoExpectedOnALineWithoutEcho) {
    LinePeer peer({});
    auto r = RunCli({"send", "--device", peer.path(), "--echo", "--wait", "0", "53 01 FA 00 00 14 05"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Ошибка при приёме эха для контроллера с адресом 1\n");
}

TEST(CliSend, DeviceThatCannotBeOpened) {
    auto r = RunCli({"send", "--device", "/nonexistent/tty", "53 01 FA 00 00 14 05"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("/nonexistent/tty: ", 0), 0u) << r.err;
}

#ifdef SILOTHERM_FT3SIM
TEST(CliSend, AgainstTheSimulator) {
    silotherm::Ft3SimProcess sim;  // its default plant, until the test ends
    const struct {
        std::string request, reply;
    } cases[] = {
        // The commutator's switch-on of unit 0.
        {"53 00 FA 00 00 50 00 01 00", "80 FA 00 00 00 D0 00 01 00 00"},
        // The identifier request to 254 is answered from the controller's own address.
        {"53 FE FA 00 00 01", "88 FA 07 00 00 81 00 00 4C 50 05 1E 0A 0F 03 18"},
    };
    for (const auto& c : cases) {
        auto r = RunCli({"send", "--device", sim.LinkPath(), c.request});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.reply + "\n");
    }
}
#endif

TEST(CliExchange, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"unwrap"},
        {"unwrap", "A0 2"},
        {"send", "53 01"},                                   // no device
        {"send", "--device", "/dev/null"},                   // no octets
        {"send", "--device", "/dev/null", "--wait", "65536", "53"},
        {"send", "--device", "/dev/null", "--wait", "-1", "53"},
        {"send", "--device", "/dev/null", "--baud", "0", "53"},
        {"send", "--device", "/dev/null", "--parity", "53"},
        {"send", "--device", "/dev/null", std::string(512, '0')},  // 256 octets
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back().substr(0, 8);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
