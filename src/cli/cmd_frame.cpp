/*
 * Wraps 1 to 255 hex-given user data octets into an FT3 frame in place with MakePackageFT31 and
 * prints the result in hex.
 */
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "protocol/ft3frame.h"

namespace silotherm::cli {

int CmdFrame(const Args& args) {
    ByteBuffer data = ParseHex(args);
    if (data.empty() || data.size() > 255)
        throw UsageError("нужно от 1 до 255 октетов пользовательских данных");
    MakePackageFT31(data, 0);
    std::cout << FormatHex(data) << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
