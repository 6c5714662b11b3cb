/*
 * Simulates the stations of an FT3 line as a state machine driven only by Receive and Control.
 * Receive gathers octets, cuts frames at their start octets and length octet, drops those that
 * fail the CRC, and hands each good one through HandleFrame to Dispatch, which picks the
 * commutator, the switched-on local unit or the data-collection controller by destination address.
 * Each answer is a Reply that Send alters or drops by the armed faults, frames and appends with
 * its due time. State carries across calls: the commutator sets unitOn_ for LocalUnit, set-address
 * moves the controller, and lastDue_ keeps replies in order.
 */
#include "simengine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/hexdump.h"

namespace silotherm::ft3sim {

namespace {

constexpr uint8_t kStatusBit = 0x80;   // in the command octet: check input code and state
constexpr uint8_t kWriteRecordTag = 0x57;
// Firmware date of the data-collection controller, short stamp form:
// minute, hour, day, month, year - 2000.
constexpr uint8_t kFirmwareDate[5] = {30, 10, 15, 3, 24};

// Whitespace-separated words; a blank line yields none, which Control answers with a bare OK.
std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// Base 0 also accepts hex and octal: "0x20" gives 32, while "08" fails because '8' stops the octal
// parse before the end. The whole text must be consumed, and lo and hi are inclusive.
bool ParseLong(const std::string& text, long lo, long hi, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Rejects trailing text as well as infinities and NaN.
bool ParseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Low octet first: 300 goes out as 2C 01.
void PutU16(ByteBuffer& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Any state not listed, including the normal one, reads "ok".
const char* StateName(SensorState s) {
    switch (s) {
        case SensorState::Short: return "short";
        case SensorState::Break: return "break";
        case SensorState::Missing: return "missing";
        default: return "ok";
    }
}

// maxValue is the inclusive upper bound of the value word; when hasValue is false, no value word
// is read.
struct FaultName {
    const char* name;
    FaultKind kind;
    bool hasValue;
    long maxValue;
    const char* option = nullptr;  // a word that may stand among the count and station
};

constexpr FaultName kFaultNames[] = {
    {"noreply", FaultKind::NoReply, false, 0},
    {"noise", FaultKind::Noise, true, 4096, "starts"},
    {"crc", FaultKind::Crc, false, 0},
    {"oldlayout", FaultKind::OldLayout, false, 0},
    {"inputcode", FaultKind::InputCode, true, 255},
    {"state", FaultKind::State, true, 255},
    {"otherchannel", FaultKind::OtherChannel, false, 0},
    {"delay", FaultKind::Delay, true, 60000},
    {"cut", FaultKind::Cut, true, 290},
    {"notaccepted", FaultKind::NotAccepted, false, 0},
    {"wrongparam", FaultKind::WrongParam, false, 0},
    {"nodata", FaultKind::NoData, false, 0},
    {"nostatus", FaultKind::NoStatus, false, 0},
};

}  // namespace

// With a controller present, every port-address slot of parameter 332 starts at its address. The
// archive is built against the clock at construction.
SimEngine::SimEngine(SimPlant plant, SimOptions options, SimClock::time_point start)
    : plant_(std::move(plant)), options_(options), start_(start), noise_(options.seed) {
    if (options_.pipAddress >= 0)
        std::fill(std::begin(portAddress_), std::end(portAddress_), static_cast<uint8_t>(options_.pipAddress));
    RebuildArchive(options_.archiveRounds);
}

// Fractional minutes: 90 seconds gives 1.5.
double SimEngine::MinutesSinceStart(SimClock::time_point now) const {
    return std::chrono::duration<double, std::ratio<60>>(now - start_).count();
}

// Date-times are doubles counted in days (an hour back is 1/24 in RebuildArchive), so the offset
// set by the set-time command adds directly.
double SimEngine::ControllerNow() const { return Now() + clockOffsetDays_; }

// For 12:34:56.789 the milliseconds of the minute are 56789 = 0xDDD5, giving D5 DD. Day 15 on
// day-of-week 3 gives 15 + 96 = 111, and year 2024 gives 24.
void SimEngine::EncodeStamp(double dateTime, uint8_t out[7]) {
    const DateTimeParts p = DecodeDateTime(dateTime);
    const unsigned ms = static_cast<unsigned>(p.second * 1000 + p.msec);
    out[0] = static_cast<uint8_t>(ms & 0xFF);
    out[1] = static_cast<uint8_t>(ms >> 8);
    out[2] = static_cast<uint8_t>(p.minute);
    out[3] = static_cast<uint8_t>(p.hour);
    out[4] = static_cast<uint8_t>(p.day + 32 * p.dayOfWeek);
    out[5] = static_cast<uint8_t>(p.month);
    out[6] = static_cast<uint8_t>(p.year % 100);
}

// The masks strip the day of week (the top three bits of the day octet) and other high bits.
// Milliseconds above 59999 fail here, and impossible dates fail in TryEncodeDateTime.
bool SimEngine::DecodeStamp(const uint8_t in[7], double& dateTime) {
    const unsigned ms = in[0] | (in[1] << 8);
    if (ms > 59999) return false;
    return TryEncodeDateTime(2000 + (in[6] & 0x7F), in[5] & 0x0F, in[4] & 0x1F, in[3] & 0x1F,
                             in[2] & 0x3F, static_cast<int>(ms / 1000), static_cast<int>(ms % 1000),
                             dateTime);
}

// Records are stored round by round, then unit, then silo, and the read-archive command indexes
// them in that order. With rounds = 3, r = 0 lies two hours back and r = 2 in the present minute.
void SimEngine::RebuildArchive(int rounds, int msInMinute) {
    archive_.clear();
    if (rounds <= 0) return;
    const DateTimeParts p = DecodeDateTime(Now());
    const double lastRound =
        EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, msInMinute / 1000, msInMinute % 1000);
    // The suspension number travels in four bits.
    const int silos = std::min(plant_.Silos(), 16);
    archive_.reserve(static_cast<size_t>(rounds) * plant_.Units() * silos);
    for (int r = 0; r < rounds; ++r) {
        const int hoursBack = rounds - 1 - r;
        const double when = lastRound - hoursBack / 24.0;
        for (int u = 0; u < plant_.Units(); ++u)
            for (int s = 0; s < silos; ++s) {
                ArchiveRecord rec;
                // Only the first six sensors are stored; with fewer, the remaining temperatures
                // stay 0.
                for (int j = 0; j < 6 && j < plant_.Sensors(); ++j)
                    rec.temps[j] = plant_.ArchiveTemperatureAt(u, s, j, -60.0 * hoursBack);
                rec.unit = static_cast<uint32_t>(u);
                rec.silo = static_cast<uint8_t>(s);
                EncodeStamp(when, rec.stamp);
                archive_.push_back(rec);
            }
    }
}

void SimEngine::Receive(const uint8_t* data, size_t n, SimClock::time_point now,
                        std::vector<SimOutput>& out) {
    if (n == 0) return;
    if (faults_.Echo()) out.push_back({now, ByteBuffer(data, data + n)});
    // The rest of a frame that never came must not swallow the next request.
    if (!rx_.empty() && now - lastRx_ > options_.frameGap) rx_.clear();
    lastRx_ = now;
    rx_.insert(rx_.end(), data, data + n);

    // pos marks how much of rx_ can be discarded once the loop stops.
    size_t pos = 0;
    for (;;) {
        size_t i = pos;
        while (i + 1 < rx_.size() && !(rx_[i] == kFT3Start0 && rx_[i + 1] == kFT3Start1)) ++i;
        // No full start pair: a trailing first start octet is kept, since its partner may arrive
        // in the next read.
        if (i + 1 >= rx_.size()) {
            pos = (i < rx_.size() && rx_[i] == kFT3Start0) ? i : rx_.size();
            break;
        }
        // A start was found, but its length octet has not arrived yet.
        if (i + 2 >= rx_.size()) {
            pos = i;
            break;
        }
        // Total frame length, CRCs included, derived from the length octet.
        const size_t len = CalcLenPackageFT3(rx_[i + 2]);
        // Incomplete frame: kept from its start until more octets arrive or the gap runs out.
        if (rx_.size() - i < len) {
            pos = i;
            break;
        }
        ByteBuffer frame(rx_.begin() + static_cast<long>(i), rx_.begin() + static_cast<long>(i + len));
        try {
            TestPackageCRC_FT3(frame, 0);
        } catch (const Exception&) {
            // Frames dropped here count as bad frames, never as requests.
            ++stats_.badFrames;
            if (log_) log_("<-" + HexDump(rx_.data() + i, len) + "  (bad CRC, dropped)");
            pos = i + 1;  // the start octets may have been noise: look again behind them
            continue;
        }
        HandleFrame(frame, now, out);
        pos = i + len;
    }
    // Only the consumed prefix is erased; a partial frame stays for the next call.
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<long>(pos));
}

void SimEngine::HandleFrame(ByteBuffer& frame, SimClock::time_point now, std::vector<SimOutput>& out) {
    const uint8_t length = frame[2];
    if (log_) log_("<-" + HexDump(frame));
    // Too short to hold the six-octet header of control, destination, source, input code, state
    // and command; such a frame is logged and ignored.
    if (length < 6) return;
    const ByteBuffer req = CollectUserOctetsFT3(frame, length);
    // Requests always come in the new layout; anything else is not for us.
    if (!TestNew(req[0])) return;
    ++stats_.requests;
    if (auto reply = Dispatch(req, now)) Send(std::move(*reply), now, out);
}

// The commutator and local-unit addresses are tested first, which is why set-address refuses 0 and
// 1 for the controller. A broadcast reaches only the controller, and its reply carries the
// controller's own address.
std::optional<SimEngine::Reply> SimEngine::Dispatch(const ByteBuffer& req, SimClock::time_point now) {
    const uint8_t dest = req[1];
    if (dest == kCommutatorAddress) return Commutator(req);
    if (dest == kLocalUnitAddress) {
        if (unitOn_ < 0) return std::nullopt;  // a unit that is off hears nothing
        return LocalUnit(req, now);
    }
    if (options_.pipAddress >= 0 && (dest == options_.pipAddress || dest == kBroadcastAddress))
        return DataController(req);
    return std::nullopt;
}

namespace {
// Keeps source, command and function; only the input code is set and the data dropped.
template <class R>
R Failed(R r, uint8_t code) {
    r.inputCode = code;
    r.data.clear();
    return r;
}
}  // namespace

// Handles only the switch-unit command: octet 6 names the target, octet 7 gives on or off, and
// octet 8 is echoed. The relay target is checked before the unit range. relayPulses counts only
// off-to-on changes.
std::optional<SimEngine::Reply> SimEngine::Commutator(const ByteBuffer& req) {
    Reply r;
    r.source = kCommutatorAddress;
    r.command = req[5];
    if (req[5] != ft3cmd::kSwitchUnit) return Failed(r, kCodeUnknownObject);
    if (req.size() < 9) return Failed(r, kCodeBadFormat);
    const uint8_t target = req[6];
    const bool on = req[7] != 0;
    if (target == kRelayTarget) {
        if (on && !relayOn_) ++stats_.relayPulses;
        relayOn_ = on;
    } else if (target < plant_.Units()) {
        if (on) {
            // A unit marked dead gets no reply, and unitOn_ stays as it was.
            if (faults_.UnitNeverOn(target)) return std::nullopt;
            unitOn_ = target;  // the commutator connects one unit at a time
        } else if (unitOn_ == target) {
            unitOn_ = -1;
        }
    } else {
        return Failed(r, kCodeNoChannel);
    }
    r.data = {req[6], req[7], req[8], 0};
    return r;
}

// The 16-bit channel at octets 7 and 8 splits into suspension and sensor: with 8 sensors per
// suspension, channel 19 is suspension 2, sensor 3.
std::optional<SimEngine::Reply> SimEngine::LocalUnit(const ByteBuffer& req, SimClock::time_point now) {
    Reply r;
    r.source = kLocalUnitAddress;
    r.command = req[5];
    if (req[5] != ft3cmd::kDataRequest) return Failed(r, kCodeUnknownObject);
    if (req.size() < 10) return Failed(r, kCodeBadFormat);
    const int perSilo = plant_.Sensors();
    const int channel = req[7] | (req[8] << 8);
    const int silo = channel / perSilo, no = channel % perSilo;
    if (silo >= plant_.Silos()) return Failed(r, kCodeNoChannel);
    // A missing sensor stays silent. This check comes before the dropout count, so such requests
    // do not use it up.
    if (plant_.At(unitOn_, silo, no).state == SensorState::Missing) return std::nullopt;
    if (unitOn_ == dropoutUnit_) {
        // Counts down once per answered request; at zero the unit stays silent until "clear"
        // resets dropoutUnit_.
        if (dropoutLeft_ <= 0) return std::nullopt;
        --dropoutLeft_;
    }

    int replyChannel = channel;
    if (faults_.Take(FaultKind::OtherChannel, kLocalUnitAddress))
        replyChannel = (channel + perSilo) & 0xFFFF;  // the same sensor of the next suspension
    int rs = replyChannel / perSilo, rn = replyChannel % perSilo;
    // When the shifted channel does not exist or is missing, the reading comes from the requested
    // sensor, yet the reply still names the shifted channel.
    if (!plant_.Contains(unitOn_, rs, rn) || plant_.At(unitOn_, rs, rn).state == SensorState::Missing) {
        rs = silo;
        rn = no;
    }
    const RawReading raw = plant_.ReadingAt(unitOn_, rs, rn, MinutesSinceStart(now));
    r.function = kFnUserData;
    r.data.reserve(12);
    r.data.push_back(0x10);
    PutU16(r.data, static_cast<unsigned>(replyChannel));
    r.data.push_back(0x02);  // data format
    for (int16_t u : raw) PutU16(r.data, static_cast<uint16_t>(u));
    return r;
}

std::optional<SimEngine::Reply> SimEngine::DataController(const ByteBuffer& req) {
    Reply r;
    r.source = static_cast<uint8_t>(options_.pipAddress);
    r.command = req[5];
    switch (req[5]) {
        // Two zero octets, the 24-bit identifier low octet first, then the five firmware-date
        // octets: ten octets of data.
        case ft3cmd::kReadId:
            r.function = kFnUserData;
            r.data = {0, 0, static_cast<uint8_t>(options_.identifier & 0xFF),
                      static_cast<uint8_t>((options_.identifier >> 8) & 0xFF),
                      static_cast<uint8_t>((options_.identifier >> 16) & 0xFF)};
            r.data.insert(r.data.end(), std::begin(kFirmwareDate), std::end(kFirmwareDate));
            return r;
        case ft3cmd::kSetAddress: {
            if (req.size() < 7) return Failed(r, kCodeBadFormat);
            const uint8_t next = req[6];
            // 0 and 1 belong to the commutator and the local unit.
            if (next <= kLocalUnitAddress || next >= kSystemAddress) return Failed(r, kCodeBadFormat);
            // The change is skipped while a not-accepted fault is pending; Send then takes that
            // fault for the reply, which reports the old address.
            if (faults_.Pending(FaultKind::NotAccepted, r.source)) {
                r.data = {r.source};
                return r;
            }
            options_.pipAddress = next;
            // Later replies and fault lookups use the new address.
            r.source = next;
            r.data = {next};
            return r;
        }
        case ft3cmd::kClearArchive:
            if (!faults_.Pending(FaultKind::NotAccepted, r.source)) archive_.clear();
            return r;
        case ft3cmd::kSetTime: {
            if (req.size() < 13) return Failed(r, kCodeBadFormat);
            double when = 0;
            if (!DecodeStamp(&req[6], when)) return Failed(r, kCodeBadFormat);
            // Stores the difference from the host clock, so ControllerNow keeps running from the
            // set time: setting it one hour ahead gives an offset of 1/24.
            if (!faults_.Pending(FaultKind::NotAccepted, r.source)) clockOffsetDays_ = when - Now();
            return r;
        }
        case ft3cmd::kWriteParam:
            return WriteParameter(req, r);
        case ft3cmd::kReadArchive: {
            if (req.size() < 9) return Failed(r, kCodeBadFormat);
            const int count = req[6];
            // The first record index is little-endian. Records past the end are left out, so a
            // reply may hold fewer records or none: with first 10, count 5 and 12 records, only
            // records 10 and 11 are sent.
            const size_t first = req[7] | (req[8] << 8);
            if (count > kMaxArchiveRecordsPerReply) return Failed(r, kCodeBadFormat);
            r.function = kFnUserData;
            for (size_t k = first; k < first + count && k < archive_.size(); ++k) {
                const ArchiveRecord& rec = archive_[k];
                for (int8_t t : rec.temps) r.data.push_back(static_cast<uint8_t>(t));
                PutU16(r.data, rec.unit & 0xFFFF);
                // The unit travels in 28 bits: the low 16, then the upper 12.
                PutU16(r.data, (rec.unit >> 16) & 0x0FFF);
                r.data.push_back(rec.silo & 0x0F);
                r.data.insert(r.data.end(), std::begin(rec.stamp), std::end(rec.stamp));
            }
            return r;
        }
        case ft3cmd::kReadParam:
            return ReadParameter(req, r);
        case ft3cmd::kReadTime: {
            r.function = kFnUserData;
            uint8_t stamp[7];
            EncodeStamp(ControllerNow(), stamp);
            r.data.assign(std::begin(stamp), std::end(stamp));
            return r;
        }
        default:
            return Failed(r, kCodeUnknownObject);
    }
}

std::optional<SimEngine::Reply> SimEngine::WriteParameter(const ByteBuffer& req, Reply r) {
    // 00 01, then the write record: 57, number (16-bit), sub-index, 0, value.
    if (req.size() < 13 || req[8] != kWriteRecordTag) return Failed(r, kCodeBadFormat);
    const unsigned number = req[9] | (req[10] << 8);
    const unsigned sub = req[11];
    const uint8_t* v = req.data() + 13;
    const size_t have = req.size() - 13;
    // Under a pending not-accepted fault the request is still checked and confirmed, but nothing
    // is stored.
    const bool apply = !faults_.Pending(FaultKind::NotAccepted, r.source);
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(v[at] | (v[at + 1] << 8)); };
    switch (number) {
        case 300:
            if (sub != 0 || have < 1) return Failed(r, kCodeBadFormat);
            if (apply) thermistor_ = v[0];
            break;
        case 301:
        case 302:
        case 303:
            if (sub != 0 || have < 2) return Failed(r, kCodeBadFormat);
            if (apply) (number == 301 ? dividerR1_ : number == 302 ? dividerR2_ : shunt_) = u16(0);
            break;
        case 304:
            if (sub != 0 || have < 4) return Failed(r, kCodeBadFormat);
            if (apply) {
                coefA_ = u16(0);
                coefB_ = u16(2);
            }
            break;
        case 305:
            if (sub < 1 || sub > 6 || have < 1) return Failed(r, kCodeBadFormat);
            // Sub-indices 1 to 6 map to slots 0 to 5.
            if (apply) correction_[sub - 1] = static_cast<int8_t>(v[0]);
            break;
        case 332:
            if (sub > 7 || have < 1) return Failed(r, kCodeBadFormat);
            if (apply) portAddress_[sub] = v[0];
            break;
        default:
            return Failed(r, kCodeUnknownObject);
    }
    // The confirmation repeats the request data, so the parameter number
    // stands at reply octets 9-10.
    r.data.assign(req.begin() + 6, req.end());
    if (faults_.Take(FaultKind::WrongParam, r.source)) {
        // data[3] and data[4] are request octets 9 and 10; for 301 the confirmation names 302, as
        // 2E 01.
        r.data[3] = static_cast<uint8_t>((number + 1) & 0xFF);
        r.data[4] = static_cast<uint8_t>(((number + 1) >> 8) & 0xFF);
    }
    return r;
}

std::optional<SimEngine::Reply> SimEngine::ReadParameter(const ByteBuffer& req, Reply r) {
    // 00 01, then the read record: number (16-bit), sub-index, 0, 0.
    if (req.size() < 11) return Failed(r, kCodeBadFormat);
    // The number is at octets 8 and 9, the sub-index at 10.
    const unsigned number = req[8] | (req[9] << 8);
    const unsigned sub = req[10];
    ByteBuffer value;
    switch (number) {
        case 300:
            if (sub != 0) return Failed(r, kCodeBadFormat);
            value = {thermistor_};
            break;
        case 301:
        case 302:
        case 303:
            if (sub != 0) return Failed(r, kCodeBadFormat);
            PutU16(value, number == 301 ? dividerR1_ : number == 302 ? dividerR2_ : shunt_);
            break;
        case 304:
            if (sub != 0) return Failed(r, kCodeBadFormat);
            // Parameter 304 reads 34 AC 10 27 with the defaults 44084 (0xAC34) and 10000 (0x2710).
            PutU16(value, coefA_);
            PutU16(value, coefB_);
            break;
        case 305:
            if (sub < 1 || sub > 6) return Failed(r, kCodeBadFormat);
            // Two's complement: a correction of -3 goes out as 0xFD.
            value = {static_cast<uint8_t>(correction_[sub - 1])};
            break;
        case 332:
            if (sub > 7) return Failed(r, kCodeBadFormat);
            value = {portAddress_[sub]};
            break;
        default:
            return Failed(r, kCodeUnknownObject);
    }
    // Number at reply octets 6-7; the caller keeps octets 8 on, which puts
    // the value at its offset 2.
    const unsigned shown = faults_.Take(FaultKind::WrongParam, r.source) ? number + 1 : number;
    r.function = kFnUserData;
    PutU16(r.data, shown);
    r.data.push_back(static_cast<uint8_t>(sub));
    r.data.push_back(0);
    r.data.insert(r.data.end(), value.begin(), value.end());
    return r;
}

void SimEngine::Send(Reply reply, SimClock::time_point now, std::vector<SimOutput>& out) {
    const int addr = reply.source;
    int value = 0;
    // A lost reply skips every other fault check, leaving those faults armed; the remaining faults
    // can combine on one reply.
    if (faults_.Take(FaultKind::NoReply, addr)) {
        if (log_) log_("-> (reply lost)");
        return;
    }
    if (faults_.Take(FaultKind::NotAccepted, addr)) reply.function = kFnNotAccepted;
    if (faults_.Take(FaultKind::NoData, addr)) reply.function = kFnNoData;
    if (faults_.Take(FaultKind::InputCode, addr, &value)) reply.inputCode = static_cast<uint8_t>(value);
    if (faults_.Take(FaultKind::State, addr, &value)) reply.state = static_cast<uint8_t>(value);

    // Without the status bit the program takes the reply as it is, input
    // code and state unchecked.
    const uint8_t command =
        faults_.Take(FaultKind::NoStatus, addr) ? reply.command & ~kStatusBit : reply.command | kStatusBit;
    ByteBuffer frame;
    frame.reserve(CalcLenPackageFT3(255));
    // The old layout sends the function without bit 7, puts source before destination, and moves
    // the command ahead of input code and state.
    if (faults_.Take(FaultKind::OldLayout, addr))
        frame = {reply.function, reply.source, kSystemAddress, command, reply.inputCode, reply.state};
    else
        frame = {static_cast<uint8_t>(0x80 | reply.function), kSystemAddress, reply.source,
                 reply.inputCode, reply.state, command};
    frame.insert(frame.end(), reply.data.begin(), reply.data.end());
    MakePackageFT3(frame, 0);
    if (faults_.Take(FaultKind::Crc, addr)) frame[19] ^= 0x5A;  // block 0's CRC
    // Cuts the frame to value octets; a value at or above the frame size leaves it whole.
    if (faults_.Take(FaultKind::Cut, addr, &value) && static_cast<size_t>(value) < frame.size())
        frame.resize(static_cast<size_t>(value));

    SimOutput o;
    o.due = now;
    bool falseStarts = false;
    // Noise goes ahead of the frame, in the same output.
    if (faults_.Take(FaultKind::Noise, addr, &value, &falseStarts)) o.octets = Noise(value, falseStarts, frame.size());
    o.octets.insert(o.octets.end(), frame.begin(), frame.end());
    if (faults_.Take(FaultKind::Delay, addr, &value)) o.due += std::chrono::milliseconds(value);
    // Replies leave in the order of their requests, also behind a delayed one.
    o.due = std::max(o.due, lastDue_);
    lastDue_ = o.due;
    ++stats_.replies;
    if (log_) log_("->" + HexDump(o.octets));
    out.push_back(std::move(o));
}

ByteBuffer SimEngine::Noise(int count, bool falseStarts, size_t replySize) {
    // Ordinary octets are never 0xA0, so that they hold no start of a frame.
    std::uniform_int_distribution<int> octet(0, 254);
    auto ordinary = [&] {
        const int b = octet(noise_);
        return static_cast<uint8_t>(b >= kFT3Start0 ? b + 1 : b);
    };
    ByteBuffer out;
    out.reserve(static_cast<size_t>(count) + (falseStarts ? static_cast<size_t>(count) / 4 + 3 : 0));
    bool lone = true;
    for (int k = 0; k < count; ++k) {
        out.push_back(ordinary());
        // Behind every 16th ordinary octet, in turn: an A0 followed by
        // neither 26 nor A0, and A0 A0 26 (the second A0 starts nothing).
        // Ordinary octets on both sides keep them from making a start
        // together (A0 A0 A0 26 would be one).
        if (!falseStarts || k % 16 != 7) continue;
        if (lone) {
            const uint8_t next = ordinary();
            // An ordinary octet that happens to be the second start octet is replaced by 0x27, so
            // the lone A0 never begins a frame.
            out.insert(out.end(), {kFT3Start0, next == kFT3Start1 ? uint8_t{0x27} : next});
        } else {
            out.insert(out.end(), {kFT3Start0, kFT3Start0, kFT3Start1});
        }
        lone = !lone;
    }
    // Last, A0 26 with a length octet that claims more than follows: the
    // reply is read as the rest of that frame, comes short, and the search
    // has to go on behind the false start to find it.
    constexpr uint8_t kClaim = 0xFF;
    // Added only when the reply alone cannot complete the claimed frame.
    if (falseStarts && replySize < CalcLenPackageFT3(kClaim) - 3u) out.insert(out.end(), {kFT3Start0, kFT3Start1, kClaim});
    return out;
}

// "echo" and "nounit" are handled before the table lookup. After the optional value, the words may
// come in any order: the option word, "*" for forever, "@N" for a station, or a count; a later
// count replaces an earlier one. "fault delay 2000 3 @7" delays the next 3 replies from station 7
// by 2000 ms.
std::vector<std::string> SimEngine::FaultCommand(const std::vector<std::string>& w) {
    if (w.size() < 2) return {"ERR fault: name missing"};
    const std::string& name = w[1];
    if (name == "echo") {
        if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return {"ERR fault echo: on or off"};
        faults_.SetEcho(w[2] == "on");
        return {"OK"};
    }
    if (name == "nounit") {
        long unit = 0;
        if (w.size() != 3 || !ParseLong(w[2], 0, 255, unit)) return {"ERR fault nounit: unit address"};
        faults_.AddDeadUnit(static_cast<int>(unit));
        // If that unit is switched on now, it is switched off at once.
        if (unitOn_ == unit) unitOn_ = -1;
        return {"OK"};
    }
    const FaultName* f = nullptr;
    for (const FaultName& x : kFaultNames)
        if (name == x.name) f = &x;
    if (!f) return {"ERR fault: unknown fault \"" + name + "\""};

    size_t k = 2;
    long value = 0;
    if (f->hasValue) {
        if (k >= w.size() || !ParseLong(w[k], 0, f->maxValue, value))
            return {"ERR fault " + name + ": value from 0 to " + std::to_string(f->maxValue)};
        ++k;
    }
    long count = 1;
    // Stays -1 when no "@" word is given.
    long addr = -1;
    bool option = false;
    for (; k < w.size(); ++k) {
        if (f->option && w[k] == f->option) {
            option = true;
        } else if (w[k] == "*") {
            count = kFaultForever;
        } else if (w[k][0] == '@') {
            if (!ParseLong(w[k].substr(1), 0, 255, addr)) return {"ERR fault: bad station @" + w[k].substr(1)};
        } else if (!ParseLong(w[k], 0, 1'000'000, count)) {
            return {"ERR fault " + name + ": bad count \"" + w[k] + "\""};
        }
    }
    faults_.Arm(f->kind, static_cast<int>(count), static_cast<int>(value), static_cast<int>(addr), option);
    return {"OK"};
}

std::vector<std::string> SimEngine::Control(std::string_view line, SimClock::time_point now) {
    const std::vector<std::string> w = Split(line);
    if (w.empty()) return {"OK"};
    const std::string& cmd = w[0];
    if (cmd == "fault") return FaultCommand(w);
    if (cmd == "clear") {
        faults_.Clear();
        // Plant values, the archive and the parameters stay as they are.
        dropoutUnit_ = -1;
        return {"OK"};
    }
    if (cmd == "status") {
        std::ostringstream s;
        s << "STATUS unit=" << (unitOn_ < 0 ? std::string("-") : std::to_string(unitOn_))
          << " relay=" << (relayOn_ ? 1 : 0) << " relaypulses=" << stats_.relayPulses
          << " requests=" << stats_.requests << " replies=" << stats_.replies
          << " badframes=" << stats_.badFrames << " pip="
          << (options_.pipAddress < 0 ? std::string("-") : std::to_string(options_.pipAddress))
          << " archive=" << archive_.size();
        return {s.str(), "OK"};
    }
    if (cmd == "temp" || cmd == "sensor") {
        long u = 0, s = 0, n = 0;
        // With an empty plant the upper bound is -1, and no address is accepted.
        if (w.size() < 5 || !ParseLong(w[1], 0, plant_.Units() - 1, u) ||
            !ParseLong(w[2], 0, plant_.Silos() - 1, s) || !ParseLong(w[3], 0, plant_.Sensors() - 1, n))
            return {"ERR " + cmd + ": UNIT SILO NO out of the plant"};
        SimSensor& x = plant_.At(static_cast<int>(u), static_cast<int>(s), static_cast<int>(n));
        if (cmd == "sensor") {
            if (w.size() != 5 || !ParseSensorState(w[4], x.state))
                return {"ERR sensor: state ok, short, break or missing"};
            return {"OK"};
        }
        // Without a DRIFT word the sensor keeps its current drift.
        double t = 0, drift = x.drift;
        if (w.size() > 6 || !ParseDouble(w[4], t) || (w.size() == 6 && !ParseDouble(w[5], drift)))
            return {"ERR temp: UNIT SILO NO VALUE [DRIFT]"};
        // The value holds from now on; the drift goes on from it.
        x.drift = drift;
        // With drift 0.1 per minute, 30 minutes after start and VALUE 20, the base becomes 17.
        x.t = t - drift * MinutesSinceStart(now);
        return {"OK"};
    }
    if (cmd == "dropout") {
        long unit = 0, after = 0;
        if (w.size() != 3 || !ParseLong(w[1], 0, plant_.Units() - 1, unit) || !ParseLong(w[2], 0, 1'000'000, after))
            return {"ERR dropout: UNIT AFTER"};
        dropoutUnit_ = static_cast<int>(unit);
        // AFTER counts requests that still get an answer; 0 silences the unit at once.
        dropoutLeft_ = after;
        return {"OK"};
    }
    if (cmd == "archive") {
        long rounds = 0, ms = 0;
        if (w.size() < 2 || w.size() > 3 || !ParseLong(w[1], 0, 1000, rounds) ||
            (w.size() == 3 && !ParseLong(w[2], 0, 59999, ms)))
            return {"ERR archive: ROUNDS from 0 to 1000 [MS from 0 to 59999]"};
        RebuildArchive(static_cast<int>(rounds), static_cast<int>(ms));
        return {"OK"};
    }
    if (cmd == "params") {
        // What the data-collection controller holds, as a write would have
        // left it.
        std::ostringstream o;
        // The unsigned{} and int{} casts print 8-bit fields as numbers, not characters.
        o << "PARAMS 300=" << unsigned{thermistor_} << " 301=" << dividerR1_ << " 302=" << dividerR2_
          << " 303=" << shunt_ << " 304=" << coefA_ << '/' << coefB_ << " 305=";
        for (int i = 0; i < 6; ++i) o << (i ? "," : "") << int{correction_[i]};
        o << " 332=";
        for (int i = 0; i < 8; ++i) o << (i ? "," : "") << unsigned{portAddress_[i]};
        return {o.str(), "OK"};
    }
    if (cmd == "clock") {
        if (w.size() != 1) return {"ERR clock: no arguments"};
        // Shows the controller clock, including any offset set over the line.
        return {"CLOCK " + FormatDateTime("dd.mm.yyyy hh:nn:ss", ControllerNow()), "OK"};
    }
    if (cmd == "get") {
        long u = 0, s = 0, n = 0;
        if (w.size() != 4 || !ParseLong(w[1], 0, plant_.Units() - 1, u) ||
            !ParseLong(w[2], 0, plant_.Silos() - 1, s) || !ParseLong(w[3], 0, plant_.Sensors() - 1, n))
            return {"ERR get: UNIT SILO NO out of the plant"};
        const int iu = static_cast<int>(u), is = static_cast<int>(s), in = static_cast<int>(n);
        std::ostringstream o;
        o.precision(6);
        // The sensor's temperature at this moment, with six decimals.
        o << std::fixed << "SENSOR t=" << plant_.TemperatureAt(iu, is, in, MinutesSinceStart(now))
          << " state=" << StateName(plant_.At(iu, is, in).state);
        return {o.str(), "OK"};
    }
    return {"ERR unknown command \"" + cmd + "\""};
}

}  // namespace silotherm::ft3sim
