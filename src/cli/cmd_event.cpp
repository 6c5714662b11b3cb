/*
 * Decodes one FT3 event record given in hex and prints its fields as "key: value" lines. --at
 * (0..255, default 0) and the long or --short form are passed with the octets to GetEvntDT. That
 * call builds an event object whose class name is printed first. A zero event time prints as 0,
 * and only a TEvTU169 adds a description line.
 */
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "common/datetime.h"
#include "protocol/ft3event.h"

namespace silotherm::cli {

int CmdEvent(const Args& args) {
    const Options opt = ParseOptions(args, {"--at"}, {"--short"});
    const bool isLong = !opt.Has("--short");
    const auto at = static_cast<uint8_t>(ParseInt(opt.Get("--at", "0"), 0, 255, "--at"));
    ByteBuffer record = ParseHex(opt.positional);
    if (record.empty()) throw UsageError("нужны октеты записи события");

    const auto ev = GetEvntDT(record, at, false, isLong);
    std::cout << "class: " << ev->ClassName() << '\n'
              << "code: " << int{ev->EventCode} << '\n'
              << "name: " << GetNameEvent(ev->EventCode) << '\n'
              << "attr: " << int{ev->Attr} << '\n'
              << "channel: " << ev->Channel << '\n'
              << "time: "
              << (ev->EventTime == 0 ? std::string("0")
                                     : FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", ev->EventTime,
                                                      MachineNotation()))
              << '\n'
              << "value16: " << ev->Value16 << '\n'
              << "value8: " << int{ev->Value8} << '\n'
              << "raw4: " << FormatHex({ev->Raw4.begin(), ev->Raw4.end()}) << '\n'
              << "data: " << FormatHex(ev->Data) << '\n';
    // The dynamic_cast yields null for every other event class, so the description line appears
    // only for TEvTU169.
    if (const auto* tu = dynamic_cast<const TEvTU169*>(ev.get()))
        std::cout << "description: " << tu->GetDescription() << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
