#include "ft3exchange.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/errors.h"
#include "protocol/ft3status.h"
#include "serial/commport.h"
#include "serial/testcriticalsection.h"

namespace silotherm {

namespace {

using SteadyClock = std::chrono::steady_clock;

const std::string kForController = " для контроллера с адресом ";
const std::string kAtController = " при ответе от контроллера с адресом ";

// The destination of the request frame, the controller the messages name.
int RequestAddress(const ByteBuffer& frame) { return frame.size() > 4 ? frame[4] : 0; }

[[noreturn]] void ThrowWrapped(const std::exception& e, int address) {
    throw ENoReply(e.what() + kForController + std::to_string(address) + "\r");
}

void SendFrame(TCommPort& port, const ByteBuffer& frame) {
    // The port counts in 16 bits; a longer run is no frame of ours.
    if (frame.size() > 0xFFFF) throw EShareFT3Exception("Выход за границы массива");
    port.Send(frame.data(), static_cast<uint16_t>(frame.size()));
}

// Reads the frame behind A0 26 L; `buffer` holds those three octets.
void ReceiveRest(TCommPort& port, ByteBuffer& buffer, int address) {
    const uint16_t length = CalcLenPackageFT3(buffer[2]);
    buffer.resize(length);
    const int expected = length - 3;
    const int got = port.Receive(buffer.data() + 3, static_cast<uint16_t>(expected));
    if (got != expected)
        throw ENoReply("Не совпала длина при ответе от контроллера с адресом " + std::to_string(address));
}

// The exchange of ExchangeFT3Wait / ExchangeFT3Ex up to the unwrapping.
// Returns the clock difference, or -1.
int64_t Transfer(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs, const FT3Clock* clock) {
    const int address = RequestAddress(buffer);
    const auto wait = std::chrono::milliseconds(waitMs);
    int64_t result = -1;
    std::lock_guard<TTestCriticalSection> lock(GlobalFT3Lock());
    int64_t sentAt = -1;
    try {
        SendFrame(port, buffer);
        const auto sendEnded = SteadyClock::now();
        if (clock && *clock) sentAt = (*clock)();
        for (;;) {
            try {
                FindMessageFT3(port, static_cast<uint8_t>(address), buffer, kFT3SearchLimit);
                break;
            } catch (const Exception&) {
                if (SteadyClock::now() - sendEnded >= wait) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } catch (const Exception& e) {
        ThrowWrapped(e, address);
    }
    ReceiveRest(port, buffer, address);
    if (clock && *clock && sentAt >= 0) result = (*clock)() - sentAt;
    return result;
}

void Unwrap(ByteBuffer& buffer, int address) {
    const size_t n = std::min<size_t>(buffer[2], buffer.size() - 1);
    try {
        ByteBuffer user = CollectUserOctetsFT3(buffer, n);
        buffer.swap(user);
    } catch (const EShareFT3Exception& e) {
        throw ENoReply(e.what() + kAtController + std::to_string(address));
    }
}

void VerifyCrc(ByteBuffer& buffer, int address) {
    try {
        TestPackageCRC_FT3(buffer, 0);
    } catch (const Exception& e) {
        throw EErrCRC(e.what() + kAtController + std::to_string(address));
    }
}

// A buffer too short for the link header (frame octets 3..8) is refused
// before any of it is read, and so is one too long for 16-bit positions.
void RequireHeader(const ByteBuffer& buffer, int address) {
    if (buffer.size() < 9 || buffer.size() > kFT3MaxPosition)
        throw ENoReply("Выход за границы массива" + kAtController + std::to_string(address));
}

}  // namespace

void FindMessageFT3(TCommPort& port, uint8_t address, ByteBuffer& buffer, uint8_t limit) {
    buffer.assign({kFT3Start0, kFT3Start1, 0});
    std::lock_guard<TTestCriticalSection> lock(GlobalFT3Lock());
    int state = 0;
    const int reads = limit + 1;
    for (int i = 0; i < reads; ++i) {
        uint8_t octet = 0;
        try {
            port.Receive(&octet, 1);
        } catch (const Exception&) {
            throw ENoReply("Нет ответа от контроллера с адресом " + std::to_string(address));
        }
        switch (state) {
            case 0:
                if (octet == kFT3Start0) state = 1;
                break;
            case 1:
                // A second A0 starts nothing: A0 A0 26 is no start.
                state = octet == kFT3Start1 ? 2 : 0;
                break;
            default:
                buffer[2] = octet;
                return;
        }
    }
    throw ENoReply("Нет лидера в ответе от контроллера с адресом " + std::to_string(address));
}

void ExchangeFT3Wait(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs) {
    Transfer(port, buffer, waitMs, nullptr);
    ExtractPackageFT31(buffer);
}

void ExchangeFT3(TCommPort& port, ByteBuffer& buffer) {
    const int address = RequestAddress(buffer);
    {
        std::lock_guard<TTestCriticalSection> lock(GlobalFT3Lock());
        try {
            SendFrame(port, buffer);
        } catch (const Exception& e) {
            ThrowWrapped(e, address);
        }
        FindMessageFT3(port, static_cast<uint8_t>(address), buffer, kFT3SearchLimit);
        ReceiveRest(port, buffer, address);
    }
    ExtractPackageFT31(buffer);
}

int64_t ExchangeFT3Ex(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs, const FT3Clock& clock) {
    const int64_t elapsed = Transfer(port, buffer, waitMs, &clock);
    ExtractPackageFT31(buffer);
    return elapsed;
}

void ExtractPackageFT31(ByteBuffer& buffer) {
    const bool newLayout = buffer.size() > 3 && TestNew(buffer[3]);
    const size_t sourceAt = newLayout ? 5 : 4;
    const int address = buffer.size() > sourceAt ? buffer[sourceAt] : 0;
    RequireHeader(buffer, address);
    VerifyCrc(buffer, address);
    if (!newLayout) {
        std::swap(buffer[4], buffer[5]);
        std::swap(buffer[6], buffer[7]);
        std::swap(buffer[7], buffer[8]);
    }
    if (buffer[8] & 0x80) CheckReplyStatus(address, buffer[3], buffer[6], buffer[7], true);
    Unwrap(buffer, address);
}

void ExtractPackageFT3(ByteBuffer& buffer) {
    const int address = buffer.size() > 4 ? buffer[4] : 0;
    RequireHeader(buffer, address);
    VerifyCrc(buffer, address);
    CheckReplyStatus(address, buffer[3], buffer[7], buffer[8], false);
    Unwrap(buffer, address);
}

}  // namespace silotherm
