// A tty (a serial port, a USB adapter or a pseudo-terminal) in raw mode.
// Exclusive use: TIOCEXCL keeps other ordinary processes out, and an flock on
// the device keeps out those that TIOCEXCL does not stop (root, and our own
// copies).
#pragma once

#include "serial/serialdevice.h"

struct serial_icounter_struct;

namespace silotherm {

class PosixSerialDevice final : public ISerialDevice {
public:
    PosixSerialDevice() = default;
    ~PosixSerialDevice() override { Close(); }
    PosixSerialDevice(const PosixSerialDevice&) = delete;
    PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

    int Open(const std::string& path) override;
    void Close() override;
    int Handle() const override { return fd_; }
    int Configure(const TPortParametrs& params) override;
    int Probe() override;
    int Purge(bool input, bool output) override;
    int ClearErrors(uint32_t& errors, size_t& pending) override;
    int WriteSome(const uint8_t* data, size_t n, size_t& done) override;
    int ReadSome(uint8_t* data, size_t n, size_t& done) override;
    int WaitReadable(int timeoutMs, bool& ready) override;
    int WaitWritable(int timeoutMs, bool& ready) override;
    int WaitTransmitterEmpty(int timeoutMs, bool& empty, bool& exact) override;
    bool SeesShiftRegister() const override { return hasLineStatus_; }
    int SetRts(bool on) override;
    int SetKernelRs485(bool on) override;

private:
    int WaitFor(short events, int timeoutMs, bool& ready);
    void RememberCounters(const serial_icounter_struct& counters);

    int fd_ = -1;
    bool hasLineStatus_ = false;  // the driver reports its shift register
    bool hasCounters_ = true;     // the driver keeps line error counters
    long charTimeNs_ = 572917;    // one octet (11 bits) at the configured rate
    // Line error counters at the last ClearErrors.
    int frame_ = 0, overrun_ = 0, parity_ = 0, brk_ = 0, bufOverrun_ = 0;
};

}  // namespace silotherm
