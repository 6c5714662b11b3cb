// The operations TCommPort needs of a serial device. The real one is a tty
// (PosixSerialDevice); tests put in a fake for what a pseudo-terminal cannot
// show (RTS, a transmitter that never empties, line errors).
//
// Results are 0 (or a count) on success and a positive errno value on failure;
// TCommPort turns errno values into the system's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/portparams.h"

namespace silotherm {

// Line error bits reported by ClearErrors.
namespace lineerror {
inline constexpr uint32_t kRxOver = 0x0001;    // input queue overflow
inline constexpr uint32_t kOverrun = 0x0002;   // character lost in the UART
inline constexpr uint32_t kParity = 0x0004;
inline constexpr uint32_t kFrame = 0x0008;
inline constexpr uint32_t kBreak = 0x0010;
inline constexpr uint32_t kTxFull = 0x0100;
}  // namespace lineerror

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens the device for reading and writing, for this process only.
    virtual int Open(const std::string& path) = 0;
    virtual void Close() = 0;
    // The descriptor, or -1 when closed.
    virtual int Handle() const = 0;

    // Raw mode with the given line parameters.
    virtual int Configure(const TPortParametrs& params) = 0;
    // Reads the device's current line settings back: 0 while it answers.
    virtual int Probe() = 0;
    // Discards unread input and/or unsent output.
    virtual int Purge(bool input, bool output) = 0;
    // Line errors since the last call (lineerror bits) and the number of
    // received octets waiting.
    virtual int ClearErrors(uint32_t& errors, size_t& pending) = 0;

    // Non-blocking transfer of what the device takes or has now; `done` gets
    // the count (0 when nothing could move).
    virtual int WriteSome(const uint8_t* data, size_t n, size_t& done) = 0;
    virtual int ReadSome(uint8_t* data, size_t n, size_t& done) = 0;
    // Waits at most timeoutMs for the device to become readable / writable;
    // `ready` false on time-out.
    virtual int WaitReadable(int timeoutMs, bool& ready) = 0;
    virtual int WaitWritable(int timeoutMs, bool& ready) = 0;
    // Waits at most timeoutMs until every written octet has left the
    // transmitter; `empty` false on time-out. `exact` tells whether the
    // device could see its shift register too (false: only the queue).
    virtual int WaitTransmitterEmpty(int timeoutMs, bool& empty, bool& exact) = 0;
    // Whether WaitTransmitterEmpty can see the shift register, so that "empty"
    // means the last octet has fully left.
    virtual bool SeesShiftRegister() const = 0;

    // RTS as transmitter enable.
    virtual int SetRts(bool on) = 0;
    // The driver's own RS-485 direction switching; ENOTTY (or EINVAL) when
    // the driver does not offer it.
    virtual int SetKernelRs485(bool on) = 0;
};

}  // namespace silotherm
