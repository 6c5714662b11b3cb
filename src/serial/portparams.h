// Line parameters and time-outs of a serial port. TPortParametrs keeps the
// field layout of the classic device-control record so that a settings file
// can store it whole; only the fields that mean something on this platform
// are applied to the device (see PosixSerialDevice::Configure).
#pragma once

#include <cstdint>

namespace silotherm {

// Bits of TPortParametrs::Flags.
namespace portflags {
inline constexpr uint32_t kBinary = 0x0001;
inline constexpr uint32_t kParity = 0x0002;          // check parity of received octets
inline constexpr uint32_t kOutxCtsFlow = 0x0004;
inline constexpr uint32_t kOutxDsrFlow = 0x0008;
inline constexpr uint32_t kDtrControlMask = 0x0030;  // 0 off, 1 on, 2 handshake
inline constexpr uint32_t kDtrControlShift = 4;
inline constexpr uint32_t kDsrSensitivity = 0x0040;
inline constexpr uint32_t kTxContinueOnXoff = 0x0080;
inline constexpr uint32_t kOutX = 0x0100;
inline constexpr uint32_t kInX = 0x0200;
inline constexpr uint32_t kErrorChar = 0x0400;
inline constexpr uint32_t kNull = 0x0800;
inline constexpr uint32_t kRtsControlMask = 0x3000;  // 0 off, 1 on, 2 handshake, 3 toggle
inline constexpr uint32_t kRtsControlShift = 12;
inline constexpr uint32_t kAbortOnError = 0x4000;
}  // namespace portflags

// Parity values: 0 none, 1 odd, 2 even, 3 mark, 4 space.
// StopBits values: 0 one, 1 one and a half, 2 two.
struct TPortParametrs {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 9600;
    uint32_t Flags = portflags::kBinary | (1u << portflags::kDtrControlShift);  // 17
    uint16_t wReserved = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    uint16_t wReserved1 = 0;

    bool operator==(const TPortParametrs&) const = default;

    // The values the main window's port starts with: 19200 8N1, DTR on,
    // no flow control, RTS not driven by the line service.
    static TPortParametrs MainWindowDefaults();
};

// Milliseconds. A read ends when the requested octets have arrived, when no
// octet followed the previous one for ReadIntervalTimeOut (0: no such limit),
// or when n * ReadTimeoutMultiplier + ReadTimeoutConstant have passed in all.
// A write of n octets may take n * WriteTimeoutMultiplier + WriteTimeoutConstant.
struct TPortTimeOut {
    uint32_t ReadIntervalTimeOut = 50;
    uint32_t ReadTimeoutMultiplier = 50;
    uint32_t ReadTimeoutConstant = 0;
    uint32_t WriteTimeoutMultiplier = 5;
    uint32_t WriteTimeoutConstant = 10;

    bool operator==(const TPortTimeOut&) const = default;

    static TPortTimeOut MainWindowDefaults();
};

static_assert(sizeof(TPortParametrs) == 28, "the record is stored whole, in its classic layout");

inline TPortParametrs TPortParametrs::MainWindowDefaults() {
    TPortParametrs p;
    p.DCBlength = 28;
    p.BaudRate = 19200;
    p.Flags = 1u << portflags::kDtrControlShift;  // 16
    p.ByteSize = 8;
    p.Parity = 0;
    p.StopBits = 0;
    return p;
}

inline TPortTimeOut TPortTimeOut::MainWindowDefaults() {
    return TPortTimeOut{50, 50, 100, 10, 5};
}

}  // namespace silotherm
