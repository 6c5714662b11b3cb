#include "serial/commport.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "common/comports.h"
#include "common/fileio.h"
#include "serial/posixserialdevice.h"

namespace silotherm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendLockWaitMs = 1000;
constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SleepSeconds(double s) {
    // A sleep, not a spin: the sending thread may run at real-time priority.
    const long ns = static_cast<long>(s * 1e9);
    timespec ts{ns / 1000000000L, ns % 1000000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

// Milliseconds left until `deadline`, rounded up so that a wait never ends
// before its time-out.
int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

Clock::time_point AfterMs(Clock::time_point from, uint64_t ms) {
    // Anything beyond a day is "no limit" for practical purposes.
    return from + std::chrono::milliseconds(std::min<uint64_t>(ms, 24ULL * 3600 * 1000 * 365));
}

const char* CountSuffix(long n) {
    const long a = n < 0 ? -n : n;
    const long last = a % 10, lastTwo = a % 100;
    if ((last == 2 || last == 3 || last == 4) && !(lastTwo >= 12 && lastTwo <= 14)) return "а";
    return "";
}

// Raises the calling thread's scheduling for the duration of a send, so that
// the line is released on time; an ordinary user may be refused, which is
// fine. Never combined with spinning: all waits in a send sleep.
class PriorityBoost {
public:
    PriorityBoost() {
        self_ = ::pthread_self();
        if (::pthread_getschedparam(self_, &oldPolicy_, &oldParam_) == 0) {
            sched_param p{};
            p.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
            if (::pthread_setschedparam(self_, SCHED_FIFO, &p) == 0) {
                schedChanged_ = true;
                return;
            }
        }
        tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
        errno = 0;
        oldNice_ = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
        if (errno == 0 && ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), std::max(oldNice_ - 10, -20)) == 0)
            niceChanged_ = true;
    }
    ~PriorityBoost() {
        if (schedChanged_) ::pthread_setschedparam(self_, oldPolicy_, &oldParam_);
        if (niceChanged_) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), oldNice_);
    }
    PriorityBoost(const PriorityBoost&) = delete;
    PriorityBoost& operator=(const PriorityBoost&) = delete;

private:
    pthread_t self_{};
    int oldPolicy_ = SCHED_OTHER;
    sched_param oldParam_{};
    bool schedChanged_ = false;
    pid_t tid_ = 0;
    int oldNice_ = 0;
    bool niceChanged_ = false;
};

std::string LineErrorText(uint32_t errors) {
    static const std::pair<uint32_t, const char*> kLater[] = {
        {lineerror::kOverrun, "Receive Overrun Error"}, {lineerror::kParity, "Receive Parity Error"},
        {lineerror::kFrame, "Receive Framing error"},   {lineerror::kBreak, "Break Detected"},
        {lineerror::kTxFull, "TX Queue is full"},
    };
    // Every kind after the first is added with a leading blank, so a text
    // without the first kind begins with a blank.
    std::string text = (errors & lineerror::kRxOver) ? "Receive Queue overflow" : "";
    for (const auto& [bit, name] : kLater)
        if (errors & bit) text += std::string(" ") + name;
    return text;
}

int NiceOf(TThreadPriority p) {
    switch (p) {
        case TThreadPriority::tpIdle: return 19;
        case TThreadPriority::tpLowest: return 10;
        case TThreadPriority::tpLower: return 5;
        case TThreadPriority::tpNormal: return 0;
        case TThreadPriority::tpHigher: return -5;
        case TThreadPriority::tpHighest: return -10;
        case TThreadPriority::tpTimeCritical: return -20;
    }
    return 0;
}

}  // namespace

std::string ReceivedCountMessage(long received, long expected) {
    return "Принято " + std::to_string(received) + " байт" + CountSuffix(received) + " ожидалось " +
           std::to_string(expected) + " байт" + CountSuffix(expected);
}

// ---------------------------------------------------------------- properties

TCommPort::TCommPort(std::unique_ptr<ISerialDevice> device)
    : device_(device ? std::move(device) : std::make_unique<PosixSerialDevice>()) {}

TCommPort::~TCommPort() {
    StopReceiveThread();
    TTestSectionGuard guard(lock_, 0);
    CloseLocked();
}

void TCommPort::ApplyMainWindowDefaults() {
    SetParam(TPortParametrs::MainWindowDefaults());
    SetTimeOut(TPortTimeOut::MainWindowDefaults());
    rsvClear_ = true;
    changeCursor_ = false;
    rPriority_ = TThreadPriority::tpLower;
    synchronizeRsv_ = true;
}

void TCommPort::SetNumber(int number) {
    number_ = number;
    if (enabled_) SetEnable(false);
}

std::string TCommPort::DevicePath() const {
    std::lock_guard<std::mutex> lock(propMutex_);
    return devicePath_;
}

void TCommPort::SetDevicePath(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(propMutex_);
        devicePath_ = path;
    }
    if (enabled_) SetEnable(false);
}

std::string TCommPort::DeviceName() const {
    const std::string path = DevicePath();
    return path.empty() ? PortDevicePath(number_) : path;
}

int TCommPort::Handle() const {
    std::shared_lock<std::shared_mutex> io(ioMutex_);
    return device_->Handle();
}

TPortParametrs TCommPort::Param() const {
    std::lock_guard<std::mutex> lock(propMutex_);
    return param_;
}

void TCommPort::SetParam(const TPortParametrs& param) {
    std::lock_guard<std::mutex> lock(propMutex_);
    param_ = param;
}

TPortTimeOut TCommPort::TimeOut() const {
    std::lock_guard<std::mutex> lock(propMutex_);
    return timeOut_;
}

void TCommPort::SetTimeOut(const TPortTimeOut& timeOut) {
    std::lock_guard<std::mutex> lock(propMutex_);
    timeOut_ = timeOut;
}

std::string TCommPort::Status() const {
    std::lock_guard<std::mutex> lock(propMutex_);
    return status_;
}

void TCommPort::SetStatus(const std::string& text) {
    std::lock_guard<std::mutex> lock(propMutex_);
    status_ = text;
}

void TCommPort::ThrowSystem(int err) { throw EPortException(SystemErrorText(err)); }

// ------------------------------------------------------------ open and close

void TCommPort::SetEnable(bool enable) {
    if (enable) {
        wantOpen_ = true;
        TTestSectionGuard guard(lock_, 0);
        if (enabled_) return;
        OpenLocked();
        if (enabled_ && onReceive_) StartReceiveThread();
    } else {
        wantOpen_ = false;
        // The receive thread's handler may be waiting for the port lock, so
        // the thread is stopped before the lock is taken.
        StopReceiveThread();
        TTestSectionGuard guard(lock_, 0);
        CloseLocked();
    }
}

void TCommPort::OpenLocked() {
    if (enabled_) return;
    const std::string path = DeviceName();
    const TPortParametrs param = Param();
    int err = 0;
    {
        std::unique_lock<std::shared_mutex> io(ioMutex_);
        err = device_->Open(path);
        if (err == 0) {
            err = device_->Configure(param);
            if (err != 0) device_->Close();
        }
        if (err == 0) {
            charTime_ = 11.0 / std::max<uint32_t>(param.BaudRate, 1);
            kernelRs485_ = -1;
        }
    }
    if (err != 0) {
        SetStatus(SystemErrorText(err));
        return;
    }
    enabled_ = true;
    SetStatus("готов");
    int purgeErr = 0;
    {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        purgeErr = device_->Purge(true, true);
    }
    if (purgeErr != 0) throw EPortException("Error PurgeComm");
}

void TCommPort::CloseLocked() {
    std::unique_lock<std::shared_mutex> io(ioMutex_);
    if (device_->Handle() < 0 && !enabled_) return;
    device_->Close();
    enabled_ = false;
    SetStatus("неактивен");
}

// Close, 10 ms, open: recovers a line whose driver got stuck. Failures are
// not reported; a failed open leaves its reason in Status.
void TCommPort::Reinitialise() {
    ++reinits_;
    TTestSectionGuard guard(lock_, 0);
    CloseLocked();
    SleepMs(10);
    try {
        OpenLocked();
    } catch (const EPortException&) {
    }
}

// ------------------------------------------------------------------ receive

int TCommPort::Receive(uint8_t* dest, uint16_t n) {
    const size_t got = ReceiveWithin(dest, n, std::nullopt);
    if (got != n) throw EPortException(ReceivedCountMessage(static_cast<long>(got), n));
    return n;
}

size_t TCommPort::ReceiveUpTo(uint8_t* dest, uint16_t n, uint32_t limitMs) {
    return ReceiveWithin(dest, n, limitMs);
}

size_t TCommPort::ReceiveWithin(uint8_t* dest, uint16_t n, std::optional<uint32_t> limitMs) {
    const TPortTimeOut t = TimeOut();
    const uint64_t count = n;
    std::shared_lock<std::shared_mutex> io(ioMutex_);
    if (device_->Handle() < 0) ThrowSystem(EBADF);

    // The read ends by itself when n octets are in, when no octet followed
    // the previous one for the interval, or when the total time is up;
    // the caller gives up waiting for it after the longer outer limit.
    const bool readAvailableOnly =
        t.ReadIntervalTimeOut == kMaxDword && t.ReadTimeoutMultiplier == 0 && t.ReadTimeoutConstant == 0;
    const bool useTotal = t.ReadTimeoutMultiplier != 0 || t.ReadTimeoutConstant != 0;
    const bool useInterval = t.ReadIntervalTimeOut != 0 && t.ReadIntervalTimeOut != kMaxDword;
    const uint64_t totalMs = count * t.ReadTimeoutMultiplier + t.ReadTimeoutConstant;
    // Up to 2^16 * 2^32 * 2^32: worked out wide, then capped.
    const unsigned __int128 outerWide =
        static_cast<unsigned __int128>(count) * t.ReadIntervalTimeOut * t.ReadTimeoutMultiplier + t.ReadTimeoutConstant;
    const uint64_t outerMs = outerWide > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(outerWide);

    const auto start = Clock::now();
    const auto totalEnd = AfterMs(start, totalMs);
    const auto outerEnd = AfterMs(start, outerMs);
    const auto limitEnd = limitMs ? AfterMs(start, *limitMs) : Clock::time_point::max();
    Clock::time_point lastOctet{};
    size_t got = 0;
    bool wasReady = false;
    for (;;) {
        if (got < count) {
            size_t done = 0;
            const int err = device_->ReadSome(dest + got, count - got, done);
            if (err != 0) ThrowSystem(err);
            if (done > 0) {
                got += done;
                lastOctet = Clock::now();
                continue;
            }
            // Readable but nothing to read: a line that was hung up. Do not
            // spin on it (the sending thread may be at real-time priority).
            if (wasReady) SleepMs(1);
        }
        if (got == count || readAvailableOnly) break;
        const auto now = Clock::now();
        bool ends = false;
        Clock::time_point readEnd = Clock::time_point::max();
        if (useTotal) {
            readEnd = totalEnd;
            ends = true;
        }
        if (useInterval && got > 0) {
            readEnd = std::min(readEnd, AfterMs(lastOctet, t.ReadIntervalTimeOut));
            ends = true;
        }
        if (limitMs) {
            readEnd = std::min(readEnd, limitEnd);
            ends = true;
        }
        if (ends && now >= readEnd) break;
        if (now >= outerEnd) throw EPortException("Тайм-аут при приёме");
        const int err = device_->WaitReadable(MsUntil(std::min(readEnd, outerEnd)), wasReady);
        if (err != 0) ThrowSystem(err);
    }
    return got;
}

// --------------------------------------------------------------------- send

void TCommPort::ClearLineErrors() {
    uint32_t errors = 0;
    size_t pending = 0;
    int err = 0;
    {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        err = device_->ClearErrors(errors, pending);
    }
    if (err != 0) ThrowSystem(err);
}

void TCommPort::Send(const uint8_t* data, uint16_t n) {
    PriorityBoost boost;
    const bool cursor = changeCursor_ && waitCursor_;
    if (cursor) waitCursor_(true);
    struct CursorBack {
        const WaitCursor* hook;
        ~CursorBack() {
            if (hook) (*hook)(false);
        }
    } cursorBack{cursor ? &waitCursor_ : nullptr};

    // The echo is ours to read; a running receive thread keeps off meanwhile.
    const bool suspend = echo_ && receiveThread_.joinable() && !receiveSuspended_;
    if (suspend) receiveSuspended_ = true;
    struct ResumeBack {
        std::atomic<bool>* flag;
        ~ResumeBack() {
            if (flag) *flag = false;
        }
    } resumeBack{suspend ? &receiveSuspended_ : nullptr};

    try {
        if (rsvClear_) {
            int err = 0;
            {
                std::shared_lock<std::shared_mutex> io(ioMutex_);
                err = device_->Handle() < 0 ? EBADF : device_->Purge(true, false);
            }
            if (err != 0) ThrowSystem(err);
        }
        {
            TTestSectionGuard guard(lock_, 2);
            ClearLineErrors();
            if (is485_) {
                Rs485Write(data, n);
            } else {
                if (kernelRs485_ == 1) {
                    // The driver's direction switching was on for an RS-485 send.
                    std::shared_lock<std::shared_mutex> io(ioMutex_);
                    device_->SetKernelRs485(false);
                    kernelRs485_ = -1;
                }
                PlainWrite(data, n);
            }
        }
        ClearLineErrors();
        if (echo_) {
            std::vector<uint8_t> scratch(n);
            try {
                Receive(scratch.data(), n);
            } catch (const EPortException&) {
                throw EPortException("Ошибка при приёме эха");
            }
        }
        ClearLineErrors();
    } catch (const EPortException&) {
        // A port closed on purpose stays closed; one that should be open is
        // given a fresh start after a run of failures.
        if (++failedSends_ > 5 && wantOpen_) {
            Reinitialise();
            SleepMs(10);
        }
        throw;
    }
}

void TCommPort::AcquireSendLock() {
    const std::string path = DevicePath();
    const std::string file = path.empty() ? SendLockPath(number_.load()) : SendLockPath(path);
    const int err = sendLock_.Acquire(file, kSendLockWaitMs);
    if (err == ETIMEDOUT) throw EPortException("Тайм-аут ожидания освобождения порта");
    if (err != 0) ThrowSystem(err);
}

void TCommPort::PlainWrite(const uint8_t* data, size_t n) {
    AcquireSendLock();
    struct Release {
        PortSendLock& lock;
        ~Release() { lock.Release(); }
    } release{sendLock_};
    WriteTimed(data, n);
}

// The write itself, inside the port lock and the send lock: n octets within
// n * multiplier + constant ms, then the same again for them to leave the
// transmitter.
void TCommPort::WriteTimed(const uint8_t* data, size_t n) {
    const TPortTimeOut t = TimeOut();
    const uint64_t limitMs = static_cast<uint64_t>(n) * t.WriteTimeoutMultiplier + t.WriteTimeoutConstant;
    bool completed = false;
    {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        if (device_->Handle() < 0) ThrowSystem(EBADF);
        const auto deadline = AfterMs(Clock::now(), limitMs);
        size_t written = 0;
        bool wasReady = false;
        for (;;) {
            size_t done = 0;
            const int err = device_->WriteSome(data + written, n - written, done);
            if (err != 0) ThrowSystem(err);
            written += done;
            if (written == n) {
                completed = true;
                break;
            }
            if (done > 0) continue;
            if (Clock::now() >= deadline) break;
            // Writable by poll() but taking nothing: wait a little instead of
            // spinning until the deadline.
            if (wasReady) SleepSeconds(0.0002);
            const int werr = device_->WaitWritable(MsUntil(deadline), wasReady);
            if (werr != 0) ThrowSystem(werr);
        }
        // What did not go out in time must not go out later, in the middle
        // of the next exchange.
        if (!completed) device_->Purge(false, true);
    }
    if (!completed) {
        if (++writeTimeouts_ >= 3) {
            Reinitialise();
            throw EPortException("Три тайм-аута передачи подряд. Переинициализация порта.");
        }
        throw EPortException("Тайм-аут при передаче");
    }
    writeTimeouts_ = 0;
    failedSends_ = 0;

    std::shared_lock<std::shared_mutex> io(ioMutex_);
    bool empty = false, exact = false;
    const int err = device_->WaitTransmitterEmpty(static_cast<int>(std::min<uint64_t>(limitMs, 86400000)), empty, exact);
    if (err != 0) ThrowSystem(err);
    if (!empty) {
        device_->Purge(false, true);
        throw EPortException("1. Тайм-аут при ожидании конца передачи");
    }
}

// RTS is the transmitter enable: up before the first octet, down only after
// the last one has left the shift register. Where the driver switches the
// direction itself, it is left to do so.
void TCommPort::Rs485Write(const uint8_t* data, size_t n) {
    int err = 0;
    {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        if (device_->Handle() < 0) ThrowSystem(EBADF);
        if (kernelRs485_ < 0) {
            err = device_->SetKernelRs485(true);
            kernelRs485_ = err == 0 ? 1 : 0;
            if (err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) err = 0;
        }
    }
    if (err != 0) ThrowSystem(err);
    if (kernelRs485_ == 1) {
        PlainWrite(data, n);
        return;
    }

    AcquireSendLock();
    struct Release {
        PortSendLock& lock;
        ~Release() { lock.Release(); }
    } release{sendLock_};

    auto setRts = [this](bool on) {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        return device_->SetRts(on);
    };
    err = setRts(true);
    if (err != 0) {
        const std::string text = SystemErrorText(err);
        SetStatus("RTS: " + text);
        throw EPortException(text);
    }
    try {
        bool whole = false;
        {
            std::shared_lock<std::shared_mutex> io(ioMutex_);
            whole = device_->SeesShiftRegister();
        }
        if (whole) {
            // The driver tells when the shift register is empty.
            WriteTimed(data, n);
        } else {
            // Only the queue is visible: one octet at a time, each given one
            // character time to leave the transmitter after the queue empties.
            for (size_t i = 0; i < n; ++i) {
                WriteTimed(data + i, 1);
                SleepSeconds(charTime_);
            }
        }
    } catch (...) {
        setRts(false);
        throw;
    }
    err = setRts(false);
    if (err != 0) {
        const std::string text = SystemErrorText(err);
        SetStatus("RTS: " + text);
        throw EPortException(text);
    }
}

// ---------------------------------------------------------------- configure

bool TCommPort::Configure() {
    if (!enabled_) {
        if (warningBox_) warningBox_("Com" + std::to_string(number_.load()) + "-" + Status());
        return false;
    }
    int probeErr = 0;
    {
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        probeErr = device_->Probe();
    }
    if (probeErr != 0)
        throw EPortException(SystemErrorText(probeErr) + " Для порта №" + std::to_string(number_.load()));
    TPortParametrs params = Param();
    TTestSectionGuard guard(lock_, 1);
    if (configureDialog_ && configureDialog_(DeviceName(), params)) {
        int err = 0;
        {
            std::shared_lock<std::shared_mutex> io(ioMutex_);
            err = device_->Configure(params);
        }
        if (err == 0) {
            SetParam(params);
            charTime_ = 11.0 / std::max<uint32_t>(params.BaudRate, 1);
            return true;
        }
        // Put the device back as it was.
        std::shared_lock<std::shared_mutex> io(ioMutex_);
        device_->Configure(Param());
    }
    if (warningBox_) warningBox_("Параметры порта не изменены !");
    return false;
}

// ----------------------------------------------------------- receive thread

void TCommPort::StartReceiveThread() {
    if (receiveThread_.joinable()) return;
    receiveThread_ = std::jthread([this](std::stop_token stop) { ReceiveLoop(stop); });
}

void TCommPort::StopReceiveThread() {
    if (!receiveThread_.joinable()) return;
    receiveThread_.request_stop();
    if (receiveThread_.get_id() == std::this_thread::get_id())
        receiveThread_.detach();  // closed from its own handler: it ends by itself
    else
        receiveThread_.join();
}

void TCommPort::ReceiveLoop(std::stop_token stop) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), NiceOf(rPriority_));
    auto onMain = [this](const std::function<void()>& call) {
        if (invoker_)
            invoker_(call);
        else
            call();
    };
    while (!stop.stop_requested()) {
        if (receiveSuspended_ || !enabled_) {
            SleepMs(1);
            continue;
        }
        try {
            uint32_t errors = 0;
            size_t pending = 0;
            int err = 0;
            bool ready = false;
            bool closed = false;
            {
                std::shared_lock<std::shared_mutex> io(ioMutex_);
                closed = device_->Handle() < 0;
                if (!closed) err = device_->ClearErrors(errors, pending);
                // Nothing waiting: sleep until octets come (or 1 ms passes,
                // for errors that come without octets).
                if (!closed && err == 0 && errors == 0 && pending == 0) err = device_->WaitReadable(1, ready);
            }
            if (closed) {
                SleepMs(1);  // being reopened
                continue;
            }
            if (err != 0) throw EPortException(SystemErrorText(err));
            if (errors != 0 || pending != 0) {
                SetStatus(LineErrorText(errors));
                if (onReceive_) {
                    auto call = [this, pending, errors] { onReceive_(*this, pending, errors); };
                    if (synchronizeRsv_)
                        onMain(call);
                    else
                        call();
                }
            }
        } catch (const std::exception& e) {
            if (onReceiveErr_) {
                const std::string text = e.what();
                onMain([this, &text] { onReceiveErr_(*this, text); });
            }
            SleepMs(1);
        }
    }
}

}  // namespace silotherm
