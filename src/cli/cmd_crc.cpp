/*
 * Prints the FT3 CRC of 1 to 512 hex-given octets as four uppercase hex digits.
 */
#include <cstdio>

#include "cli_common.h"
#include "commands.h"
#include "protocol/ft3frame.h"

namespace silotherm::cli {

int CmdCrc(const Args& args) {
    const ByteBuffer data = ParseHex(args);
    if (data.empty() || data.size() > 512) throw UsageError("нужно от 1 до 512 октетов");
    std::printf("%04X\n", static_cast<unsigned>(CrcFT3Of(data.data(), data.size())));
    return kExitOk;
}

}  // namespace silotherm::cli
