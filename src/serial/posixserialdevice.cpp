/*
 * Drives a tty in raw, non-blocking mode behind ISerialDevice. Open takes the device exclusively
 * and probes once whether the driver reports its line status register and its error counters.
 * Those two flags then steer ClearErrors and WaitTransmitterEmpty, and each is dropped for good
 * when a later call shows the driver does not offer it. Configure sets charTimeNs_, the time one
 * octet takes on the line, which WaitTransmitterEmpty uses to size its sleeps. Reads and writes
 * never block; callers pair them with WaitReadable or WaitWritable, which wait with poll().
 */
#include "serial/posixserialdevice.h"

#include "serial/custombaud.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace silotherm {

namespace {

// Maps a rate to its termios constant. B0 marks a rate that has none; Configure then sets it
// through SetCustomBaudRate and never hands B0 to cfsetispeed/cfsetospeed, where it would mean
// hang up.
speed_t SpeedOf(uint32_t baud) {
    switch (baud) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 134: return B134;
        case 150: return B150;
        case 200: return B200;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 500000: return B500000;
        case 576000: return B576000;
        case 921600: return B921600;
        case 1000000: return B1000000;
        case 1152000: return B1152000;
        case 1500000: return B1500000;
        case 2000000: return B2000000;
        default: return B0;
    }
}

// Errors that mean "this driver does not do that".
bool NotOffered(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Sleeps the whole span even across signals: nanosleep writes the time still left back into ts, so
// each retry after EINTR waits only the remainder.
void SleepNs(long ns) {
    timespec ts{ns / 1000000000L, ns % 1000000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// One read or write on the non-blocking descriptor: a signal restarts it, a
// line that is full or empty moves nothing without being an error.
template <class Call>
int TransferSome(int fd, size_t& done, Call call) {
    // Cleared first so that every error path reports nothing moved.
    done = 0;
    if (fd < 0) return EBADF;
    for (;;) {
        const ssize_t n = call();
        if (n >= 0) {
            done = static_cast<size_t>(n);
            return 0;
        }
        if (errno == EINTR) continue;
        // Full output or empty input is success with done 0; the caller waits with WaitWritable or
        // WaitReadable and tries again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return errno;
    }
}

}  // namespace

int PosixSerialDevice::Open(const std::string& path) {
    // Reopening gives up the previous descriptor, with its exclusivity and its lock, first.
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (!::isatty(fd)) {
        ::close(fd);
        return ENOTTY;
    }
    // Non-blocking: a second holder makes Open fail at once with EBUSY instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return err;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    fd_ = fd;
    int lsr = 0;
    // Only whether the call succeeds matters here. Without TIOCSERGETLSR, hasLineStatus_ stays
    // false and WaitTransmitterEmpty watches only the queue.
    hasLineStatus_ = ::ioctl(fd_, TIOCSERGETLSR, &lsr) == 0;
    serial_icounter_struct ic{};
    hasCounters_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
    // A snapshot, so the first ClearErrors reports only errors counted after opening.
    if (hasCounters_) RememberCounters(ic);
    return 0;
}

void PosixSerialDevice::RememberCounters(const serial_icounter_struct& ic) {
    frame_ = ic.frame;
    overrun_ = ic.overrun;
    parity_ = ic.parity;
    brk_ = ic.brk;
    bufOverrun_ = ic.buf_overrun;
}

void PosixSerialDevice::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
}

int PosixSerialDevice::Configure(const TPortParametrs& p) {
    if (fd_ < 0) return EBADF;
    // Rejected here because BaudRate is the divisor of charTimeNs_ below.
    if (p.BaudRate == 0) return EINVAL;
    const speed_t speed = SpeedOf(p.BaudRate);
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return errno;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (p.ByteSize) {
        case 5: t.c_cflag |= CS5; break;
        case 6: t.c_cflag |= CS6; break;
        case 7: t.c_cflag |= CS7; break;
        case 8: t.c_cflag |= CS8; break;
        default: return EINVAL;
    }
    switch (p.Parity) {
        case 0: break;
        case 1: t.c_cflag |= PARENB | PARODD; break;
        case 2: t.c_cflag |= PARENB; break;
        // Mark and space use the stick-parity bit CMSPAR: with PARODD the parity bit is always 1
        // (mark), without it always 0 (space).
        case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case 4: t.c_cflag |= PARENB | CMSPAR; break;
        default: return EINVAL;
    }
    switch (p.StopBits) {
        case 0: break;
        case 1:  // one and a half: the nearest a tty offers
        case 2: t.c_cflag |= CSTOPB; break;
        default: return EINVAL;
    }
    t.c_iflag &= ~(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
    // Parity is checked on input only when the record asks for it and also uses a parity bit; with
    // Parity 0, INPCK stays off.
    if ((p.Flags & portflags::kParity) && p.Parity != 0) t.c_iflag |= INPCK;
    if (p.Flags & portflags::kOutX) t.c_iflag |= IXON;
    if (p.Flags & portflags::kInX) t.c_iflag |= IXOFF;
    const uint32_t rts = (p.Flags & portflags::kRtsControlMask) >> portflags::kRtsControlShift;
    // CTS flow control and RTS handshake (rts 2) both map to CRTSCTS, which drives RTS and watches
    // CTS together.
    if ((p.Flags & portflags::kOutxCtsFlow) || rts == 2) t.c_cflag |= CRTSCTS;
    // A zero character in the record means the standard XON (0x11) or XOFF (0x13).
    t.c_cc[VSTART] = p.XonChar ? p.XonChar : 0x11;
    t.c_cc[VSTOP] = p.XoffChar ? p.XoffChar : 0x13;
    // Reads never block in the driver; the waiting is done with poll().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // For a rate without a constant, the speed fields keep what tcgetattr read.
    if (speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
    // The custom rate is set after tcsetattr, because tcsetattr applies the old speed kept in t
    // and would overwrite a custom rate set before it.
    if (speed == B0) {
        const int err = SetCustomBaudRate(fd_, p.BaudRate);
        if (err != 0) return err;
    }

    // Modem lines as the record asks; a device without them (a
    // pseudo-terminal) simply has none to set.
    const uint32_t dtr = (p.Flags & portflags::kDtrControlMask) >> portflags::kDtrControlShift;
    // DTR: 0 clears it; 1 (on) and 2 (handshake) both raise it here.
    int bit = TIOCM_DTR;
    ::ioctl(fd_, dtr == 0 ? TIOCMBIC : TIOCMBIS, &bit);
    // RTS is set only for off (0) and on (1); handshake (2) and toggle (3) leave it as it is here.
    if (rts == 0 || rts == 1) {
        bit = TIOCM_RTS;
        ::ioctl(fd_, rts == 0 ? TIOCMBIC : TIOCMBIS, &bit);
    }
    // Counts the start bit, data bits, parity bit and stop bits; one and a half stop bits counts
    // as 2. For 19200 8N1: 1 + 8 + 0 + 1 = 10 bits, so charTimeNs_ = 1e9 * 10 / 19200 = 520833 ns.
    const int bits = 1 + p.ByteSize + (p.Parity ? 1 : 0) + (p.StopBits ? 2 : 1);
    charTimeNs_ = static_cast<long>(1000000000.0 * bits / p.BaudRate);
    return 0;
}

int PosixSerialDevice::Probe() {
    if (fd_ < 0) return EBADF;
    termios t{};
    return ::tcgetattr(fd_, &t) == 0 ? 0 : errno;
}

int PosixSerialDevice::Purge(bool input, bool output) {
    if (fd_ < 0) return EBADF;
    if (!input && !output) return 0;
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(fd_, which) == 0 ? 0 : errno;
}

int PosixSerialDevice::ClearErrors(uint32_t& errors, size_t& pending) {
    errors = 0;
    pending = 0;
    if (fd_ < 0) return EBADF;
    int avail = 0;
    if (::ioctl(fd_, FIONREAD, &avail) != 0) return errno;
    // A negative FIONREAD count is clamped to 0.
    pending = static_cast<size_t>(std::max(avail, 0));
    // Without counters, errors stays 0 and only pending is reported.
    if (!hasCounters_) return 0;
    serial_icounter_struct ic{};
    if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) {
        // A driver that stops answering TIOCGICOUNT is treated as having no counters from now on.
        if (NotOffered(errno)) {
            hasCounters_ = false;
            return 0;
        }
        return errno;
    }
    // Any change since the snapshot sets the bit once, however many errors came: frame going from
    // 3 to 5 sets kFrame.
    if (ic.buf_overrun != bufOverrun_) errors |= lineerror::kRxOver;
    if (ic.overrun != overrun_) errors |= lineerror::kOverrun;
    if (ic.parity != parity_) errors |= lineerror::kParity;
    if (ic.frame != frame_) errors |= lineerror::kFrame;
    if (ic.brk != brk_) errors |= lineerror::kBreak;
    // The new snapshot makes each error show up in one call only.
    RememberCounters(ic);
    return 0;
}

int PosixSerialDevice::WriteSome(const uint8_t* data, size_t n, size_t& done) {
    return TransferSome(fd_, done, [&] { return ::write(fd_, data, n); });
}

int PosixSerialDevice::ReadSome(uint8_t* data, size_t n, size_t& done) {
    return TransferSome(fd_, done, [&] { return ::read(fd_, data, n); });
}

int PosixSerialDevice::WaitFor(short events, int timeoutMs, bool& ready) {
    ready = false;
    if (fd_ < 0) return EBADF;
    pollfd p{fd_, events, 0};
    using Clock = std::chrono::steady_clock;
    // One deadline covers all retries, so signals do not lengthen the wait. A negative timeout
    // acts as 0, which gives a single poll that does not wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // Rounded up: 0.4 ms left becomes 1 ms rather than 0, so a retry after EINTR does not end
        // the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (rc > 0) {
            // The far end gone (a pseudo-terminal's master closed, an adapter
            // pulled out) is an error, not a silent line.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                int avail = 0;
                // After a hangup, octets still waiting for a reader are delivered first. Only when
                // none are left, or the caller waits for writing, does the hangup become EIO.
                if (!(events & POLLIN) || ::ioctl(fd_, FIONREAD, &avail) != 0 || avail <= 0) return EIO;
            }
            ready = true;
            return 0;
        }
        // Time-out: success with ready false.
        if (rc == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int PosixSerialDevice::WaitReadable(int timeoutMs, bool& ready) { return WaitFor(POLLIN, timeoutMs, ready); }

int PosixSerialDevice::WaitWritable(int timeoutMs, bool& ready) { return WaitFor(POLLOUT, timeoutMs, ready); }

int PosixSerialDevice::WaitTransmitterEmpty(int timeoutMs, bool& empty, bool& exact) {
    empty = false;
    exact = hasLineStatus_;
    if (fd_ < 0) return EBADF;
    // tcdrain() would wait without limit (a transmitter held by flow control
    // never empties), so the queue and the shift register are watched instead,
    // sleeping about as long as the octets still queued need.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            // A driver without TIOCOUTQ is taken to have an empty queue.
            if (!NotOffered(errno)) return errno;
            queued = 0;
        }
        if (queued <= 0) {
            // Without the line status, an empty queue is the best answer available; exact is
            // already false.
            if (!hasLineStatus_) {
                empty = true;
                return 0;
            }
            unsigned int lsr = 0;
            if (::ioctl(fd_, TIOCSERGETLSR, &lsr) != 0) {
                if (!NotOffered(errno)) return errno;
                // Dropped for good: this answer and later ones count only the queue, as exact now
                // says.
                hasLineStatus_ = false;
                exact = false;
                empty = true;
                return 0;
            }
            if (lsr & TIOCSER_TEMT) {
                empty = true;
                return 0;
            }
        }
        const auto now = Clock::now();
        // Checked after the test, so a time-out of 0 still looks once.
        if (now >= deadline) return 0;
        const long leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        // Sleeps about as long as the queued octets need, or one octet's time when only the shift
        // register is busy. At 19200 8N1, 100 queued octets need 100 * 520833 ns = 52 ms, cut to
        // the 10 ms cap. The 50 µs floor keeps a fast line from spinning.
        const long needNs = std::max<long>(1, queued) * charTimeNs_;
        SleepNs(std::min({std::max(needNs, 50000L), leftNs, 10000000L}));
    }
}

int PosixSerialDevice::SetRts(bool on) {
    if (fd_ < 0) return EBADF;
    int bit = TIOCM_RTS;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 0 : errno;
}

int PosixSerialDevice::SetKernelRs485(bool on) {
    if (fd_ < 0) return EBADF;
    serial_rs485 rs{};
    // The current settings are read first so the fields not touched below keep the driver's
    // values.
    if (::ioctl(fd_, TIOCGRS485, &rs) != 0) return errno;
    if (on) {
        // RTS is raised while sending and lowered afterwards, with no added delay on either side.
        rs.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        rs.flags &= ~static_cast<__u32>(SER_RS485_RTS_AFTER_SEND);
        rs.delay_rts_before_send = 0;
        rs.delay_rts_after_send = 0;
    } else {
        rs.flags &= ~static_cast<__u32>(SER_RS485_ENABLED);
    }
    if (::ioctl(fd_, TIOCSRS485, &rs) != 0) return errno;
    // Some drivers accept the call but drop the mode they cannot do.
    if (on && !(rs.flags & SER_RS485_ENABLED)) return ENOTTY;
    return 0;
}

}  // namespace silotherm
