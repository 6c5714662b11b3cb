// What a controller sends back, as the system reads it: a frame through the
// reply check and unwrapping (both layouts), the user data through the
// data-request helpers, the event records, the archive and parameter
// decoders and the stamps, and whole controller commands on a port whose
// line answers every request with the input. Nothing may read or write
// outside a buffer, and a reply is refused only by the system's exceptions.
//
// The first octet chooses what is fed:
//   bits 0-1  0: the input is the frame as it came off the line;
//             1: the input is user data, framed in the new layout;
//             2: the same, framed as is (old layout unless bit 7 of the
//                control octet is set);
//             3: a controller command (bits 2-4) answered by that frame,
//                the second octet its argument.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/msgline.h"
#include "protocol/ft3data14.h"
#include "protocol/ft3event.h"
#include "protocol/ft3exchange.h"
#include "protocol/ft3frame.h"
#include "protocol/ft3time.h"
#include "protocol/rcontrol.h"
#include "serial/commport.h"
#include "serial/serialdevice.h"

using namespace silotherm;

namespace {

// A line that takes every request whole and answers it at once with the
// reply frame of the current input. An input whose frame is the request
// itself would be taken for its echo and waited past for a second: such an
// input is dropped instead (the echo has tests of its own).
struct DropInput {};

class ReplyLine final : public ISerialDevice {
public:
    ByteBuffer reply;

    int Open(const std::string&) override {
        open_ = true;
        return 0;
    }
    void Close() override { open_ = false; }
    int Handle() const override { return open_ ? 1000 : -1; }
    int Configure(const TPortParametrs&) override { return 0; }
    int Probe() override { return 0; }
    int Purge(bool input, bool) override {
        if (input) rx_.clear();
        return 0;
    }
    int ClearErrors(uint32_t& errors, size_t& pending) override {
        errors = 0;
        pending = rx_.size() - next_;
        return 0;
    }
    int WriteSome(const uint8_t* data, size_t n, size_t& done) override {
        if (ByteBuffer(data, data + n) == reply) throw DropInput{};
        rx_ = reply;
        next_ = 0;
        done = n;
        return 0;
    }
    int ReadSome(uint8_t* data, size_t n, size_t& done) override {
        done = std::min(n, rx_.size() - next_);
        std::copy_n(rx_.begin() + static_cast<long>(next_), done, data);
        next_ += done;
        return 0;
    }
    int WaitReadable(int, bool& ready) override {
        ready = next_ < rx_.size();
        return 0;
    }
    int WaitWritable(int, bool& ready) override {
        ready = true;
        return 0;
    }
    int WaitTransmitterEmpty(int, bool& empty, bool& exact) override {
        empty = exact = true;
        return 0;
    }
    bool SeesShiftRegister() const override { return true; }
    int SetRts(bool) override { return 0; }
    int SetKernelRs485(bool) override { return 0; }

private:
    bool open_ = false;
    ByteBuffer rx_;
    size_t next_ = 0;
};

struct Rig {
    ReplyLine* line = nullptr;
    std::unique_ptr<TCommPort> port;

    Rig() {
        SetMsgLineReceiver([](const MsgLine&) {});
        auto device = std::make_unique<ReplyLine>();
        line = device.get();
        port = std::make_unique<TCommPort>(std::move(device));
        port->SetDevicePath("/fuzz/reply-line");
        port->SetEnable(true);
        if (!port->Enable()) __builtin_trap();
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

template <typename F>
void Refused(F&& f) {
    try {
        f();
    } catch (const Exception&) {
    }
}

// Everything the system reads out of a reply's user data.
void Interpret(const ByteBuffer& user) {
    Refused([&] { (void)GetCountDT_14(user); });
    Refused([&] { (void)GetAddrCH_14(user); });
    Refused([&] { (void)GetFormatDT_14(user); });
    Refused([&] { (void)IsLastTrust_14(user); });
    Refused([&] { (void)IsFldPresent_14(user); });
    Refused([&] {
        const size_t pos = GetPosDT_14(user);
        if (pos < user.size()) {
            const std::span<const uint8_t> data = std::span<const uint8_t>(user).subspan(pos);
            volatile uint8_t sink = 0;
            for (uint8_t octet : data) sink = sink + octet;
        }
    });

    std::vector<TArchRecord> records;
    DecodeArchiveReply(user, records);
    if (records.size() != (user.size() < 6 ? 0 : (user.size() - 6) / kArchRecordLen)) __builtin_trap();

    const ByteBuffer returned(user.begin() + static_cast<long>(std::min<size_t>(8, user.size())), user.end());
    for (uint16_t number : {300, 301, 302, 303, 304, 305, 332}) Refused([&] { DecodeParamValue(number, returned); });

    for (uint16_t pos : {6, 11}) {
        Refused([&] { (void)DecodeTime_2a(user, pos, true); });
        Refused([&] { (void)DecodeTime_2a(user, pos, false); });
    }

    // Event records at every place a reader could ask for one.
    for (size_t o = 0; o < user.size() && o < 256; ++o) {
        for (bool isLong : {true, false}) {
            ByteBuffer copy = user;
            Refused([&] {
                std::unique_ptr<TEventFT3> event = GetEvntDT(copy, static_cast<uint8_t>(o), true, isLong);
                if (!event || !copy.empty()) __builtin_trap();
                (void)GetNameEvent(event->EventCode);
                if (event->IsA("TEvTU169")) (void)static_cast<const TEvTU169&>(*event).GetDescription();
            });
        }
    }
}

void RawFrame(const ByteBuffer& frame) {
    for (bool newCheck : {true, false}) {
        ByteBuffer buffer = frame;
        try {
            if (newCheck)
                ExtractPackageFT31(buffer);
            else
                ExtractPackageFT3(buffer);
        } catch (const Exception&) {
            continue;
        }
        Interpret(buffer);
    }
}

void Command(unsigned which, uint8_t argument, const ByteBuffer& replyUser) {
    Rig& rig = TheRig();
    ByteBuffer frame = replyUser;
    MakePackageFT3(frame, 0);
    rig.line->reply = frame;
    TCommPort& port = *rig.port;
    try {
        switch (which) {
            case 0: (void)ReadControllerId(port); break;
            case 1: {
                uint8_t address = argument;
                SetControllerAddress(port, address, 5);
                break;
            }
            case 2: SetControllerTime(port, argument, 45000.5); break;
            case 3: (void)ReadControllerTime(port, argument); break;
            case 4: {
                const ByteBuffer record = MakeWriteParamRecord(argument % 2 ? 305 : 301, 1, {1, 2, 3, 4});
                WriteControllerParam(port, 7, record);
                break;
            }
            case 5: {
                ByteBuffer record = MakeReadParamRecord(argument % 2 ? 304 : 332, 0);
                ReadControllerParam(port, 7, record);
                Refused([&] { DecodeParamValue(argument % 2 ? 304 : 332, record); });
                break;
            }
            case 6: ClearControllerArchive(port, 7, argument % 3); break;
            default: {
                std::vector<TArchRecord> records;
                ReadControllerArchive(port, argument, 7, records, argument % 14);
                break;
            }
        }
    } catch (const Exception&) {
    } catch (const DropInput&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    // Frames are at most 255 user octets; a little more shows the bounds.
    const ByteBuffer input(data + 1, data + std::min<size_t>(size, 600));
    switch (mode & 3) {
        case 0: RawFrame(input); break;
        case 1:
        case 2: {
            ByteBuffer frame(input.begin(), input.begin() + static_cast<long>(std::min<size_t>(input.size(), 255)));
            try {
                if ((mode & 3) == 1)
                    MakePackageFT31(frame, 0);
                else
                    MakePackageFT3(frame, 0);
            } catch (const Exception&) {
                __builtin_trap();  // 255 user octets always make a frame
            }
            RawFrame(frame);
            break;
        }
        default: {
            const ByteBuffer user(input.begin() + 1,
                                  input.begin() + static_cast<long>(std::min<size_t>(input.size(), 256)));
            Command((mode >> 2) & 7, input[0], user);
            break;
        }
    }
    return 0;
}
