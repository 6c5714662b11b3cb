/*
 * Sends one request over a serial device and prints the reply's user data as hex. The port gets
 * the monitor's defaults first, then --baud, --485 and --echo override them. Only after the port
 * opens is the parsed buffer wrapped as a request frame and exchanged, and the same buffer is then
 * printed as the reply.
 */
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "protocol/ft3exchange.h"
#include "serial/commport.h"

namespace silotherm::cli {

int CmdSend(const Args& args) {
    const Options o = ParseOptions(args, {"--device", "--wait", "--baud"}, {"--485", "--echo"});
    const std::string device = o.Get("--device");
    if (device.empty()) throw UsageError("нужен --device PATH");
    // Limited to 0..65535 to fit the uint16_t cast; without --wait the string "1000" is parsed
    // through the same check.
    const auto wait = static_cast<uint16_t>(ParseInt(o.Get("--wait", "1000"), 0, 65535, "--wait"));
    ByteBuffer buffer = ParseHex(o.positional);
    if (buffer.empty() || buffer.size() > 255)
        throw UsageError("нужно от 1 до 255 октетов пользовательских данных");

    // The monitor's own port settings, so that the line behaves as it does there.
    TCommPort port;
    port.ApplyMainWindowDefaults();
    if (o.Has("--baud")) {
        TPortParametrs param = port.Param();
        param.BaudRate = static_cast<uint32_t>(ParseInt(o.Get("--baud"), 50, 4000000, "--baud"));
        port.SetParam(param);
    }
    port.Setis485(o.Has("--485"));
    port.SetEcho(o.Has("--echo"));
    port.SetDevicePath(device);
    port.SetEnable(true);
    // Enable() is read back after SetEnable(true) to learn whether the device really opened; if
    // not, Status() supplies the reason in the exception.
    if (!port.Enable()) throw EPortException(device + ": " + port.Status());

    // Turns the user data into the request frame in place, so the exchange sends and refills this
    // same buffer.
    MakePackageFT31(buffer, 0);
    ExchangeFT3Wait(port, buffer, wait);
    std::cout << FormatHex(buffer) << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
