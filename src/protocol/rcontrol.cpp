/*
 * Builds, exchanges and decodes the controller commands of the equipment dialog: identifier,
 * address, time, parameters, the measurement archive and the commutator's switch request. Requests
 * are user data built by MakeRequest (control, destination, the system address as source, two zero
 * octets, command, data). Exchange frames them in the new layout, logs both directions and returns
 * the reply's user data in the same order. Reply octets at fixed positions are read only after a
 * length check, and each command that exchanges posts "Ok" on success. The kParams table drives
 * the encoding and range checks of parameter values.
 */
#include "protocol/rcontrol.h"

#include <algorithm>
#include <cstdio>

#include "common/errors.h"
#include "common/hexdump.h"
#include "common/msgline.h"
#include "protocol/ft3exchange.h"
#include "protocol/ft3time.h"

namespace silotherm {

namespace {

// MakePackageFT31 adds bit 7 when the frame is built, hence 0xD3 on the line; the two controls
// differ only in bit 3.
constexpr uint8_t kControlPlain = 0x53;  // 0xD3 on the line
constexpr uint8_t kControlData = 0x5B;   // 0xDB on the line

// snprintf truncates text longer than the stack buffer instead of overrunning it.
std::string Printf(const char* format, int a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

std::string Printf(const char* format, int a, int b) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

ByteBuffer MakeRequest(uint8_t control, uint8_t destination, uint8_t command,
                       const ByteBuffer& data = {}) {
    // Octets 3 and 4 are the input-code and state places of the new layout, sent as zero.
    ByteBuffer user{control, destination, kSystemAddress, 0, 0, command};
    user.insert(user.end(), data.begin(), data.end());
    return user;
}

// Wraps the user data, shows the request, exchanges it, shows the reply and
// returns the reply's user data.
ByteBuffer Exchange(TCommPort& port, ByteBuffer user, uint16_t waitMs) {
    // The user data arrives by value, so framing and the exchange work on the copy; length octet 0
    // mode makes the length the count of user octets.
    MakePackageFT31(user, 0);
    PostMsgLine("<- " + HexDump(user), msgcolour::kBlue);
    ExchangeFT3Wait(port, user, waitMs);
    PostMsgLine("-> " + HexDump(user), msgcolour::kBlue);
    return user;
}

// A reply shorter than a command reads from fails instead of being read past.
void RequireReply(const ByteBuffer& reply, size_t octets, uint8_t address) {
    // Same wording as the one ExtractPackageFT31 uses for frames too short for their header.
    if (reply.size() < octets)
        throw ENoReply(Printf("Выход за границы массива при ответе от контроллера с адресом %d",
                              address));
}

// Little-endian; the caller must know that both i and i + 1 exist.
uint16_t Word(const ByteBuffer& b, size_t i) { return static_cast<uint16_t>(b[i] | (b[i + 1] << 8)); }

void Ok() { PostMsgLine("Ok", msgcolour::kBlack); }

// Function code 1 in the reply's control octet: the controller refused.
void CheckAccepted(const ByteBuffer& reply) {
    // reply[0] is the new-layout control octet; callers check the length first.
    if ((reply[0] & 0x0F) == 1) throw EPortException("Данные не приняты");
}

// The exchange of the parameter commands: 00 01 and the record as data, a
// reply that must be there and accepted. The caller checks the parameter
// number the reply names, which each command keeps at its own place.
ByteBuffer ParamExchange(TCommPort& port, uint8_t address, uint8_t command, const ByteBuffer& record) {
    // Example writing parameter 301 = 1000 sends data 00 01 57 2D 01 00 00 E8 03.
    ByteBuffer data{0x00, 0x01};
    data.insert(data.end(), record.begin(), record.end());
    const ByteBuffer reply = Exchange(port, MakeRequest(kControlData, address, command, data), kCommandWaitMs);
    RequireReply(reply, 1, address);
    CheckAccepted(reply);
    return reply;
}

// Looked up by number through FindParamInfo; the last two fields are the bounds EncodeParamValue
// enforces.
constexpr TParamInfo kParams[] = {
    {300, "Терморезистор", 0, 0, 1, 1, false, 0, 255},
    {301, "Делитель R1", 0, 0, 1, 2, false, 0, 65535},
    {302, "Делитель R2", 0, 0, 1, 2, false, 0, 65535},
    {303, "Измерительный шунт", 0, 0, 1, 2, false, 0, 65535},
    {304, "Коэффициент преобразования", 0, 0, 2, 2, false, 0, 65535},
    {305, "Коэффициенты коррекции температуры", 1, 6, 1, 1, true, -99, 99},
    {332, "Адрес порта", 0, 7, 1, 1, false, 0, 255},
};

const TParamInfo& RequireParamInfo(uint16_t number) {
    const TParamInfo* info = FindParamInfo(number);
    // An unknown number fails here, so the value functions never dereference a missing entry.
    if (!info) throw EShareFT3Exception(Printf("Неизвестный параметр %d", number));
    return *info;
}

}  // namespace

std::string DecodeIDDevFT3(uint32_t id) {
    // Two letters come from bits 11..15 and 6..10, a group digit from bits 2..5, two digits from
    // bits 16..19 and E or C from bit 23; example id 0x000841 gives "BB000C".
    auto letter = [](uint32_t position) { return static_cast<char>('A' + position); };
    std::string text;
    text += letter((id >> 11) & 0x1F);
    text += letter((id >> 6) & 0x1F);
    const uint32_t group = (id >> 2) & 0x0F;
    if (group != 15)
        text += std::to_string(group);
    else
        text += letter(8 * (id & 0x03) + ((id >> 20) & 0x07));
    text += Printf("%02d", static_cast<int>((id >> 16) & 0x0F));
    text += (id & 0x800000) ? 'E' : 'C';
    return text;
}

uint8_t ReadControllerId(TCommPort& port) {
    PostMsgLine("Считать идентификатор контроллера", msgcolour::kBlack);
    // Sent to the broadcast address, so the one controller on the line answers; its source octet
    // reply[2] is returned as its address.
    const ByteBuffer reply =
        Exchange(port, MakeRequest(kControlPlain, kBroadcastAddress, ft3cmd::kReadId), kCommandWaitMs);
    // The identifier is three little-endian octets at 8..10 and the short firmware stamp lies at
    // 11..15, hence 16 octets.
    RequireReply(reply, 16, kBroadcastAddress);
    const uint32_t id = reply[8] | (reply[9] << 8) | (reply[10] << 16);
    PostMsgLine("Контроллер: " + DecodeIDDevFT3(id), msgcolour::kBlack);
    const TDateTime firmware = DecodeTime_2a(reply, 11, false);
    PostMsgLine("Дата резидента : " + FormatDateTime("ddddd t", firmware), msgcolour::kBlack);
    Ok();
    return reply[2];
}

void SetControllerAddress(TCommPort& port, uint8_t& address, uint8_t newAddress) {
    PostMsgLine("Установить новый адрес", msgcolour::kBlack);
    const ByteBuffer reply = Exchange(
        port, MakeRequest(kControlPlain, address, ft3cmd::kSetAddress, {newAddress}), kCommandWaitMs);
    RequireReply(reply, 3, address);
    // Taken from the reply's source octet, not from newAddress, so address becomes the one the
    // controller answers from.
    address = reply[2];
    Ok();
}

void SetControllerTime(TCommPort& port, uint8_t address, TDateTime dt) {
    PostMsgLine("Установить время контроллера", msgcolour::kBlack);
    // Checked before anything is sent, because the stamp keeps only the year modulo 100.
    if (!Time2aHolds(dt))
        throw EConvertError("Часы контроллера принимают даты с 01.01." + std::to_string(kTime2aFirstYear) +
                            " по 31.12." + std::to_string(kTime2aLastYear));
    const Time2a stamp = EncodeTime2a(dt);
    Exchange(port,
             MakeRequest(kControlData, address, ft3cmd::kSetTime, ByteBuffer(stamp.begin(), stamp.end())),
             kCommandWaitMs);
    Ok();
}

TDateTime ReadControllerTime(TCommPort& port, uint8_t address) {
    PostMsgLine("Запрос времени контроллера", msgcolour::kBlack);
    const ByteBuffer reply =
        Exchange(port, MakeRequest(kControlData, address, ft3cmd::kReadTime), kCommandWaitMs);
    TDateTime dt = 0;
    // The full stamp follows the six header octets; a reply too short for it, or a stamp naming no
    // real date, yields 0 like an all-zero stamp.
    try {
        dt = DecodeTime_2a(reply, 6, true);
    } catch (const Exception&) {
        dt = 0;
    }
    Ok();
    return dt;
}

const TParamInfo* FindParamInfo(uint16_t number) {
    for (const auto& p : kParams)
        if (p.number == number) return &p;
    return nullptr;
}

ByteBuffer MakeWriteParamRecord(uint16_t number, uint8_t subIndex, const ByteBuffer& value) {
    // Write record: 0x57, number little-endian, sub-index, a zero octet, then the value octets.
    ByteBuffer r{0x57, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), subIndex, 0};
    r.insert(r.end(), value.begin(), value.end());
    return r;
}

ByteBuffer MakeReadParamRecord(uint16_t number, uint8_t subIndex) {
    // Read record: number little-endian, sub-index and two zero octets, five in all.
    return {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), subIndex, 0, 0};
}

ByteBuffer EncodeParamValue(uint16_t number, const std::vector<long>& values) {
    const TParamInfo& info = RequireParamInfo(number);
    if (static_cast<int>(values.size()) != info.valueCount)
        throw EShareFT3Exception(Printf("Параметр %d: нужно значений %d", number, info.valueCount));
    ByteBuffer out;
    for (long v : values) {
        if (v < info.min || v > info.max)
            throw EShareFT3Exception(Printf("Параметр %d: значение вне диапазона %d..", number,
                                            static_cast<int>(info.min)) +
                                     std::to_string(info.max));
        // Each value is stored in one or two little-endian octets; example -5 in one octet becomes
        // 0xFB.
        const auto u = static_cast<uint16_t>(v);  // two's complement for the signed octet
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        if (info.valueOctets == 2) out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return out;
}

std::vector<long> DecodeParamValue(uint16_t number, const ByteBuffer& returned) {
    const TParamInfo& info = RequireParamInfo(number);
    // Values start at offset 2; need counts that offset plus every value octet, so a short buffer
    // fails before any read.
    const size_t need = 2 + static_cast<size_t>(info.valueCount * info.valueOctets);
    if (returned.size() < need) throw EShareFT3Exception("Выход за границы массива");
    std::vector<long> values;
    for (int i = 0; i < info.valueCount; ++i) {
        const size_t at = 2 + static_cast<size_t>(i * info.valueOctets);
        if (info.valueOctets == 2)
            values.push_back(Word(returned, at));
        else if (info.isSigned)
            values.push_back(static_cast<int8_t>(returned[at]));
        else
            values.push_back(returned[at]);
    }
    return values;
}

std::vector<TParamRef> AllParamsOrder(uint8_t port332) {
    // Same order as kAllParamCodes, expanded to number and sub-index pairs.
    std::vector<TParamRef> order{{332, port332}, {300, 0}, {301, 0}, {302, 0}, {303, 0}, {304, 0}};
    for (uint8_t channel = 1; channel <= 6; ++channel) order.push_back({305, channel});
    return order;
}

void WriteControllerParam(TCommPort& port, uint8_t address, const ByteBuffer& record) {
    // The number sits at octets 1-2 of the record: anything shorter is no record.
    if (record.size() < 3)
        throw Exception("Нет дополнительной информации для формирования команды \"Установить параметр\"");
    // Example record 57 2D 01 ... gives number 301.
    const uint16_t number = Word(record, 1);
    PostMsgLine(Printf("Установить парвметр №%d", number), msgcolour::kBlack);
    const ByteBuffer reply = ParamExchange(port, address, ft3cmd::kWriteParam, record);
    // The written parameter's number comes back at reply octets 9..10; a reply too short to hold
    // them is not compared.
    if (reply.size() >= 11 && Word(reply, 9) != number)
        throw EPortException(Printf("При выполнении команды \"Записать параметр %d\", принят код параметра %d",
                                    number, Word(reply, 9)));
    Ok();
}

void ReadControllerParam(TCommPort& port, uint8_t address, ByteBuffer& record) {
    if (record.size() < 2)
        throw Exception("Нет дополнительной информации для формирования команды \"считать параметр\"");
    const uint16_t number = Word(record, 0);
    PostMsgLine(Printf("Считать параметр №%d", number), msgcolour::kBlack);
    // The caller's record holds at least the number; the copy is padded with zeros or cut to five
    // octets.
    ByteBuffer five = record;
    five.resize(5, 0);  // the request carries exactly the 5-octet read record
    const ByteBuffer reply = ParamExchange(port, address, ft3cmd::kReadParam, five);
    // For a read the number comes back at octets 6..7, not 9..10 as for a write.
    if (reply.size() >= 9 && Word(reply, 6) != number)
        throw EPortException(Printf("При выполнении команды \"Считать параметр %d\", принят код параметра %d",
                                    number, Word(reply, 6)));
    // The record becomes the reply from octet 8 on; min keeps the start within a reply shorter
    // than eight octets, leaving the record empty.
    record.assign(reply.begin() + std::min<size_t>(8, reply.size()), reply.end());
    Ok();
}

uint16_t ClearArchiveWaitMs(uint8_t seconds) {
    // A 16-bit wait: above 65 s the product would wrap round to a short wait.
    return static_cast<uint16_t>(std::min<unsigned>(seconds * 1000u, 65535u));
}

void ClearControllerArchive(TCommPort& port, uint8_t address, uint8_t seconds,
                            const std::function<void(bool)>& waitCursor) {
    // The destructor resets the cursor also when the exchange throws.
    struct CursorGuard {
        const std::function<void(bool)>& cursor;
        explicit CursorGuard(const std::function<void(bool)>& c) : cursor(c) {
            if (cursor) cursor(true);
        }
        ~CursorGuard() {
            if (cursor) cursor(false);
        }
    } guard(waitCursor);
    PostMsgLine("Очистка архива измерений", msgcolour::kBlack);
    // The reply wait comes from the caller's seconds, not from kCommandWaitMs.
    Exchange(port, MakeRequest(kControlPlain, address, ft3cmd::kClearArchive), ClearArchiveWaitMs(seconds));
    Ok();
}

void DecodeArchiveReply(const ByteBuffer& reply, std::vector<TArchRecord>& records) {
    // Records of kArchRecordLen octets follow the six header octets; a trailing partial record is
    // ignored and records are appended to what the vector already holds.
    for (size_t at = 6; at + kArchRecordLen <= reply.size(); at += kArchRecordLen) {
        const uint8_t* r = reply.data() + at;
        TArchRecord rec;
        for (size_t i = 0; i < 6; ++i) rec.Temp[i] = static_cast<int8_t>(r[i]);
        // Octets 6..9 give a 28-bit unit and the low nibble of octet 10 its top four bits; example
        // 03 00 00 00 02 gives Id 0x20000003.
        const uint32_t unit = (r[6] | (r[7] << 8) | (r[8] << 16) | (uint32_t{r[9]} << 24)) & 0x0FFFFFFF;
        rec.Id = unit | (uint32_t{r[10] & 0x0Fu} << 28);
        try {
            rec.Time = DecodeTime_2a(reply, static_cast<uint16_t>(at + 11), true);
        } catch (const Exception&) {
            rec.Time = 0;
        }
        records.push_back(rec);
    }
}

namespace {

// The sample archive of the no-port mode: a few records of two local units,
// answered block by block like a real controller, so that a read-out ends.
ByteBuffer SampleArchiveReply(uint8_t address, uint16_t first, uint8_t perRequest) {
    // Built directly in user-data order, as Exchange would return a reply; each record holds
    // temperatures 12 + n + i, unit n / 4, n % 4 in octet 10 and the current time.
    ByteBuffer reply{0x88, kSystemAddress, address, 0, 0, ft3cmd::kReadArchive};
    const Time2a stamp = EncodeTime2a(Now());
    // A first record at or beyond kSampleArchiveSize yields the header alone, with no records.
    for (unsigned n = first; n < kSampleArchiveSize && n < first + unsigned{perRequest}; ++n) {
        const uint8_t unit = static_cast<uint8_t>(n / 4);
        const uint8_t silo = static_cast<uint8_t>(n % 4);
        for (int i = 0; i < 6; ++i) reply.push_back(static_cast<uint8_t>(12 + n + i));
        reply.insert(reply.end(), {unit, 0, 0, 0, silo});
        reply.insert(reply.end(), stamp.begin(), stamp.end());
    }
    return reply;
}

}  // namespace

bool ReadControllerArchive(TCommPort& port, uint16_t first, uint8_t address,
                           std::vector<TArchRecord>& records, uint8_t perRequest, bool noCom) {
    PostMsgLine("Запрос данных архива", msgcolour::kBlack);
    // Request data: records per request, then the first record number little-endian.
    ByteBuffer user = MakeRequest(kControlPlain, address, ft3cmd::kReadArchive,
                                  {perRequest, static_cast<uint8_t>(first & 0xFF),
                                   static_cast<uint8_t>(first >> 8)});
    ByteBuffer reply;
    // Without a port the request is still framed and logged, but the reply comes from
    // SampleArchiveReply.
    if (noCom) {
        MakePackageFT31(user, 0);
        PostMsgLine("<- " + HexDump(user), msgcolour::kBlue);
        reply = SampleArchiveReply(address, first, perRequest);
        PostMsgLine("-> " + HexDump(reply), msgcolour::kBlue);
    } else {
        reply = Exchange(port, std::move(user), kCommandWaitMs);
    }
    DecodeArchiveReply(reply, records);
    Ok();
    // Failures arrive as exceptions, so the result is true on every return.
    return true;
}

ByteBuffer MakeSwitchUnitRequest(uint8_t unit, bool on, uint8_t attempt) {
    // The caller numbers units from 1 and the request carries them from 0; example unit 1 goes out
    // as 0.
    return MakeRequest(kControlData, kCommutatorAddress, ft3cmd::kSwitchUnit,
                       {static_cast<uint8_t>(unit - 1), static_cast<uint8_t>(on ? 1 : 0), attempt});
}

// A fixed reply in user-data order for the no-port mode.
ByteBuffer SwitchUnitNoComReply() { return {0x80, 0xFA, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x01, 0x00, 0x00}; }

}  // namespace silotherm
