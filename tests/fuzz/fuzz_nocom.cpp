// Arbitrary bytes as the "nocom.log" the replay mode reads: every search
// must end with a reply of at most 18 octets or none, never read outside a
// line, and a search that fails must start the next one from the top.
// The first two octets are the channels asked for (one after the other, and
// each again); the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/msgline.h"
#include "polling/nocomreplay.h"

namespace {

// The input as a file without touching the disk.
const std::string& InputFile(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("silotherm-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm;
    static const bool quiet = (SetMsgLineReceiver([](const MsgLine&) {}), true);
    (void)quiet;
    if (size < 2) return 0;
    TNoComReplay::ResetPosition();
    TNoComReplay replay(InputFile(data + 2, size - 2));
    const uint16_t channels[] = {data[0], static_cast<uint16_t>(data[1] << 8 | data[0]), data[1], data[0]};
    for (uint16_t channel : channels) {
        ByteBuffer reply{0xEE};
        const bool found = replay.Find(channel, reply);
        if (reply.size() > 18) std::abort();
        if (!found && reply != ByteBuffer{0xEE}) std::abort();
    }
    return 0;
}
