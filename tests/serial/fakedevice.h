// A scripted serial device for what a pseudo-terminal cannot do: RTS control,
// the driver's RS-485 mode, a transmitter that never empties, a device that
// stops taking octets, line errors. It logs every call that matters with its
// time, and the test keeps a handle on the shared state after the port owns
// the device.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/serialdevice.h"

namespace serialtest {

// Everything a test scripts and everything the fake records lives here, shared with the
// FakeDevice. The mutex m guards every field, and Deliver signals cv so that a WaitReadable
// already waiting wakes on new octets.
struct FakeLine {
    using Clock = std::chrono::steady_clock;
    struct Event {
        std::string what;
        Clock::time_point at;
    };

    std::mutex m;
    std::condition_variable cv;
    // Script
    int openError = 0;
    int rtsError = 0;
    // Defaults to ENOTTY, so SetKernelRs485 fails unless the test sets this to 0.
    int kernelRs485Error = ENOTTY;
    int clearErrorsError = 0;
    int probeError = 0;
    bool seesShiftRegister = true;
    bool stuck = false;           // takes no more octets
    bool txNeverEmpties = false;  // the last octets never leave
    uint32_t pendingErrors = 0;   // reported once by the next ClearErrors
    std::deque<uint8_t> rx;
    // Record
    std::vector<Event> log;
    std::vector<uint8_t> sent;
    int opens = 0;
    int closes = 0;

    // Takes no lock: every FakeDevice caller already holds m, and a test that calls it directly
    // must take m first.
    void Add(const std::string& what) { log.push_back({what, Clock::now()}); }
    // Appends under m and wakes every waiter, whose predicate then sees rx non-empty.
    void Deliver(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(m);
        rx.insert(rx.end(), bytes.begin(), bytes.end());
        cv.notify_all();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<std::string> out;
        for (const auto& e : log) out.push_back(e.what);
        return out;
    }
};

class FakeDevice final : public silotherm::ISerialDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {}

    // A scripted openError is returned before anything is counted or logged, and open_ keeps its
    // value.
    int Open(const std::string&) override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (line_->openError) return line_->openError;
        ++line_->opens;
        line_->Add("open");
        open_ = true;
        return 0;
    }
    // Closing a device that is not open does nothing, so a double close is counted once.
    void Close() override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (!open_) return;
        ++line_->closes;
        line_->Add("close");
        open_ = false;
    }
    int Handle() const override { return open_ ? 42 : -1; }
    int Configure(const silotherm::TPortParametrs&) override { return 0; }
    int Probe() override {
        std::lock_guard<std::mutex> lock(line_->m);
        return line_->probeError;
    }
    // An input purge empties rx without logging. Only an output purge is logged: "purge all" when
    // both sides are purged, "purge-out" when only the output is. With both flags false nothing
    // happens.
    int Purge(bool input, bool output) override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (input) line_->rx.clear();
        if (output) line_->Add(input ? "purge all" : "purge-out");
        return 0;
    }
    // pending is the number of octets still queued in rx, e.g. 3 after Deliver of three octets
    // with no ReadSome since.
    int ClearErrors(uint32_t& errors, size_t& pending) override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (line_->clearErrorsError) return line_->clearErrorsError;
        errors = line_->pendingErrors;
        line_->pendingErrors = 0;
        pending = line_->rx.size();
        return 0;
    }
    // While stuck, the call succeeds with done = 0 and logs nothing, so the caller sees a device
    // that takes no octets rather than an error. Otherwise all n octets are taken at once.
    int WriteSome(const uint8_t* data, size_t n, size_t& done) override {
        std::lock_guard<std::mutex> lock(line_->m);
        done = 0;
        if (line_->stuck) return 0;
        done = n;
        line_->sent.insert(line_->sent.end(), data, data + n);
        line_->Add("write " + std::to_string(n));
        return 0;
    }
    // Never blocks: it copies min(n, rx.size()) octets, and gives done = 0 with return 0 when rx
    // is empty.
    int ReadSome(uint8_t* data, size_t n, size_t& done) override {
        std::lock_guard<std::mutex> lock(line_->m);
        done = 0;
        while (done < n && !line_->rx.empty()) {
            data[done++] = line_->rx.front();
            line_->rx.pop_front();
        }
        return 0;
    }
    int WaitReadable(int timeoutMs, bool& ready) override {
        std::unique_lock<std::mutex> lock(line_->m);
        // The predicate is checked before waiting and after each wake. So ready is true at once
        // when octets are already queued, and false only if rx is still empty when timeoutMs runs
        // out.
        ready = line_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !line_->rx.empty(); });
        return 0;
    }
    // A device that takes nothing stays unwritable for the whole wait.
    int WaitWritable(int timeoutMs, bool& ready) override {
        // The flag is read under m but the sleep happens outside it, so Deliver and the other
        // calls are not held back for the whole wait.
        bool stuck;
        {
            std::lock_guard<std::mutex> lock(line_->m);
            stuck = line_->stuck;
        }
        if (stuck) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        ready = !stuck;
        return 0;
    }
    // exact mirrors seesShiftRegister. With txNeverEmpties set, the call sleeps the full timeout
    // without the lock and answers empty = false; otherwise it answers at once and logs "drained".
    int WaitTransmitterEmpty(int timeoutMs, bool& empty, bool& exact) override {
        bool never;
        {
            std::lock_guard<std::mutex> lock(line_->m);
            never = line_->txNeverEmpties;
            exact = line_->seesShiftRegister;
        }
        if (never) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        std::lock_guard<std::mutex> lock(line_->m);
        empty = !never;
        if (empty) line_->Add("drained");
        return 0;
    }
    bool SeesShiftRegister() const override {
        std::lock_guard<std::mutex> lock(line_->m);
        return line_->seesShiftRegister;
    }
    int SetRts(bool on) override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (line_->rtsError) return line_->rtsError;
        line_->Add(on ? "rts on" : "rts off");
        return 0;
    }
    int SetKernelRs485(bool on) override {
        std::lock_guard<std::mutex> lock(line_->m);
        if (line_->kernelRs485Error) return line_->kernelRs485Error;
        line_->Add(on ? "rs485 on" : "rs485 off");
        return 0;
    }

private:
    std::shared_ptr<FakeLine> line_;
    // Kept per device rather than in FakeLine; Handle reads it without taking m.
    bool open_ = false;
};

}  // namespace serialtest
