// What a controller reports about itself in a reply: the input code (its
// error number) and the device state bits, as texts for error messages and
// for display, and the check that turns them into an EDevState failure.
#pragma once

#include <cstdint>
#include <string>

namespace silotherm {

// The input code's text; empty for 0 and for 240..255, "Ошибка №N. " for
// codes without a text of their own. Replaces the content of `text`.
void TestInputCod(std::string& text, uint8_t code);

// The error texts of the set state bits, in bit order, each followed by a
// carriage return (bit 5 has none). Replaces the content of `text`.
void TestStateDev(std::string& text, uint8_t state);

// The state for display: "Нормальное состояние" for 0, else the texts of the
// set bits joined without separator. Replaces the content of `text`.
void DecodeDevState(uint8_t state, std::string& text);

// State bits that are errors in a reply: a failed procedure, an overflowing
// event archive, a restart, a missing system parameter, a failing RAM battery.
// A running procedure or a pending event is normal traffic.
inline constexpr uint8_t kDevStateErrorMask = 0xE9;

// Function code 9 in a reply's control octet: the requested data cannot be
// transmitted.
inline constexpr uint8_t kFunctionNoData = 9;

// Throws EDevState when the input code or the error bits of the state report
// a failure, or (with noDataCheck) when the control octet's function code is
// 9. Messages end with "при ответе от контроллера с адресом N".
void CheckReplyStatus(int address, uint8_t control, uint8_t inputCode, uint8_t state,
                      bool noDataCheck);

}  // namespace silotherm
