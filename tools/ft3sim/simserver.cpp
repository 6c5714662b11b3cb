/*
 * Runs the line loop: octets read from the pseudo-terminal go to the engine, and its outputs are
 * queued by due time and written by Flush once due, possibly over several poll rounds when the
 * line takes only part of a frame. Control lines arrive on a descriptor, go to the engine one
 * complete line at a time, and their answers go back out. SimThread owns the engine, the
 * pseudo-terminal and three pipes and runs a SimServer on a jthread. Its Control writes into one
 * pipe and reads the other until OK or ERR, and Stop writes into the third and joins.
 */
#include "simserver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace silotherm::ft3sim {

namespace {

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // Short writes are continued and EINTR retried; any other error drops the rest of the text
        // without a report.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nobody listens any more
        }
        done += static_cast<size_t>(n);
    }
}

// Rounds up so poll does not wake just before the due time and spin, for example 1.2 ms gives 2;
// the 60 s cap only causes an extra poll round.
int MillisUntil(SimClock::time_point due, SimClock::time_point now) {
    if (due <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

void SimServer::Enqueue(std::vector<SimOutput>& outs) {
    for (SimOutput& o : outs) {
        // Behind every entry due at the same time or earlier; never in front
        // of the entry being written, which is already due.
        auto at = std::upper_bound(queue_.begin(), queue_.end(), o.due,
                                   [](SimClock::time_point t, const SimOutput& x) { return t < x.due; });
        // upper_bound keeps entries with equal due times in arrival order; a partly written front
        // entry (written_ > 0) keeps its place even if a new output is due earlier, so a frame is
        // never split.
        if (at == queue_.begin() && written_ > 0 && !queue_.empty()) ++at;
        queue_.insert(at, std::move(o));
    }
    outs.clear();
}

void SimServer::Flush(SimClock::time_point now) {
    // written_ counts the octets of the front entry already sent; on a failed write both it and
    // the entry stay, so the next Flush continues at the same octet.
    while (!queue_.empty() && queue_.front().due <= now) {
        const ByteBuffer& b = queue_.front().octets;
        while (written_ < b.size()) {
            const ssize_t n = ::write(line_, b.data() + written_, b.size() - written_);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;  // EAGAIN: the terminal's input is full, wait for POLLOUT
            }
            written_ += static_cast<size_t>(n);
        }
        queue_.pop_front();
        written_ = 0;
    }
}

bool SimServer::HandleControl(int controlIn, int controlOut) {
    char buf[4096];
    const ssize_t n = ::read(controlIn, buf, sizeof buf);
    // EINTR and EAGAIN keep the loop running; end of input or any other read error ends Run.
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    controlBuf_.append(buf, static_cast<size_t>(n));
    size_t start = 0, eol;
    // Each complete line is answered in turn, and an incomplete tail stays in controlBuf_ until
    // more arrives.
    while ((eol = controlBuf_.find('\n', start)) != std::string::npos) {
        std::string line = controlBuf_.substr(start, eol - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = eol + 1;
        std::string answer;
        for (const std::string& a : engine_.Control(line)) answer += a + "\n";
        WriteAll(controlOut, answer);
    }
    controlBuf_.erase(0, start);
    return true;
}

void SimServer::Run(int controlIn, int controlOut, int stopFd) {
    std::vector<SimOutput> outs;
    uint8_t buf[4096];
    for (;;) {
        SimClock::time_point now = SimClock::now();
        Flush(now);
        pollfd fds[3];
        nfds_t count = 0;
        // When the front entry is due but could not be written completely, the loop asks for
        // POLLOUT and waits with no timeout; otherwise it waits until the next due time, or
        // without limit on an empty queue.
        const bool blocked = !queue_.empty() && queue_.front().due <= now;
        fds[count++] = {line_, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0};
        // ctl and stp are 0 when their descriptor is absent, but every use is guarded by the same
        // test.
        const nfds_t ctl = controlIn >= 0 ? count++ : 0;
        if (controlIn >= 0) fds[ctl] = {controlIn, POLLIN, 0};
        const nfds_t stp = stopFd >= 0 ? count++ : 0;
        if (stopFd >= 0) fds[stp] = {stopFd, POLLIN, 0};
        const int timeout = queue_.empty() || blocked ? -1 : MillisUntil(queue_.front().due, now);

        const int r = ::poll(fds, count, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        now = SimClock::now();
        // Any event on the stop descriptor, including a hang-up, returns before pending line data
        // is handled.
        if (stopFd >= 0 && fds[stp].revents) return;
        if (fds[0].revents & POLLIN) {
            // A read that fills the whole buffer may leave more waiting, so reading goes on until
            // a short read; outputs from every read are queued in one Enqueue.
            for (;;) {
                const ssize_t n = ::read(line_, buf, sizeof buf);
                if (n <= 0) break;
                engine_.Receive(buf, static_cast<size_t>(n), now, outs);
                if (static_cast<size_t>(n) < sizeof buf) break;
            }
            Enqueue(outs);
        }
        // A hang-up or error also leads to a read, which then returns 0 or fails and so ends Run.
        if (controlIn >= 0 && (fds[ctl].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!HandleControl(controlIn, controlOut)) return;
        }
    }
}

SimThread::SimThread(SimPlant plant, SimOptions options, const std::string& linkPath) {
    engine_ = std::make_unique<SimEngine>(std::move(plant), options);
    link_ = std::make_unique<PtyLink>(linkPath);
    if (::pipe2(toLoop_, O_CLOEXEC) != 0 || ::pipe2(fromLoop_, O_CLOEXEC) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    // The thread starts only after the engine, the link and all three pipes exist, since it uses
    // every one of them.
    thread_ = std::jthread([this] {
        SimServer server(*engine_, link_->MasterFd());
        server.Run(toLoop_[0], fromLoop_[1], stop_[0]);
    });
}

SimThread::~SimThread() {
    // Joining first means the loop never polls a descriptor after it is closed; entries still -1
    // are skipped.
    Stop();
    for (int* p : {toLoop_, fromLoop_, stop_})
        for (int k = 0; k < 2; ++k)
            if (p[k] >= 0) ::close(p[k]);
}

void SimThread::Stop() {
    // A second call, or a call after the loop has ended and been joined, returns here; one octet
    // on the stop pipe makes the loop return.
    if (!thread_.joinable()) return;
    const char c = 'x';
    (void)!::write(stop_[1], &c, 1);
    thread_.join();
}

std::vector<std::string> SimThread::Control(const std::string& line) {
    WriteAll(toLoop_[1], line + "\n");
    std::vector<std::string> lines;
    // The 5 s deadline covers the whole answer, not each read.
    const auto deadline = SimClock::now() + std::chrono::seconds(5);
    for (;;) {
        size_t eol;
        // Text that arrives after "OK" stays in pending_ for the next call.
        while ((eol = pending_.find('\n')) != std::string::npos) {
            std::string l = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            if (l == "OK") return lines;
            if (l.rfind("ERR", 0) == 0) throw std::runtime_error(l);
            lines.push_back(l);
        }
        pollfd p{fromLoop_[0], POLLIN, 0};
        const int wait = MillisUntil(deadline, SimClock::now());
        if (wait == 0 || ::poll(&p, 1, wait) <= 0) throw std::runtime_error("ft3sim: no answer to \"" + line + "\"");
        char buf[1024];
        const ssize_t n = ::read(fromLoop_[0], buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("ft3sim: control channel closed");
        pending_.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace silotherm::ft3sim
