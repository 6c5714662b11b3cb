/*
 * Drives one controller over a serial line. The first positional word picks a command, and its
 * arguments are parsed and range-checked into a closure. Only after that is the port configured
 * and opened, and the closure run on it. Every command but identify needs --addr, and --per is
 * accepted only with read-archive. Results print as "key: value" lines, with times as dd.mm.yyyy
 * hh:nn:ss.zzz, or 0 for a zero time.
 */
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "cli_common.h"
#include "commands.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "protocol/ft3time.h"
#include "protocol/rcontrol.h"
#include "serial/commport.h"

namespace silotherm::cli {

namespace {

// A zero date-time prints as a bare 0 instead of being formatted.
std::string TimeText(TDateTime dt) {
    return dt == 0 ? std::string("0") : FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", dt, MachineNotation());
}

// "dd.mm.yyyy hh:nn:ss[.zzz]" as one argument or two.
TDateTime ParseTime(const std::vector<std::string>& words) {
    std::string text;
    // Two words, a date and a time, are joined with one blank, so a single sscanf pattern covers
    // both argument forms.
    for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
    int d, m, y, h, n, s, z = 0, used = 0, fracFrom = 0;
    // %n records how many characters were consumed and does not count toward got. used is set
    // after the seconds and again after the fraction, and fracFrom just after the dot. So got is 6
    // without a fraction and 7 with one. A dot with no digits leaves got at 6 and used short of
    // the text, which is rejected below.
    const int got = std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n.%n%3d%n", &d, &m, &y, &h,
                                &n, &s, &used, &fracFrom, &z, &used);
    // The fraction is of a second: ".5" is 500 ms, ".05" 50 ms.
    if (got == 7) {
        // digits is the number of fraction digits read. With ".5", used - fracFrom is 1, so z is
        // multiplied by 10 twice to 500; three digits leave z unchanged.
        for (int digits = used - fracFrom; digits < 3; ++digits) z *= 10;
    }
    TDateTime dt = 0;
    // Rejects fewer than six fields, any text left unconsumed after the match, and field values
    // TryEncodeDateTime cannot encode.
    if (got < 6 || static_cast<size_t>(used) != text.size() ||
        !TryEncodeDateTime(y, m, d, h, n, s, z, dt))
        throw UsageError("время: ожидается dd.mm.yyyy hh:nn:ss.zzz, получено '" + text + "'");
    // The stamp keeps the year modulo 100: 2150 would be set as 2050.
    if (!Time2aHolds(dt))
        throw UsageError("время: часы контроллера принимают годы с " + std::to_string(kTime2aFirstYear) + " по " +
                         std::to_string(kTime2aLastYear) + ", получено '" + text + "'");
    return dt;
}

const TParamInfo& ParamOf(const std::string& text) {
    const auto number = static_cast<uint16_t>(ParseInt(text, 0, 65535, "номер параметра"));
    // The number is range-checked to 0..65535 first, then looked up. Only numbers with a
    // TParamInfo entry pass, and the reference returned is to what FindParamInfo found.
    const TParamInfo* info = FindParamInfo(number);
    if (!info) throw UsageError("неизвестный параметр " + text + " (300-305, 332)");
    return *info;
}

// [SUB] VALUE...: the sub-index is given when one word more than the values
// stands there; otherwise it is the parameter's first.
uint8_t SubIndex(const TParamInfo& info, std::vector<std::string>& rest, size_t values) {
    // Example: with valueCount 2 and the words "3 10 20", the count is one more than the values.
    // So "3" is taken as the sub-index, checked against subMin..subMax and removed, leaving the
    // two values. read-param passes 0 values, so a single word there is a sub-index.
    if (rest.size() == values + 1) {
        const auto sub = static_cast<uint8_t>(ParseInt(rest.front(), info.subMin, info.subMax, "подындекс"));
        rest.erase(rest.begin());
        return sub;
    }
    // Any other word count is an error. With exactly the value count, the parameter's subMin is
    // the sub-index.
    if (rest.size() != values)
        throw UsageError("параметр " + std::to_string(info.number) + ": нужно значений " +
                         std::to_string(values));
    return info.subMin;
}

void PrintValue(const TParamInfo& info, const ByteBuffer& returned) {
    const std::vector<long> values = DecodeParamValue(info.number, returned);
    std::cout << "value:";
    for (long v : values) std::cout << ' ' << v;
    std::cout << '\n';
    // For parameter 304 the first two decoded values are also shown as their quotient k with six
    // decimals, or "-" when the second value is zero.
    if (info.number == 304)
        std::cout << "k: "
                  << (values[1] == 0 ? std::string("-")
                                     : FormatFixed(double(values[0]) / double(values[1]), 6, 0,
                                                   MachineNotation()))
                  << '\n';
}

}  // namespace

int CmdController(const Args& args) {
    const Options opt = ParseOptions(args, {"--device", "--baud", "--addr", "--per"}, {"--485", "--echo"});
    if (!opt.Has("--device")) throw UsageError("нужен --device PATH");
    if (opt.positional.empty())
        throw UsageError("нужна команда: identify, set-address, time, set-time, read-param, "
                         "write-param, clear-archive, read-archive");
    const std::string command = opt.positional.front();
    std::vector<std::string> rest(opt.positional.begin() + 1, opt.positional.end());
    // Only identify runs without a known address, since it reports the controller's address; for
    // it addr stays 0.
    const bool needsAddr = command != "identify";
    if (needsAddr && !opt.Has("--addr")) throw UsageError("нужен --addr N");
    uint8_t addr = needsAddr ? static_cast<uint8_t>(ParseInt(opt.Get("--addr"), 0, 255, "--addr")) : 0;
    if (opt.Has("--per") && command != "read-archive") throw UsageError("--per только для read-archive");
    // Rejects command words beyond the allowed count. Commands taking no words call it with 0.
    auto noMore = [&](size_t allowed) {
        if (rest.size() > allowed) throw UsageError("лишние аргументы команды " + command);
    };

    // Everything is checked before the line is touched.
    std::function<void(TCommPort&)> run;
    if (command == "identify") {
        noMore(0);
        run = [](TCommPort& port) {
            const int address = ReadControllerId(port);  // its message lines come first
            std::cout << "address: " << address << '\n';
        };
    } else if (command == "set-address") {
        if (rest.size() != 1) throw UsageError("set-address NEW");
        const auto newAddr = static_cast<uint8_t>(ParseInt(rest[0], 0, 255, "новый адрес"));
        // mutable makes the captured copy of addr modifiable inside the call. The address printed
        // is that copy after SetControllerAddress returns.
        run = [addr, newAddr](TCommPort& port) mutable {
            SetControllerAddress(port, addr, newAddr);
            std::cout << "address: " << int{addr} << '\n';
        };
    } else if (command == "time") {
        noMore(0);
        run = [addr](TCommPort& port) {
            const TDateTime dt = ReadControllerTime(port, addr);
            std::cout << "time: " << TimeText(dt) << '\n';
        };
    } else if (command == "set-time") {
        // No date given means the present time, taken when the line is ready.
        const std::optional<TDateTime> dt = rest.empty() ? std::nullopt : std::optional(ParseTime(rest));
        run = [addr, dt](TCommPort& port) {
            const TDateTime when = dt ? *dt : Now();
            SetControllerTime(port, addr, when);
            // The printed time is the one sent, whether given or taken from Now().
            std::cout << "time: " << TimeText(when) << '\n';
        };
    } else if (command == "read-param") {
        // read-param takes the parameter number and at most one sub-index word.
        if (rest.empty() || rest.size() > 2) throw UsageError("read-param N [SUB]");
        const TParamInfo& info = ParamOf(rest[0]);
        std::vector<std::string> sub(rest.begin() + 1, rest.end());
        const uint8_t subIndex = SubIndex(info, sub, 0);
        // info is captured by reference. It refers to the entry ParamOf returned, not to a local
        // of this function.
        run = [addr, &info, subIndex](TCommPort& port) {
            ByteBuffer record = MakeReadParamRecord(info.number, subIndex);
            // The record built from number and sub-index is passed by reference to the read, then
            // printed afterwards as raw octets and decoded.
            ReadControllerParam(port, addr, record);
            std::cout << "octets: " << FormatHex(record) << '\n';
            PrintValue(info, record);
        };
    } else if (command == "write-param") {
        if (rest.empty()) throw UsageError("write-param N [SUB] VALUE...");
        const TParamInfo& info = ParamOf(rest[0]);
        std::vector<std::string> tail(rest.begin() + 1, rest.end());
        // The value count comes from the parameter's description, so every value must be given,
        // optionally after a sub-index.
        const uint8_t subIndex = SubIndex(info, tail, static_cast<size_t>(info.valueCount));
        std::vector<long> values;
        // Each value is checked against the parameter's min..max before encoding.
        for (const auto& t : tail) values.push_back(ParseInt(t, info.min, info.max, "значение"));
        // The whole record is encoded here, before the port opens, so the closure only sends it.
        const ByteBuffer record = MakeWriteParamRecord(info.number, subIndex, EncodeParamValue(info.number, values));
        run = [addr, record](TCommPort& port) { WriteControllerParam(port, addr, record); };
    } else if (command == "clear-archive") {
        if (rest.size() != 1) throw UsageError("clear-archive SECONDS");
        // Seconds are bounded to 0..65 before the narrowing cast to uint8_t.
        const auto seconds = static_cast<uint8_t>(ParseInt(rest[0], 0, 65, "секунды"));
        run = [addr, seconds](TCommPort& port) { ClearControllerArchive(port, addr, seconds); };
    } else if (command == "read-archive") {
        noMore(0);
        // --per defaults to 5 and is kept to 1..5 records per request.
        const auto per = static_cast<uint8_t>(ParseInt(opt.Get("--per", "5"), 1, 5, "--per"));
        run = [addr, per](TCommPort& port) {
            std::vector<TArchRecord> block;
            // first steps through the 16-bit record index by per. It is unsigned int so the test
            // first <= 0xFFFF can become false; a uint16_t counter would wrap instead.
            for (unsigned first = 0; first <= 0xFFFF; first += per) {
                block.clear();
                // Each request asks for per records starting at index first, and block is cleared
                // beforehand so it holds only this reply.
                ReadControllerArchive(port, static_cast<uint16_t>(first), addr, block, per);
                for (const auto& r : block) {
                    char line[96];
                    // One line per record: the id in hex, the unit address, the silo number and
                    // six temperatures, followed by the record's time.
                    std::snprintf(line, sizeof line, "0x%08X %u %u %d %d %d %d %d %d ", r.Id,
                                  r.UnitAddress(), r.SilosNumber(), r.Temp[0], r.Temp[1], r.Temp[2],
                                  r.Temp[3], r.Temp[4], r.Temp[5]);
                    std::cout << line << TimeText(r.Time) << '\n';
                }
                // A short block is the archive's end.
                if (block.size() < per) break;
            }
        };
    } else {
        throw UsageError("неизвестная команда контроллера " + command);
    }

    // Starts from the main window's default port parameters. Only the baud rate can be overridden,
    // bounded to 50..4000000.
    TPortParametrs param = TPortParametrs::MainWindowDefaults();
    if (opt.Has("--baud"))
        param.BaudRate = static_cast<uint32_t>(ParseInt(opt.Get("--baud"), 50, 4000000, "--baud"));

    EchoMessageLines();
    TCommPort port;
    port.ApplyMainWindowDefaults();
    port.SetParam(param);
    port.SetDevicePath(opt.Get("--device"));
    port.Setis485(opt.Has("--485"));
    port.SetEcho(opt.Has("--echo"));
    port.SetEnable(true);
    // A port that does not open throws with its device name and status, and run is never reached.
    if (!port.Enable()) throw EPortException(port.DeviceName() + ": " + port.Status());
    run(port);
    return kExitOk;
}

}  // namespace silotherm::cli
