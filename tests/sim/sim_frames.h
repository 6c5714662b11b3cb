// Raw FT3 frames for the simulator's tests: requests built with the frame
// codec, replies found, checked and unwrapped by hand, so that these tests
// see exactly what went over the line.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "protocol/ft3frame.h"

namespace silotherm::simtest {

inline ByteBuffer Request(ByteBuffer user) {
    MakePackageFT31(user, 0);
    return user;
}

inline ByteBuffer SwitchRequest(uint8_t target, bool on, uint8_t attempt = 0) {
    return Request({0x5B, 0x00, 0xFA, 0, 0, 0x50, target, static_cast<uint8_t>(on ? 1 : 0), attempt});
}

inline ByteBuffer DataRequest(unsigned channel) {
    return Request({0x5B, 0x01, 0xFA, 0, 0, 0x14, 0x10, static_cast<uint8_t>(channel & 0xFF),
                    static_cast<uint8_t>(channel >> 8), 2});
}

struct RawReply {
    size_t skipped = 0;     // octets before A0 26
    bool complete = false;  // the whole frame arrived
    bool crcOk = false;
    ByteBuffer frame;
    ByteBuffer user;        // as sent, no re-ordering
};

// The first frame in the octets.
inline std::optional<RawReply> FindReply(const ByteBuffer& octets) {
    for (size_t i = 0; i + 2 < octets.size(); ++i) {
        if (octets[i] != kFT3Start0 || octets[i + 1] != kFT3Start1) continue;
        RawReply r;
        r.skipped = i;
        const size_t len = CalcLenPackageFT3(octets[i + 2]);
        r.complete = octets.size() - i >= len;
        r.frame.assign(octets.begin() + static_cast<long>(i),
                       octets.begin() + static_cast<long>(std::min(octets.size(), i + len)));
        if (!r.complete) return r;
        ByteBuffer copy = r.frame;
        try {
            TestPackageCRC_FT3(copy, 0);
            r.crcOk = true;
        } catch (const Exception&) {
        }
        r.user = CollectUserOctetsFT3(r.frame, r.frame[2]);
        return r;
    }
    return std::nullopt;
}

inline int16_t S16(const ByteBuffer& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

// The default calculation procedure: I = (U1 − U2) / 51, R = (U4 − 2·U3) / I,
// 65535 without current.
inline double DefaultProcedure(int u1, int u2, int u3, int u4) {
    const double i = (u1 - u2) / 51.0;
    const double ui = u4 - 2.0 * u3;
    return i != 0 ? ui / i : 65535.0;
}

// R of a data reply's user data (U1..U4 at octets 10-17).
inline double ReplyResistance(const ByteBuffer& user) {
    return DefaultProcedure(S16(user, 10), S16(user, 12), S16(user, 14), S16(user, 16));
}

}  // namespace silotherm::simtest
