/*
 * Tests the small shared helpers: the hex dump, temperature formatting, counting and cutting UTF-8
 * by characters, code page 1251 conversion, the process-wide message line queue, log files with
 * their stamps, rotation and locking, the alarm log, and the mapping of port numbers to device
 * paths. Log tests point the log folder at a temporary directory for each test and clear it
 * afterwards. Message line tests always leave no receiver registered.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/comports.h"
#include "common/cp1251.h"
#include "common/errors.h"
#include "common/formattemp.h"
#include "common/hexdump.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "common/utf8.h"
#include "testutil.h"

using namespace silotherm;

TEST(HexDump, BlankBeforeEveryPair) {
    // Each byte becomes a blank and two uppercase hex digits, so an empty input gives an empty
    // string.
    EXPECT_EQ(HexDump({0x0A, 0xFF}), " 0A FF");
    EXPECT_EQ(HexDump({0xDB, 0x01, 0xFA}), " DB 01 FA");
    EXPECT_EQ(HexDump(std::vector<uint8_t>{}), "");
}

TEST(FormatTemp, DecimalsAndHalfDegrees) {
    struct Case {
        int n;
        double v;
        const char* expected;
    };
    // n of 1 and 2 are decimal places, and 0 rounds to whole degrees (7.6 gives 8). n of 4 gives
    // half degrees with one decimal: 12.4 gives 12,5 and 12.7 gives 13,0. Each result is padded to
    // width 5, with a comma unless machine notation is asked for.
    const Case cases[] = {
        {1, 12.345, " 12,3"}, {2, -5.5, "-5,50"}, {0, 7.6, "    8"},
        {4, 12.3, " 12,0"},   {4, 12.4, " 12,5"}, {4, 12.7, " 13,0"},
        {4, -2.7, " -2,0"},   {4, 12.0, " 12,0"}, {5, 0.5, "  0,5"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTemp(c.n, c.v), c.expected) << c.n << " " << c.v;
    EXPECT_EQ(FormatTemp(1, 12.345, MachineNotation()), " 12.3");
}

TEST(Utf8, CountsCharactersNotBytes) {
    std::string cyr;
    // "Ж" takes two bytes in UTF-8: 300 characters are 600 bytes, and cutting to 250 characters
    // keeps 500 bytes without splitting a character.
    for (int i = 0; i < 300; ++i) cyr += "Ж";
    EXPECT_EQ(Utf8Length(cyr), 300u);
    std::string cut = Utf8Truncate(cyr, 250);
    EXPECT_EQ(Utf8Length(cut), 250u);
    EXPECT_EQ(cut.size(), 500u);
    EXPECT_EQ(Utf8Truncate("abc", 250), "abc");
}

TEST(Cp1251, RoundTripAndReplacement) {
    const std::string text = "Конфигурация ТД в ТУР";
    std::string cp = Utf8ToCp1251(text);
    // Code page 1251 uses one byte a character, so the converted size equals the UTF-8 character
    // count.
    EXPECT_EQ(cp.size(), Utf8Length(text));
    EXPECT_EQ(Cp1251ToUtf8(cp), text);
    EXPECT_EQ(Utf8ToCp1251("a\xE2\x82\xAC" "b"), "a\x88" "b");  // euro sign exists in 1251
    EXPECT_EQ(Utf8ToCp1251("a\xF0\x9F\x98\x80" "b"), "a?b");      // an emoji does not
}

// The receiver is process-wide: every test leaves none registered.
class MsgLineTest : public ::testing::Test {
protected:
    void TearDown() override { SetMsgLineReceiver(nullptr); }
};

TEST_F(MsgLineTest, LinesWaitInOrderUntilAReceiverComes) {
    SetMsgLineReceiver(nullptr);
    std::vector<MsgLine> got;
    // Lines left pending by earlier tests are delivered as soon as a receiver is registered, then
    // thrown away, so the queue starts empty.
    SetMsgLineReceiver([&](const MsgLine& l) { got.push_back(l); });  // drain leftovers
    got.clear();
    SetMsgLineReceiver(nullptr);
    PostMsgLine("first", msgcolour::kBlue);
    std::string longText(300, 'x');
    // A 300-character line arrives cut to 250, and its colour arrives as 255.
    PostMsgLine(longText, msgcolour::kRed);
    EXPECT_GE(PendingMsgLineCount(), 2u);
    // Registering a receiver delivers the waiting lines within this call and in posting order.
    SetMsgLineReceiver([&](const MsgLine& l) { got.push_back(l); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "first");
    EXPECT_EQ(got[0].colour, msgcolour::kBlue);
    EXPECT_EQ(got[1].text, std::string(250, 'x'));
    EXPECT_EQ(got[1].colour, 255u);
    // While a receiver is registered, a post is delivered at once and nothing waits.
    PostMsgLine("live", 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(PendingMsgLineCount(), 0u);
}

TEST_F(MsgLineTest, ManyThreadsKeepEachThreadsOrderAndAReceiverMayPost) {
    std::mutex m;
    std::vector<std::string> got;
    SetMsgLineReceiver([&](const MsgLine& l) {
        if (l.text == "echo") PostMsgLine("echoed", 0);  // must not deadlock
        std::lock_guard lock(m);
        got.push_back(l.text);
    });
    constexpr int kThreads = 4, kLines = 500;
    {
        // jthreads join at the end of the block, so all 2000 lines are posted before "echo".
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    PostMsgLine(std::to_string(t) + ":" + std::to_string(i), 0);
            });
    }
    PostMsgLine("echo", 0);
    std::lock_guard lock(m);
    // 4 × 500 thread lines, plus "echo" and the "echoed" it posts, make 2002.
    ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kLines + 2));
    std::vector<int> next(kThreads, 0);
    // Threads may interleave, but each thread's numbers must come 0, 1, 2 … in order; next[t]
    // holds the number expected from thread t. A single digit names a thread, because there are
    // fewer than ten.
    for (size_t k = 0; k < kThreads * kLines; ++k) {
        int t = got[k][0] - '0';
        EXPECT_EQ(got[k], std::to_string(t) + ":" + std::to_string(next[t]++));
    }
    EXPECT_EQ(got.back(), "echoed");
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogDir(dir.path()); }
    void TearDown() override { SetLogDir(""); }
    testutil::TempDir dir;
};

TEST_F(LogTest, StampedLinesWithCrLf) {
    WriteLog("debug", "строка");
    WriteLog("debug", "two");
    std::string text = testutil::ReadFile(dir.file("debug.log"));
    // "dd.mm.yyyy hh:nn:ss.zzz : " is 26 characters.
    auto first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    // The stamp takes 23 characters, so " : " starts at offset 23. The dots and colon at offsets 2
    // and 13 follow "dd." and "dd.mm.yyyy hh:".
    EXPECT_EQ(text.substr(23, 3 + std::string("строка").size()), " : строка");
    EXPECT_EQ(text[2], '.');
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(text.substr(text.size() - 8), " : two\r\n");
}

TEST_F(LogTest, RotatesAboveTheLimitReplacingThePredecessor) {
    {
        std::ofstream old(dir.file("speed0.log"));
        old << "very old";
        std::ofstream big(dir.file("speed.log"), std::ios::binary);
        // One byte over kLogRotateBytes makes the next write move speed.log to speed0.log,
        // replacing the older speed0.log. The new line then starts a fresh file.
        big << std::string(kLogRotateBytes + 1, 'a');
    }
    WriteLog("speed", "new line");
    EXPECT_EQ(std::filesystem::file_size(dir.file("speed0.log")),
              static_cast<uintmax_t>(kLogRotateBytes + 1));
    std::string now = testutil::ReadFile(dir.file("speed.log"));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1);
    EXPECT_NE(now.find("new line"), std::string::npos);
}

TEST_F(LogTest, ExactlyAtTheLimitDoesNotRotate) {
    {
        std::ofstream big(dir.file("speed.log"), std::ios::binary);
        // A file of exactly kLogRotateBytes is below the rotation threshold, so the next write
        // appends instead.
        big << std::string(kLogRotateBytes, 'a');
    }
    WriteLog("speed", "x");
    EXPECT_FALSE(std::filesystem::exists(dir.file("speed0.log")));
}

TEST_F(LogTest, HeldFileFailsAtOnceInsteadOfWaiting) {
    WriteLog("Error", "one");
    int fd = ::open(dir.file("Error.log").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // An exclusive flock on another descriptor makes WriteLog throw at once. Once that descriptor
    // is closed, writing works again.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_THROW(WriteLog("Error", "two"), EFileError);
    ::close(fd);
    EXPECT_NO_THROW(WriteLog("Error", "three"));
}

TEST_F(LogTest, UnwritableFolderFails) {
    // With a missing folder, both the ordinary log and the alarm log throw EFileError.
    SetLogDir(dir.file("missing/folder"));
    EXPECT_THROW(WriteLog("debug", "x"), EFileError);
    EXPECT_THROW(WriteAlarmLog("x"), EFileError);
}

TEST_F(LogTest, AlarmLogMovesMoreThanThousandLinesAside) {
    {
        std::ofstream f(dir.file("overlay.log"), std::ios::binary);
        // 1001 lines is over the limit: the whole file moves to overlay.old.log, and the new
        // overlay.log holds only the new line.
        for (int i = 0; i < 1001; ++i) f << "line " << i << "\r\n";
    }
    WriteAlarmLog("Превышение температуры");
    std::string old = testutil::ReadFile(dir.file("overlay.old.log"));
    EXPECT_EQ(std::count(old.begin(), old.end(), '\n'), 1001);
    std::string now = testutil::ReadFile(dir.file("overlay.log"));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1);
    EXPECT_NE(now.find(": Превышение температуры\r\n"), std::string::npos);
}

TEST_F(LogTest, AlarmLogOfExactlyThousandLinesGrows) {
    {
        std::ofstream f(dir.file("overlay.log"), std::ios::binary);
        // 1000 lines is not over the limit, so the line is appended, giving 1001.
        for (int i = 0; i < 1000; ++i) f << "line " << i << "\r\n";
    }
    WriteAlarmLog("x");
    std::string now = testutil::ReadFile(dir.file("overlay.log"));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1001);
    EXPECT_FALSE(std::filesystem::exists(dir.file("overlay.old.log")));
}

TEST_F(LogTest, ReadOnlyAlarmLogFailsAndIsKept) {
    {
        std::ofstream f(dir.file("overlay.log"), std::ios::binary);
        f << "old alarm\r\n";
    }
    ::chmod(dir.file("overlay.log").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0777);
    // Root may write any file: the writer runs as an ordinary user then.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // If the test runs as root, the child first drops to uid and gid 65534. Exit 3 means that
        // failed, 0 means the write threw as expected, and 1 means it succeeded.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        try {
            WriteAlarmLog("new");
        } catch (const EFileError&) {
            ::_exit(0);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the read-only log was replaced";
    EXPECT_EQ(testutil::ReadFile(dir.file("overlay.log")), "old alarm\r\n");
}

TEST(ComPorts, PortDirectoryOverridesTheDeviceMapping) {
    testutil::TempDir dir;
    ::unsetenv("SILOTHERM_PORT_DIR");
    // Without a port folder, ports 1 to 99 map to ttyS(n-1), 100 maps to ttyUSB0, and 203 to
    // ttyACM3.
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(PortDevicePath(99), "/dev/ttyS98");
    EXPECT_EQ(PortDevicePath(100), "/dev/ttyUSB0");
    EXPECT_EQ(PortDevicePath(203), "/dev/ttyACM3");

    ::setenv("SILOTHERM_PORT_DIR", dir.path().c_str(), 1);
    std::filesystem::create_symlink("/dev/null", dir.file("COM7"));
    std::ofstream(dir.file("COMx"));  // not a port number
    // A COM<n> entry in the port folder wins over the usual mapping. "COMx" has no number and is
    // ignored, and a port with no entry keeps the usual path.
    EXPECT_EQ(PortDevicePath(7), dir.file("COM7"));
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");  // no entry: the usual mapping

    std::vector<int> ports{500};
    // ListComPorts adds to the vector it is given: 500 stays, 7 from the folder is added, and the
    // result is sorted.
    EXPECT_TRUE(ListComPorts(ports, true));
    EXPECT_NE(std::find(ports.begin(), ports.end(), 7), ports.end());
    EXPECT_NE(std::find(ports.begin(), ports.end(), 500), ports.end());  // not cleared
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    ::unsetenv("SILOTHERM_PORT_DIR");
}
