#include "sim_harness.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace silotherm {

namespace {

// Starts the ft3sim simulator as a child process whose standard input and output are pipes, and
// drives it by text lines. Start makes a temporary folder holding the plant file and the link
// path, forks and execs the binary, then waits for a "READY" line. Control writes one line and
// reads replies through ReadLine until "OK" or "ERR"; ReadLine keeps a partial line in pending_
// for the next call. Status and StatusField are built on Control. Stop and CloseInputAndWait end
// the child, and RemoveDir then closes both pipes and deletes the folder.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("ft3sim harness: " + what); }

// A simulator that has died must fail the test, not kill it with SIGPIPE:
// the signal is blocked on this thread for the write and a pending one is
// taken back.
void WriteAll(int fd, const std::string& text) {
    // Partial writes and EINTR are retried until the whole text is out. On EPIPE, sigtimedwait
    // with a zero timeout takes the pending SIGPIPE off this thread, so it is not delivered when
    // the old mask is restored.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == EPIPE) {
        const timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (err != 0) Fail(std::string("write to ft3sim: ") + std::strerror(err));
}

}  // namespace

// Order of choice: the environment variable, then the compile-time path, then the bare name
// "ft3sim". execv does not search PATH, so a bare name is resolved against the current directory.
std::string Ft3SimProcess::BinaryPath() {
    if (const char* env = std::getenv("SILOTHERM_FT3SIM_BIN")) return env;
#ifdef SILOTHERM_FT3SIM
    return SILOTHERM_FT3SIM;
#else
    return "ft3sim";
#endif
}

Ft3SimProcess::Ft3SimProcess() : Ft3SimProcess(Options{}) {}

// options_ is kept because Control reads controlTimeout long after the constructor has returned.
Ft3SimProcess::Ft3SimProcess(Options options) : options_(std::move(options)) { Start(options_); }

Ft3SimProcess::~Ft3SimProcess() { Stop(); }

void Ft3SimProcess::Start(const Options& options) {
    // mkdtemp fills in the XXXXXX of tmpl in place, which is why the buffer itself is passed and
    // then stored as dir_.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ft3sim-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) Fail(std::string("mkdtemp: ") + std::strerror(errno));
    dir_ = tmpl;
    link_ = dir_ + "/line";
    const std::string plant = dir_ + "/plant.xml";
    {
        std::ofstream out(plant, std::ios::binary);
        out << (options.plantXml.empty() ? kDefaultPlant : options.plantXml);
        if (!out) Fail("cannot write " + plant);
    }

    // cargv holds pointers into the strings of argv, so argv must not change until execv has run.
    std::vector<std::string> argv = {BinaryPath(), "--link", link_, "--plant", plant};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    if (options.verbose) argv.push_back("--verbose");
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // The pipes are close-on-exec so the parent's ends do not reach the exec'd program. The copies
    // that dup2 places on descriptors 0 and 1 lose that flag, so the child keeps them.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) Fail("pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        Fail("pipe");
    }
    pid_ = ::fork();
    if (pid_ < 0) Fail(std::string("fork: ") + std::strerror(errno));
    // If execv fails, _exit(127) ends the forked copy without running the parent's destructors.
    // The parent then reads end-of-file in ReadLine and reports that READY never came.
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the child's stdin and the read end of its stdout.
    toChild_ = in[1];
    fromChild_ = out[0];

    std::string line;
    try {
        // If the constructor throws, the destructor never runs. Each failure path therefore calls
        // Stop itself before throwing, so neither the child nor the folder is left behind.
        line = ReadLine(options.readyTimeout);
    } catch (const std::exception& e) {
        Stop();
        Fail(std::string("no READY from ") + argv[0] + " (" + e.what() + ")");
    }
    if (line != "READY") {
        Stop();
        Fail("expected READY, got \"" + line + "\"");
    }
}

// Returns the text up to the first '\n' and leaves anything after it in pending_. The deadline is
// checked on every pass, so a poll that times out simply loops back to the time-out check. A read
// of zero bytes means the child closed its stdout.
std::string Ft3SimProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) Fail("time-out waiting for ft3sim");
        pollfd p{fromChild_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[1024];
        const ssize_t n = ::read(fromChild_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("ft3sim has exited");
        pending_.append(buf, static_cast<size_t>(n));
    }
}

// Lines before "OK" are returned, and a line starting with "ERR" throws. After Stop, pid_ is -1,
// so a call fails at once instead of writing to a closed descriptor.
std::vector<std::string> Ft3SimProcess::Control(const std::string& line) {
    if (pid_ < 0) Fail("ft3sim is not running");
    WriteAll(toChild_, line + "\n");
    std::vector<std::string> lines;
    for (;;) {
        std::string l = ReadLine(options_.controlTimeout);
        if (l == "OK") return lines;
        if (l.rfind("ERR", 0) == 0) Fail("\"" + line + "\": " + l);
        lines.push_back(std::move(l));
    }
}

std::string Ft3SimProcess::Status() {
    for (const std::string& l : Control("status"))
        if (l.rfind("STATUS ", 0) == 0) return l;
    Fail("no STATUS line");
}

// Spaces padded on both sides let the first and the last field match the same way. For example,
// with "STATUS relay=1 relaypulses=1", the key " relay=" gives "1" and does not match inside "
// relaypulses=".
std::string Ft3SimProcess::StatusField(const std::string& name) {
    const std::string status = " " + Status() + " ";
    const std::string key = " " + name + "=";
    const size_t at = status.find(key);
    if (at == std::string::npos) Fail("no field " + name + " in the status");
    const size_t from = at + key.size();
    return status.substr(from, status.find(' ', from) - from);
}

// Polls every 2 ms. A waitpid error other than EINTR, such as no child left, also counts as
// exited, and either way pid_ becomes -1.
bool Ft3SimProcess::WaitExit(std::chrono::milliseconds limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(2000);
    }
}

// Errors from remove_all are swallowed through ec. Clearing dir_ and setting the descriptors to -1
// make a second call do nothing.
void Ft3SimProcess::RemoveDir() {
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    toChild_ = fromChild_ = -1;
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

// Closing stdin is what ends the simulator. If it is still running after the limit, Stop sends
// signals and then cleans up as well.
int Ft3SimProcess::CloseInputAndWait(std::chrono::milliseconds limit) {
    if (pid_ < 0) return -1;
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
    int status = -1;
    if (!WaitExit(limit, status)) return Stop();
    RemoveDir();
    return status;
}

// A second call, such as the destructor's after an explicit Stop, finds pid_ at -1 and only
// returns -1. The SIGKILL branch waits with no limit.
int Ft3SimProcess::Stop() {
    int status = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!WaitExit(std::chrono::seconds(5), status)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    RemoveDir();
    return status;
}

}  // namespace silotherm
