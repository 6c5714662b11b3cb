/*
 * Checks a reply frame given as hex and prints the user data that ExtractPackageFT31 leaves in the
 * same buffer, with the frame's size limited to kFT3WorkArea octets.
 */
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "protocol/ft3exchange.h"

namespace silotherm::cli {

int CmdUnwrap(const Args& args) {
    ByteBuffer frame = ParseHex(args);
    if (frame.empty() || frame.size() > kFT3WorkArea)
        throw UsageError("нужно от 1 до " + std::to_string(kFT3WorkArea) + " октетов кадра");
    ExtractPackageFT31(frame);
    std::cout << FormatHex(frame) << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
