// The controller commands besides the sensor poll: identifier, station
// address, clock, numbered parameters, the measurement archive, and the
// request that switches a local unit. Each command builds its request, wraps
// it, exchanges it with ExchangeFT3Wait, checks and decodes the reply, and
// posts its progress as message lines: the title (black), "<- " and the
// request frame (blue), "-> " and the reply's user data (blue), "Ok" (black).
// A failure ends the command before "Ok" and reaches the caller unchanged
// (the exchange's ENoReply / EErrCRC / EDevState, the port's EPortException).
// A reply too short for what a command reads from it fails with ENoReply
// instead of being read past.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "protocol/ft3codes.h"
#include "protocol/ft3frame.h"

namespace silotherm {

class TCommPort;


inline constexpr uint16_t kCommandWaitMs = 1000;

// Identifier text: two letters, a digit group or a letter, two decimal
// digits, and C or E (bit 23). 00 00 00 gives "AA000C".
std::string DecodeIDDevFT3(uint32_t id);

// Reads the identifier and firmware date of the one controller on the line
// (the request goes to 254) and returns the address it answered from.
// Posts "Контроллер: <text>" and "Дата резидента : <date time>"; a firmware
// date that does not decode fails with EConvertError.
uint8_t ReadControllerId(TCommPort& port);

// Gives the controller at `address` the new address; `address` becomes the
// address the reply came from.
void SetControllerAddress(TCommPort& port, uint8_t& address, uint8_t newAddress);

// Sets the controller's clock. A date-time whose year the stamp cannot hold
// (Time2aHolds) fails with EConvertError before anything is sent, instead of
// setting the clock to another century.
void SetControllerTime(TCommPort& port, uint8_t address, TDateTime dt);

// 0 when the reply's stamp does not decode (or is missing).
TDateTime ReadControllerTime(TCommPort& port, uint8_t address);

// Parameter records and what their values mean.
struct TParamRef {
    uint16_t number = 0;
    uint8_t subIndex = 0;
    bool operator==(const TParamRef&) const = default;
};

struct TParamInfo {
    uint16_t number;
    const char* caption;  // the dialog's caption
    uint8_t subMin, subMax;
    int valueCount;  // numbers in the value (2 for the coefficient a / b)
    int valueOctets; // octets of each number
    bool isSigned;
    long min, max;   // range of each number
};

// The parameters the controller knows, in the order of their numbers; null
// for any other number.
const TParamInfo* FindParamInfo(uint16_t number);

// 57, number (16-bit), sub-index, 0, value octets.
ByteBuffer MakeWriteParamRecord(uint16_t number, uint8_t subIndex, const ByteBuffer& value);
// number (16-bit), sub-index, 0, 0.
ByteBuffer MakeReadParamRecord(uint16_t number, uint8_t subIndex);

// The value octets of a write record from the numbers as the parameter table
// lays them out. Throws EShareFT3Exception for an unknown parameter, a wrong
// count of numbers or a number out of its range.
ByteBuffer EncodeParamValue(uint16_t number, const std::vector<long>& values);
// The numbers in the octets a read returns (the value starts at offset 2).
// Throws EShareFT3Exception for an unknown parameter or too few octets.
std::vector<long> DecodeParamValue(uint16_t number, const ByteBuffer& returned);

// The order in which all parameters are read (and written): 332, 300-304,
// then 305 for the channels 1-6. `port332` is the sub-index of 332.
std::vector<TParamRef> AllParamsOrder(uint8_t port332 = 0);

// Writes a parameter from a write record. Fails with Exception "Нет
// дополнительной информации ..." without a record, EPortException "Данные не
// приняты" when the controller refuses, and EPortException on a parameter
// number in the reply other than the record's.
void WriteControllerParam(TCommPort& port, uint8_t address, const ByteBuffer& record);

// Reads a parameter; `record` (a read record) is replaced by the reply
// octets from 8 on, whose value starts at offset 2. Failures as for writing.
void ReadControllerParam(TCommPort& port, uint8_t address, ByteBuffer& record);

// Clears the measurement archive, waiting `seconds` for the reply. The wait
// is held in 16 bits of milliseconds: 0-65 s; longer asks get the longest
// wait, 65535 ms. `waitCursor` (when given) is told true at the start and
// false at the end, also on failure.
void ClearControllerArchive(TCommPort& port, uint8_t address, uint8_t seconds,
                            const std::function<void(bool)>& waitCursor = {});
// The reply wait of clearing: seconds * 1000 ms, at most 65535.
uint16_t ClearArchiveWaitMs(uint8_t seconds);

// One archive record: identifier (unit address in bits 0-27, silo number in
// bits 28-31), six temperatures in whole degrees, measurement date-time (0
// when its stamp does not decode).
struct TArchRecord {
    uint32_t Id = 0;
    std::array<int8_t, 6> Temp{};
    TDateTime Time = 0;

    uint32_t UnitAddress() const { return Id & 0x0FFFFFFF; }
    uint8_t SilosNumber() const { return static_cast<uint8_t>(Id >> 28); }
};

inline constexpr size_t kArchRecordLen = 18;

// Reads up to `perRequest` records from record number `first` and appends
// them to `records`; always returns true. A reply with fewer records than
// asked for is the archive's end. With `noCom` nothing is sent: a built-in
// sample archive of kSampleArchiveSize records answers instead.
bool ReadControllerArchive(TCommPort& port, uint16_t first, uint8_t address,
                           std::vector<TArchRecord>& records, uint8_t perRequest,
                           bool noCom = false);
inline constexpr uint16_t kSampleArchiveSize = 7;

// The records in an archive reply's user data, from octet 6 in steps of 18
// while a whole record remains.
void DecodeArchiveReply(const ByteBuffer& reply, std::vector<TArchRecord>& records);

// The user data of the switch request for local unit `unit` (1-based), with
// the attempt number from 0. The caller wraps and exchanges it.
ByteBuffer MakeSwitchUnitRequest(uint8_t unit, bool on, uint8_t attempt);
// The reply user data the no-port mode takes for a switch request.
ByteBuffer SwitchUnitNoComReply();

}  // namespace silotherm
