/*
 * Runs silotherm-cli in a forked child whose stdin is /dev/null and whose stdout and stderr come
 * back over two pipes, so a test can read the output while the child still runs. Pump polls both
 * pipes once, appends to out and err, and closes a descriptor at end of file. WaitForLine scans
 * out from scanned_ one line at a time and pumps only when no whole line is left. Finish drains
 * both pipes until its limit, sends SIGKILL if either pipe is still open, then reaps the child;
 * the destructor finishes with a 1 ms limit.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {

using Clock = std::chrono::steady_clock;

CliProcess::CliProcess(const std::vector<std::string>& args) {
    int o[2], e[2];
    if (pipe(o) || pipe(e)) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(o[0]);
        close(e[0]);
        ExecCliInChild(args, open("/dev/null", O_RDONLY), o[1], e[1]);
    }
    // The parent closes the write ends; otherwise read would never see end of file after the child
    // exits.
    close(o[1]);
    close(e[1]);
    out_ = o[0];
    err_ = e[0];
}

CliProcess::~CliProcess() {
    if (pid_ > 0) Finish(std::chrono::milliseconds(1));
}

bool CliProcess::Pump(Clock::time_point until) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (out_ < 0 && err_ < 0) return false;
    if (poll(fds, 2, static_cast<int>(left < 0 ? 0 : left)) <= 0) return out_ >= 0;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            close(fd);
            fd = -1;
        } else {
            (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
        }
    }
    return out_ >= 0;
}

bool CliProcess::WaitForLine(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        size_t nl;
        while ((nl = out.find('\n', scanned_)) != std::string::npos) {
            const std::string line = out.substr(scanned_, nl - scanned_);
            scanned_ = nl + 1;
            if (pred(line)) return true;
        }
        if (Clock::now() >= until || !Pump(until)) {
            // Pump may have read a last chunk before stdout closed, and any whole lines in it are
            // scanned before giving up.
            if (out_ < 0 && out.find('\n', scanned_) != std::string::npos) continue;
            return false;
        }
    }
}

void CliProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

CliResult CliProcess::Finish(std::chrono::milliseconds limit) {
    CliResult r;
    const auto until = Clock::now() + limit;
    while ((out_ >= 0 || err_ >= 0) && Clock::now() < until) Pump(until);
    int status = 0;
    if (out_ >= 0 || err_ >= 0) kill(pid_, SIGKILL);
    for (int* fd : {&out_, &err_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = out;
    r.err = err;
    return r;
}

}  // namespace clitest
