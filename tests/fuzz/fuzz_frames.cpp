// Arbitrary buffers and lengths through the frame checks and the user-octet
// walk: nothing may read or write outside the buffer.
#include <cstddef>
#include <cstdint>

#include "common/errors.h"
#include "protocol/ft3frame.h"

using namespace silotherm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint16_t length = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const uint8_t count = data[2];
    ByteBuffer buffer(data + 3, data + size);

    ByteBuffer copy = buffer;
    try {
        TestPackageCRC_FT3(copy, length);
    } catch (const Exception&) {
    }
    if (copy.size() != buffer.size()) __builtin_trap();

    try {
        (void)CollectUserOctetsFT3(buffer, count);
    } catch (const Exception&) {
    }

    // The hand walk of the unwrapping code: read, then advance.
    copy = buffer;
    uint16_t start = 2, index = 1;
    for (unsigned k = 0; k < count; ++k) {
        if (static_cast<size_t>(start) + index >= copy.size()) break;
        (void)copy[start + index];
        try {
            NextPosFT3(copy, start, index, (length & 1) != 0);
        } catch (const Exception&) {
            break;
        }
    }

    // A frame we built always passes our own check.
    ByteBuffer user = buffer;
    bool built = false;
    try {
        MakePackageFT31(user, length & 2);
        built = true;
        TestPackageCRC_FT3(user, 0);
    } catch (const Exception&) {
        if (built) __builtin_trap();
    }
    return 0;
}
