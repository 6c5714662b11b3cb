// TCommPort: the serial port through which all controller traffic passes.
//
// It opens one port (by number, or by an explicit device path), sends blocks
// of octets plainly or on an RS-485 line, optionally reads back the echo of
// what it sent, and reads a requested number of octets with the classic
// interval / multiplier / constant time-outs. Every failure of Send and
// Receive is an EPortException with the operator's (Russian) text; an open
// that fails is not an exception but leaves Enable() false with the reason in
// Status().
//
// Threads: Send and Receive may be called from any thread; callers serialise
// whole request/reply exchanges themselves (GlobalFT3Lock()). The port's own
// lock (identifier 111) guards open, close, the settings dialog and the write,
// and is re-entrant. Sending on one port is also exclusive across processes
// (a per-port lock file, waited for at most 1000 ms).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "common/errors.h"
#include "serial/portparams.h"
#include "serial/sendlock.h"
#include "serial/serialdevice.h"
#include "serial/testcriticalsection.h"

namespace silotherm {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// "Принято %d байт%s ожидалось %d байт%s" with the Russian count suffixes.
std::string ReceivedCountMessage(long received, long expected);

class TCommPort {
public:
    // sender, pending octet count, line error bits (lineerror::)
    using ReceiveHandler = std::function<void(TCommPort&, size_t, uint32_t)>;
    using ReceiveErrorHandler = std::function<void(TCommPort&, const std::string&)>;
    // Runs a call on the main thread (and waits for it); without one, the
    // receive handlers are called on the receive thread.
    using MainThreadInvoker = std::function<void(const std::function<void()>&)>;
    // The settings dialog: edits the parameters of the named device, true
    // when the operator confirmed.
    using ConfigureDialog = std::function<bool(const std::string& device, TPortParametrs&)>;
    using WarningBox = std::function<void(const std::string&)>;
    using WaitCursor = std::function<void(bool busy)>;

    // The component defaults; the real tty device unless a test gives another.
    explicit TCommPort(std::unique_ptr<ISerialDevice> device = nullptr);
    ~TCommPort();
    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;

    // Sets the values the main window's port is configured with (19200 8N1,
    // time-outs 50/50/100/10/5, RsvClear on, ChangeCursor off).
    void ApplyMainWindowDefaults();

    int Number() const { return number_.load(); }
    // Closes the port if it is open; the caller reopens.
    void SetNumber(int number);
    // When not empty, the device opened instead of the numbered one (a
    // pseudo-terminal, a symlink). Closes the port if it is open.
    std::string DevicePath() const;
    void SetDevicePath(const std::string& path);
    // The device that opening uses now.
    std::string DeviceName() const;

    // The open descriptor, or -1.
    int Handle() const;
    bool Enable() const { return enabled_.load(); }
    // Opens or closes; nothing when unchanged. A failed open leaves Enable()
    // false with the reason in Status().
    void SetEnable(bool enable);

    bool Echo() const { return echo_.load(); }
    void SetEcho(bool echo) { echo_ = echo; }
    bool is485() const { return is485_.load(); }
    void Setis485(bool on) { is485_ = on; }

    // Applied at the next open (or by Configure).
    TPortParametrs Param() const;
    void SetParam(const TPortParametrs& param);
    TPortTimeOut TimeOut() const;
    void SetTimeOut(const TPortTimeOut& timeOut);

    std::string Status() const;

    bool ChangeCursor() const { return changeCursor_.load(); }
    void SetChangeCursor(bool on) { changeCursor_ = on; }
    bool RsvClear() const { return rsvClear_.load(); }
    void SetRsvClear(bool on) { rsvClear_ = on; }
    TThreadPriority RPriority() const { return rPriority_.load(); }
    void SetRPriority(TThreadPriority p) { rPriority_ = p; }
    bool SynchronizeRsv() const { return synchronizeRsv_.load(); }
    void SetSynchronizeRsv(bool on) { synchronizeRsv_ = on; }

    // Handlers and hooks are set before the port is opened. With an OnReceive
    // handler, opening starts a receive thread that reports pending octets
    // and line errors; without one (the main window's case) all reading is
    // done by Receive.
    void SetOnReceive(ReceiveHandler handler) { onReceive_ = std::move(handler); }
    void SetOnReceiveErr(ReceiveErrorHandler handler) { onReceiveErr_ = std::move(handler); }
    void SetMainThreadInvoker(MainThreadInvoker invoker) { invoker_ = std::move(invoker); }
    void SetConfigureDialog(ConfigureDialog dialog) { configureDialog_ = std::move(dialog); }
    void SetWarningBox(WarningBox box) { warningBox_ = std::move(box); }
    void SetWaitCursor(WaitCursor cursor) { waitCursor_ = std::move(cursor); }

    // Returns when the octets are on the line (and their echo is read back).
    void Send(const uint8_t* data, uint16_t n);
    // Reads exactly n octets; returns n.
    int Receive(uint8_t* dest, uint16_t n);
    // Reads as Receive does, the read also ending limitMs after it began;
    // returns how many octets came (fewer than n when the read ended early)
    // instead of failing on the count. Line failures and "Тайм-аут при
    // приёме" are thrown as by Receive.
    size_t ReceiveUpTo(uint8_t* dest, uint16_t n, uint32_t limitMs);
    // The settings dialog for the open port; true when new parameters were
    // applied.
    bool Configure();

    // Runs of consecutive write time-outs and failed sends (for diagnostics).
    int WriteTimeoutCount() const { return writeTimeouts_.load(); }
    int FailedSendCount() const { return failedSends_.load(); }
    // How many times the port was closed and reopened to recover.
    int ReinitCount() const { return reinits_.load(); }

    TTestCriticalSection& Lock() { return lock_; }

private:
    void OpenLocked();   // port lock held
    void CloseLocked();  // port lock held
    void Reinitialise();
    void SetStatus(const std::string& text);
    size_t ReceiveWithin(uint8_t* dest, uint16_t n, std::optional<uint32_t> limitMs);
    void ClearLineErrors();
    void PlainWrite(const uint8_t* data, size_t n);
    void WriteTimed(const uint8_t* data, size_t n);
    void Rs485Write(const uint8_t* data, size_t n);
    void AcquireSendLock();
    void StartReceiveThread();
    void StopReceiveThread();
    void ReceiveLoop(std::stop_token stop);
    [[noreturn]] void ThrowSystem(int err);

    std::unique_ptr<ISerialDevice> device_;
    TTestCriticalSection lock_{111};
    // Shared by the users of the open descriptor, exclusive while it is
    // opened or closed, so that nobody reads from a closed (or reused) one.
    mutable std::shared_mutex ioMutex_;
    mutable std::mutex propMutex_;  // Status, Param, TimeOut, DevicePath

    std::atomic<int> number_{0};
    std::string devicePath_;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> wantOpen_{false};  // the owner asked for the port open
    std::atomic<bool> echo_{false};
    std::atomic<bool> is485_{false};
    TPortParametrs param_;
    TPortTimeOut timeOut_;
    std::string status_ = "отсутствует";
    std::atomic<bool> changeCursor_{true};
    std::atomic<bool> rsvClear_{false};
    std::atomic<TThreadPriority> rPriority_{TThreadPriority::tpLower};
    std::atomic<bool> synchronizeRsv_{true};

    ReceiveHandler onReceive_;
    ReceiveErrorHandler onReceiveErr_;
    MainThreadInvoker invoker_;
    ConfigureDialog configureDialog_;
    WarningBox warningBox_;
    WaitCursor waitCursor_;

    std::atomic<int> writeTimeouts_{0};
    std::atomic<int> failedSends_{0};
    std::atomic<int> reinits_{0};
    double charTime_ = 11.0 / 9600;  // seconds per octet
    int kernelRs485_ = -1;           // -1 not tried since open, 0 not offered/off, 1 on
    PortSendLock sendLock_;

    std::jthread receiveThread_;
    std::atomic<bool> receiveSuspended_{false};
};

}  // namespace silotherm
