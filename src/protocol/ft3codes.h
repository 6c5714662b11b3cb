// Command codes and station addresses of the controller line, shared by the
// commands, the polling and the simulator that plays the equipment.
#pragma once

#include <cstdint>

namespace silotherm {

namespace ft3cmd {
inline constexpr uint8_t kReadId = 1;
inline constexpr uint8_t kSetAddress = 3;
inline constexpr uint8_t kClearArchive = 4;
inline constexpr uint8_t kSetTime = 5;
inline constexpr uint8_t kWriteParam = 7;
inline constexpr uint8_t kReadArchive = 12;
inline constexpr uint8_t kDataRequest = 20;
inline constexpr uint8_t kReadParam = 37;
inline constexpr uint8_t kReadTime = 59;
inline constexpr uint8_t kSwitchUnit = 80;
}  // namespace ft3cmd

inline constexpr uint8_t kCommutatorAddress = 0;    // switches the local units
inline constexpr uint8_t kLocalUnitAddress = 1;     // the local unit switched on
inline constexpr uint8_t kBroadcastAddress = 254;   // whichever controller is on the line
inline constexpr uint8_t kRelayTarget = 0xE0;       // switch-request target of the relay

}  // namespace silotherm
