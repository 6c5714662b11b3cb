// Reading the reply to the data request (command 0x14): reply octet 6 holds
// the channel-count code; code 15 puts the count itself in octet 7 and moves
// everything behind it by one octet. The helpers take the reply's user data
// as the exchange returns it and never read past it: a reply too short for
// the octet asked for fails with EShareFT3Exception "Выход за границы массива".
#pragma once

#include <cstdint>

#include "protocol/ft3frame.h"

namespace silotherm {

// 1, 8, 16, 32, 64 for the codes 1-5, octet 7 for code 15; any other code
// fails with EShareFT3Exception "Код числа каналов %d не поддерживается".
uint8_t GetCountDT_14(const ByteBuffer& reply);
uint16_t GetAddrCH_14(const ByteBuffer& reply);
// Bits 0-3 of the format octet.
uint8_t GetFormatDT_14(const ByteBuffer& reply);
// Bit 5 of the format octet.
bool IsLastTrust_14(const ByteBuffer& reply);
// Bit 7 of the format octet.
bool IsFldPresent_14(const ByteBuffer& reply);
// Where the data starts: 10, or 11 with the count code 15.
uint16_t GetPosDT_14(const ByteBuffer& reply);

}  // namespace silotherm
