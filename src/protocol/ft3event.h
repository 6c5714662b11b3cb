// Controller event records and the event objects made from them. A record is
// either long (20 octets: code, attribute, channel, date-time stamp, values,
// six data octets) or short (8 octets: code, two attribute bits, channel, four
// data octets); the caller says which. The event code chooses the class, so a
// reader can tell event kinds apart by class (ClassName / IsA, no RTTI needed).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "protocol/ft3frame.h"

namespace silotherm {

inline constexpr uint8_t kLongEventLen = 20;
inline constexpr uint8_t kShortEventLen = 8;

uint8_t LongEventLen();
uint8_t ShortEventLen();

class TEventFT3 {
public:
    // Reads the record at buffer[o]. Throws EShareFT3Exception "Нет данных для
    // формирования события" when the buffer ends inside the record.
    TEventFT3(const ByteBuffer& buffer, size_t o, bool isLong);
    virtual ~TEventFT3() = default;
    TEventFT3(const TEventFT3&) = default;
    TEventFT3& operator=(const TEventFT3&) = default;

    virtual const char* ClassName() const { return "TEventFT3"; }
    // True for the object's own class and every class above it.
    virtual bool IsA(std::string_view name) const { return name == "TEventFT3"; }

    bool IsLong = true;
    uint8_t EventCode = 0;
    uint8_t Attr = 0;        // long: octet 1 whole; short: its bits 6-7 as 0-3
    uint16_t Channel = 0;
    TDateTime EventTime = 0;  // short records: the moment the object was made
    uint8_t Value8 = 0;
    std::vector<uint8_t> Data;  // 6 octets (7 in TEv09)
    std::array<uint8_t, 4> Raw4{};
    uint16_t Value16 = 0;
};

// A class that only names an event kind: the constructor of its base, its own
// name, and its place in the tree.
#define SILOTHERM_EVENT_CLASS(Name, Base)                                          \
    class Name : public Base {                                                      \
    public:                                                                         \
        using Base::Base;                                                           \
        const char* ClassName() const override { return #Name; }                    \
        bool IsA(std::string_view name) const override {                            \
            return name == #Name || Base::IsA(name);                                \
        }                                                                           \
    }

SILOTHERM_EVENT_CLASS(TEvSystem, TEventFT3);
SILOTHERM_EVENT_CLASS(TEvTC128, TEventFT3);
SILOTHERM_EVENT_CLASS(TEvLongPack, TEventFT3);
SILOTHERM_EVENT_CLASS(TEvTII137, TEventFT3);
SILOTHERM_EVENT_CLASS(TEvOneTIT, TEventFT3);
SILOTHERM_EVENT_CLASS(TEv178, TEventFT3);
SILOTHERM_EVENT_CLASS(TEv179, TEventFT3);

// Restart: octet 12 minus 1 (-1 for a short record, which has no octet 12).
class TEv00 : public TEvSystem {
public:
    TEv00(const ByteBuffer& buffer, size_t o, bool isLong);
    const char* ClassName() const override { return "TEv00"; }
    bool IsA(std::string_view name) const override {
        return name == "TEv00" || TEvSystem::IsA(name);
    }
    int Index12 = -1;
};

// Clock set: seven data octets (the seventh 0), octet 11 and octet 12 minus 1
// (0 and -1 for a short record).
class TEv09 : public TEvSystem {
public:
    TEv09(const ByteBuffer& buffer, size_t o, bool isLong);
    const char* ClassName() const override { return "TEv09"; }
    bool IsA(std::string_view name) const override {
        return name == "TEv09" || TEvSystem::IsA(name);
    }
    int Index12 = -1;
    uint8_t Value11 = 0;
};

SILOTHERM_EVENT_CLASS(TEv01, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv02, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv03, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv04, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv05, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv06, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv07, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv08, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv10, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv11, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv12, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv13, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv18, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv28, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv29, TEvSystem);
SILOTHERM_EVENT_CLASS(TEvNotAcive, TEvSystem);
SILOTHERM_EVENT_CLASS(TEv184, TEvSystem);

SILOTHERM_EVENT_CLASS(TEv129, TEvTC128);
SILOTHERM_EVENT_CLASS(TEv32, TEvTC128);

// Codes that exist only as long records; a short request fails with
// "Событие 136 типа не поддерживает короткий формат".
class TEvTII136 : public TEvLongPack {
public:
    TEvTII136(const ByteBuffer& buffer, size_t o, bool isLong);
    const char* ClassName() const override { return "TEvTII136"; }
    bool IsA(std::string_view name) const override {
        return name == "TEvTII136" || TEvLongPack::IsA(name);
    }
};
SILOTHERM_EVENT_CLASS(TEvTII141, TEvTII136);
SILOTHERM_EVENT_CLASS(TEvTII143, TEvTII136);
SILOTHERM_EVENT_CLASS(TEvTIT159, TEvTII136);
SILOTHERM_EVENT_CLASS(TEvSEVCD, TEvTII136);
SILOTHERM_EVENT_CLASS(TEv192, TEvSEVCD);
SILOTHERM_EVENT_CLASS(TEv193, TEvSEVCD);
SILOTHERM_EVENT_CLASS(TEv194, TEvSEVCD);
SILOTHERM_EVENT_CLASS(TEv195, TEvSEVCD);
SILOTHERM_EVENT_CLASS(TEv196, TEvSEVCD);
SILOTHERM_EVENT_CLASS(TEvBMRZ, TEvTII136);
SILOTHERM_EVENT_CLASS(TEv197, TEvBMRZ);
SILOTHERM_EVENT_CLASS(TEv198, TEvBMRZ);

// Long only, with its own message "Событие 161 типа не поддерживает короткий формат".
class TEv161 : public TEvLongPack {
public:
    TEv161(const ByteBuffer& buffer, size_t o, bool isLong);
    const char* ClassName() const override { return "TEv161"; }
    bool IsA(std::string_view name) const override {
        return name == "TEv161" || TEvLongPack::IsA(name);
    }
};
SILOTHERM_EVENT_CLASS(TEv176, TEvLongPack);

SILOTHERM_EVENT_CLASS(TEvTIT144, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT145, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT146, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT147, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT148, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT149, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT150, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT151, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT152, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT153, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT154, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT155, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT156, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT157, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT158, TEvOneTIT);
SILOTHERM_EVENT_CLASS(TEvTIT163, TEvOneTIT);

// Change of a discrete output: the description names the action, the channel,
// the slave device when there is one, the error and tele-control flags and
// the output number.
class TEvTU169 : public TEventFT3 {
public:
    using TEventFT3::TEventFT3;
    const char* ClassName() const override { return "TEvTU169"; }
    bool IsA(std::string_view name) const override {
        return name == "TEvTU169" || TEventFT3::IsA(name);
    }
    virtual std::string GetDescription() const;

protected:
    // The action, the channel and, when present, the slave device.
    std::string DescribeCommand() const;
};

// A control command received: the description stops after the slave device.
class TEvTU168 : public TEvTU169 {
public:
    using TEvTU169::TEvTU169;
    const char* ClassName() const override { return "TEvTU168"; }
    bool IsA(std::string_view name) const override {
        return name == "TEvTU168" || TEvTU169::IsA(name);
    }
    std::string GetDescription() const override;
};

#undef SILOTHERM_EVENT_CLASS

// A new event object for the record at buffer[o], of the class for its code.
// With freeBuffer the buffer is emptied afterwards; a failure leaves it as it
// was. Throws EShareFT3Exception for a long-only code asked for as a short
// record (checked first) and for a buffer that ends inside the record.
std::unique_ptr<TEventFT3> GetEvntDT(ByteBuffer& buffer, uint8_t o, bool freeBuffer, bool isLong);

// The Russian name of an event code, or the code in decimal.
std::string GetNameEvent(uint8_t code);
inline std::string GetEventName(uint8_t code) { return GetNameEvent(code); }

}  // namespace silotherm
