#include "ft3exchange.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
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

std::string EchoOnlyMessage(int address) {
    return "Вернулось только эхо запроса (на линии с эхом включите «Эхо»), нет ответа от контроллера с адресом " +
           std::to_string(address);
}

void SendFrame(TCommPort& port, const ByteBuffer& frame) {
    // The port counts in 16 bits; a longer run is no frame of ours.
    if (frame.size() > 0xFFFF) throw EShareFT3Exception("Выход за границы массива");
    port.Send(frame.data(), static_cast<uint16_t>(frame.size()));
}

// The octets of the line as the search sees them: those given back to it
// first (what a false start's read took in vain), then the port's.
class LineReader {
public:
    explicit LineReader(TCommPort& port) : port_(port) {}

    // One octet; fails as the port's Receive does.
    uint8_t Next() {
        if (next_ < back_.size()) return back_[next_++];
        uint8_t octet = 0;
        port_.Receive(&octet, 1);
        return octet;
    }

    // Up to n octets into dest, those from the port within limitMs; returns
    // how many came.
    size_t Read(uint8_t* dest, size_t n, uint32_t limitMs) {
        size_t got = std::min(n, back_.size() - next_);
        std::copy_n(back_.begin() + static_cast<long>(next_), got, dest);
        next_ += got;
        if (got < n) got += port_.ReceiveUpTo(dest + got, static_cast<uint16_t>(n - got), limitMs);
        return got;
    }

    // Puts octets back in front of everything not yet read.
    void GiveBack(const uint8_t* data, size_t n) {
        ByteBuffer rest(data, data + n);
        rest.insert(rest.end(), back_.begin() + static_cast<long>(next_), back_.end());
        back_.swap(rest);
        next_ = 0;
    }

private:
    TCommPort& port_;
    ByteBuffer back_;
    size_t next_ = 0;
};

// The search of FindMessageFT3 on a line reader; the caller holds the lock.
void FindStart(LineReader& line, uint8_t address, ByteBuffer& buffer, uint8_t limit) {
    buffer.assign({kFT3Start0, kFT3Start1, 0});
    int state = 0;
    const int reads = limit + 1;
    for (int i = 0; i < reads; ++i) {
        uint8_t octet = 0;
        try {
            octet = line.Next();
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

// How long the rest of a frame may take: its octets on the wire at the
// port's speed (one character time, 11 / baud seconds, each), plus the
// reply time-out of the port (that of a one-octet read). A false start, A0 26
// and a large length octet followed by silence, then costs a few hundred
// milliseconds instead of the length times the inter-octet time-out.
uint32_t RestLimitMs(const TCommPort& port, size_t octets) {
    const uint64_t baud = std::max<uint32_t>(port.Param().BaudRate, 1);
    const uint64_t wireMs = (octets * 11 * 1000 + baud - 1) / baud;
    const TPortTimeOut t = port.TimeOut();
    const uint64_t replyMs = uint64_t{t.ReadTimeoutMultiplier} + t.ReadTimeoutConstant;
    return static_cast<uint32_t>(std::min<uint64_t>(wireMs + replyMs, UINT32_MAX));
}

// Sends the request frame in `buffer` and reads the reply frame into it,
// holding the lock throughout. With `repeat` the reply is searched for again
// until waitMs have passed since the send ended (search failures wrapped);
// otherwise once (search failures as they are). Within that:
// - a frame octet-for-octet equal to the request is its echo (a line that
//   echoes while the port's Echo is off), not a reply: it is skipped;
// - a frame whose rest does not come within its time on the wire is a false
//   start (or a reply cut short): what came of it goes back to the search.
// When nothing better comes, the last short read's port message stands
// unchanged, else the echo's, else the search failure.
// Returns the clock difference between the send and the reply, or -1.
int64_t Transfer(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs, bool repeat, const FT3Clock* clock) {
    const int address = RequestAddress(buffer);
    const auto wait = std::chrono::milliseconds(waitMs);
    std::lock_guard<TTestCriticalSection> lock(GlobalFT3Lock());
    const ByteBuffer request = buffer;
    try {
        SendFrame(port, buffer);
    } catch (const Exception& e) {
        ThrowWrapped(e, address);
    }
    const auto sendEnded = SteadyClock::now();
    int64_t sentAt = -1;
    if (clock && *clock) sentAt = (*clock)();

    LineReader line(port);
    std::optional<EPortException> shortRead;
    bool echoSeen = false;
    int attempts = 0;
    // Whether the wait (or the single search) is used up.
    auto over = [&] { return repeat ? SteadyClock::now() - sendEnded >= wait : attempts > (echoSeen ? 1 : 0); };
    auto fail = [&](const Exception* searchFailure) {
        if (shortRead) throw *shortRead;
        if (echoSeen) {
            const ENoReply echo(EchoOnlyMessage(address));
            if (repeat) ThrowWrapped(echo, address);
            throw echo;
        }
        if (repeat) ThrowWrapped(*searchFailure, address);
        throw ENoReply(searchFailure->what());
    };
    for (;;) {
        ++attempts;
        try {
            FindStart(line, static_cast<uint8_t>(address), buffer, kFT3SearchLimit);
        } catch (const ENoReply& e) {
            if (over()) fail(&e);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const size_t rest = CalcLenPackageFT3(buffer[2]) - 3u;
        buffer.resize(rest + 3);
        const size_t got = line.Read(buffer.data() + 3, rest, RestLimitMs(port, rest));
        if (got < rest) {
            // The search goes on behind the start octets: the length octet
            // itself may be the start of the real reply.
            line.GiveBack(buffer.data() + 2, got + 1);
            shortRead.emplace(ReceivedCountMessage(static_cast<long>(got), static_cast<long>(rest)));
            if (!repeat || over()) throw *shortRead;
            continue;
        }
        if (buffer == request) {
            echoSeen = true;
            if (over()) fail(nullptr);
            continue;
        }
        break;
    }
    if (clock && *clock && sentAt >= 0) return (*clock)() - sentAt;
    return -1;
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
    std::lock_guard<TTestCriticalSection> lock(GlobalFT3Lock());
    LineReader line(port);
    FindStart(line, address, buffer, limit);
}

void ExchangeFT3Wait(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs) {
    Transfer(port, buffer, waitMs, true, nullptr);
    ExtractPackageFT31(buffer);
}

void ExchangeFT3(TCommPort& port, ByteBuffer& buffer) {
    Transfer(port, buffer, 0, false, nullptr);
    ExtractPackageFT31(buffer);
}

int64_t ExchangeFT3Ex(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs, const FT3Clock& clock) {
    const int64_t elapsed = Transfer(port, buffer, waitMs, true, &clock);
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
