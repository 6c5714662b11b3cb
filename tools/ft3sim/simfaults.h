// The faults an operator of the simulator switches on at run time. Most
// count down over the replies they change; a few hold until cleared.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <set>
#include <string>

namespace silotherm::ft3sim {

enum class FaultKind {
    NoReply,       // the reply is lost (the request was carried out)
    Noise,         // value: octets of noise (never 0xA0) before the reply; with the
                   // option, false starts among them
    Crc,           // the CRC of block 0 is damaged
    OldLayout,     // the reply comes in the old link-header layout
    InputCode,     // value: input code in the reply (status bit of the command set)
    State,         // value: device state bits in the reply (status bit set)
    OtherChannel,  // a data reply names the next suspension's channel
    Delay,         // value: milliseconds before the reply goes out
    Cut,           // value: only that many octets of the reply frame go out
    NotAccepted,   // function code 1, "data not accepted"; a write is not applied
    WrongParam,    // a parameter reply names the next parameter number
    NoData,        // function code 9, "requested data cannot be transmitted"
    NoStatus,      // the command octet's status bit clear: input code and state go unchecked
};
inline constexpr size_t kFaultKinds = 13;

inline constexpr int kFaultForever = INT_MAX;

class SimFaults {
public:
    // Arms a fault for the next `count` replies it applies to, optionally
    // only for replies of the station `addr` (-1: any), with its value and
    // whether its option word was given.
    void Arm(FaultKind kind, int count, int value, int addr, bool option = false);
    // Whether the fault is armed for a reply of `addr`, without using it up.
    bool Pending(FaultKind kind, int addr) const;
    // Uses up one count when armed for `addr`; the fault's value and option
    // come back in `value` and `option`.
    bool Take(FaultKind kind, int addr, int* value = nullptr, bool* option = nullptr);

    bool Echo() const { return echo_; }
    void SetEcho(bool on) { echo_ = on; }
    bool UnitNeverOn(int unit) const { return deadUnits_.count(unit) != 0; }
    void AddDeadUnit(int unit) { deadUnits_.insert(unit); }

    void Clear();

private:
    struct Slot {
        int remaining = 0;
        int value = 0;
        int addr = -1;
        bool option = false;
    };
    std::array<Slot, kFaultKinds> slots_{};
    bool echo_ = false;
    std::set<int> deadUnits_;
};

}  // namespace silotherm::ft3sim
