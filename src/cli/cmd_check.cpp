/*
 * Checks one FT3 frame given in hex from the command line. The frame must begin with the two start
 * octets and have exactly the length its length octet implies. It must then pass
 * TestPackageCRC_FT3; OK is printed only when that call returns.
 */
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "protocol/ft3frame.h"

namespace silotherm::cli {

int CmdCheck(const Args& args) {
    ByteBuffer frame = ParseHex(args);
    if (frame.empty()) throw UsageError("нет октетов кадра");
    // The size test comes first, so frame[2] is read only when it exists. A frame without the
    // start pair fails as no reply, not as a usage error.
    if (frame.size() < 3 || frame[0] != kFT3Start0 || frame[1] != kFT3Start1)
        throw ENoReply("Нет стартовых октетов A0 26");
    // The whole frame length is derived from the length octet alone, so any extra or missing octet
    // is caught before the CRC test.
    const uint16_t expected = CalcLenPackageFT3(frame[2]);
    if (frame.size() != expected)
        throw ENoReply("Длина кадра " + std::to_string(frame.size()) + " не совпадает с " +
                       std::to_string(expected) + " по октету длины");
    if (frame.size() > 0xFFFF) throw ENoReply("Кадр слишком длинный");
    TestPackageCRC_FT3(frame, 0);
    std::cout << "OK\n";
    return kExitOk;
}

}  // namespace silotherm::cli
