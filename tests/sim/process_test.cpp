// ft3sim as the program meets it: a child process with a line at a symlink,
// control lines on its standard input, a stop by signal or end of input.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim_frames.h"
#include "sim_harness.h"
#include "simserver.h"
#include "testutil.h"

namespace silotherm {
namespace {

using simtest::FindReply;

// The line as a raw terminal, read with a deadline.
class Line {
public:
    explicit Line(const std::string& path) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal; on
        // failure fd_ stays −1 and ok() reports it.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // A short write fails the test, since a partial frame would leave the reply unanswered.
    void Write(const ByteBuffer& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Reads until `count` octets came or the time is up.
    ByteBuffer Read(size_t count, std::chrono::milliseconds limit) {
        ByteBuffer out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // If poll times out or is interrupted, the loop goes back to recheck the deadline.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t buf[512];
            // The read takes at most the octets still missing, so anything sent after the expected
            // frame stays unread for the next call.
            const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
            // End of file or an error ends the read with whatever has arrived.
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // One request and its reply frame of `replyLength` octets.
    ByteBuffer Exchange(const ByteBuffer& request, size_t replyLength) {
        Write(request);
        // A reply shorter than replyLength ends in a partial buffer after five seconds; FindReply
        // then reports it incomplete.
        return Read(replyLength, std::chrono::seconds(5));
    }

private:
    int fd_ = -1;
};

TEST(Ft3SimProcessTest, AnswersOnThePseudoTerminalBehindTheSymlink) {
    Ft3SimProcess sim;
    ASSERT_TRUE(std::filesystem::is_symlink(sim.LinkPath()));
    Line line(sim.LinkPath());
    ASSERT_TRUE(line.ok());

    // The lengths are the whole frames: 20 octets for a switch reply, 25 for a data reply.
    auto on = FindReply(line.Exchange(simtest::SwitchRequest(1, true), 20));
    ASSERT_TRUE(on && on->crcOk);
    EXPECT_EQ(sim.StatusField("unit"), "1");
    auto data = FindReply(line.Exchange(simtest::DataRequest(7), 25));
    ASSERT_TRUE(data && data->crcOk);
    // The expected value is 15.0 °C through the same formula as in the engine tests, for channel 7
    // of the default plant.
    EXPECT_NEAR(simtest::ReplyResistance(data->user), 15.0 / 4.4084 + 53, 0.01);
    // Both the switch and the data request are counted.
    EXPECT_EQ(sim.StatusField("requests"), "2");
}

TEST(Ft3SimProcessTest, TheLineSurvivesTheProgramReopeningIt) {
    Ft3SimProcess sim;
    for (int round = 0; round < 3; ++round) {
        Line line(sim.LinkPath());
        ASSERT_TRUE(line.ok());
        // Each round closes the line and opens it again, alternating on and off, and the simulator
        // must still answer.
        auto r = FindReply(line.Exchange(simtest::SwitchRequest(0, round % 2 == 0), 20));
        ASSERT_TRUE(r && r->crcOk) << round;
    }
}

TEST(Ft3SimProcessTest, FaultsAreSwitchedByControlLines) {
    Ft3SimProcess sim;
    Line line(sim.LinkPath());
    sim.Control("fault noreply 1");
    line.Write(simtest::SwitchRequest(0, true));
    // "fault noreply 1" silences just this one request.
    EXPECT_TRUE(line.Read(20, std::chrono::milliseconds(300)).empty());
    sim.Control("fault delay 300");
    const auto start = std::chrono::steady_clock::now();
    auto r = FindReply(line.Exchange(simtest::SwitchRequest(0, true), 20));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r && r->crcOk);
    // The reply cannot arrive before the 300 ms delay, and it arrives well before the read limit.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_THROW(sim.Control("fault sideways"), std::runtime_error);
}

TEST(Ft3SimProcessTest, SigtermAndEndOfInputBothEndItAndRemoveTheLink) {
    for (bool byEndOfInput : {false, true}) {
        Ft3SimProcess sim;
        const std::string link = sim.LinkPath();
        // Stop sends a signal, while the other path closes the simulator's input and waits up to
        // five seconds.
        const int status = byEndOfInput ? sim.CloseInputAndWait(std::chrono::seconds(5)) : sim.Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << byEndOfInput;
        // symlink_status is used so that a link left behind counts as existing even when its
        // target is gone.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link))) << byEndOfInput;
    }
}

TEST(Ft3SimProcessTest, ControlOfADeadSimulatorFailsTheCallOnly) {
    Ft3SimProcess sim;
    ::kill(sim.Pid(), SIGKILL);
    // The second call fails the same way, so one failed call leaves the object usable for further
    // calls.
    EXPECT_THROW(sim.Control("status"), std::runtime_error);
    EXPECT_THROW(sim.Control("status"), std::runtime_error);
}

TEST(Ft3SimProcessTest, ABrokenPlantFileGivesNoReady) {
    Ft3SimProcess::Options o;
    o.plantXml = "<plant units='0'/>";
    // The constructor throws instead of waiting forever for the simulator to become ready.
    EXPECT_THROW(Ft3SimProcess{o}, std::runtime_error);
}

// Runs ft3sim to its end with this plant path: the exit status (-1 when it
// was still running after `limit` and had to be killed) and its stderr.
std::pair<int, std::string> RunToEnd(const std::string& plant, const std::string& link,
                                     std::chrono::milliseconds limit) {
    int err[2];
    // −2 means the pipe itself could not be made.
    if (::pipe(err) != 0) return {-2, ""};
    const std::string bin = Ft3SimProcess::BinaryPath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input comes from /dev/null and standard error goes to the pipe; 127 marks a
        // failed exec.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execl(bin.c_str(), bin.c_str(), "--link", link.c_str(), "--plant", plant.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(err[1]);
    std::string text;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool exited = false;
    // The loop polls 20 ms at a time for error text, then checks for exit without blocking.
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[512];
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n > 0) text.append(buf, static_cast<size_t>(n));
        }
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(err[0]);
    // A child ended by a signal also reports −1.
    return {exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// A plant path that is a device or a pipe was read without end (or waited
// for a writer) with the stop signals already blocked: nothing could stop it.
// Now it is refused at once.
TEST(Ft3SimProcessTest, APlantThatIsNoRegularFileIsRefusedAtOnce) {
    testutil::TempDir dir;
    const std::string fifo = dir.file("plant.fifo");
    // A FIFO with no writer would block any reader that opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& plant : {std::string("/dev/zero"), fifo}) {
        const auto [code, err] = RunToEnd(plant, dir.file("line"), std::chrono::seconds(10));
        EXPECT_EQ(code, 1) << plant << ": " << err;
        // The message must quote the path.
        EXPECT_NE(err.find("\"" + plant + "\" не является обычным файлом"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("line"))));
    }
}

TEST(Ft3SimThreadTest, TheSameSimulatorRunsInProcess) {
    testutil::TempDir dir;
    const std::string link = dir.file("line");
    {
        ft3sim::SimThread sim(ft3sim::SimPlant::Parse(Ft3SimProcess::kDefaultPlant), ft3sim::SimOptions{}, link);
        Line line(link);
        ASSERT_TRUE(line.ok());
        ASSERT_TRUE(FindReply(line.Exchange(simtest::SwitchRequest(1, true), 20)));
        sim.Control("fault inputcode 7");
        auto r = FindReply(line.Exchange(simtest::DataRequest(0), 25));
        ASSERT_TRUE(r && r->crcOk);
        EXPECT_EQ(r->user[3], 7);
        const std::vector<std::string> status = sim.Control("status");
        ASSERT_EQ(status.size(), 1u);
        // The spaces around " unit=1 " keep unit=10 or unit=12 from matching.
        EXPECT_NE(status[0].find(" unit=1 "), std::string::npos) << status[0];
        // An in-process control line that is refused throws, as it does for the child process.
        EXPECT_THROW(sim.Control("fault"), std::runtime_error);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace silotherm
