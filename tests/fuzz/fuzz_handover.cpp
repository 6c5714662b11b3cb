// Arbitrary bytes as a line a peer sends over a port hand-over socket, as a
// request and as an answer: the parser must take only what the program
// itself writes, and read back every request it writes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/porthandovermessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm;
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const std::optional<int> port = ParseHandOverRequest(line);
    // A peer cannot make a copy read past the one bounded line.
    if (port && line.size() > kMaxHandOverLineBytes) __builtin_trap();
    (void)ParseHandOverAnswer(line);

    int asked = 0;
    std::memcpy(&asked, data, std::min(size, sizeof asked));
    if (ParseHandOverRequest(HandOverRequest(asked)) != asked) __builtin_trap();
    if (!ParseHandOverAnswer(HandOverAnswer(true)) || ParseHandOverAnswer(HandOverAnswer(false))) __builtin_trap();
    return 0;
}
