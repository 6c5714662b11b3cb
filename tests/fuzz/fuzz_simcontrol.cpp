// Arbitrary control lines on ft3sim's standard input, each followed by the
// requests of a poll and of the data-collection controller: every line is
// answered by "OK" or "ERR ..." (after any lines it prints), and whatever the
// lines arm, the replies stay frames the line can carry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ft3frame.h"
#include "simengine.h"
#include "simplant.h"

using namespace silotherm;
using namespace silotherm::ft3sim;

namespace {

ByteBuffer Request(ByteBuffer user) {
    MakePackageFT31(user, 0);
    return user;
}

// A switch-on, a data request, a relay pulse and each command of the
// data-collection controller, as the program sends them.
const std::vector<ByteBuffer>& Requests() {
    static const std::vector<ByteBuffer> requests = {
        Request({0x5B, 0x00, 0xFA, 0, 0, 0x50, 0x00, 0x01, 0x00}),
        Request({0x5B, 0x01, 0xFA, 0, 0, 0x14, 0x10, 0x02, 0x00}),
        Request({0x5B, 0x00, 0xFA, 0, 0, 0x50, 0xE0, 0x01, 0x00}),
        Request({0x53, 0xFE, 0xFA, 0, 0, 0x01}),
        Request({0x5B, 0x07, 0xFA, 0, 0, 0x3B}),
        Request({0x53, 0x07, 0xFA, 0, 0, 0x0C, 0x0D, 0x00, 0x00}),
        Request({0x5B, 0x07, 0xFA, 0, 0, 0x25, 0x00, 0x01, 0x30, 0x01, 0x00, 0x00, 0x00}),
        Request({0x5B, 0x07, 0xFA, 0, 0, 0x07, 0x00, 0x01, 0x57, 0x31, 0x01, 0x01, 0x00, 0x05}),
    };
    return requests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SimPlant plant(3, 4, 5, 15.0);
    SimOptions options;
    options.archiveRounds = 1;
    const SimClock::time_point start{};
    SimEngine engine(plant, options, start);
    SimClock::time_point now = start;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    int lines = 0;
    while (from < input.size() && lines++ < 32) {
        size_t end = input.find('\n', from);
        if (end == std::string_view::npos) end = input.size();
        const std::vector<std::string> answer = engine.Control(input.substr(from, end - from), now);
        from = end + 1;
        if (answer.empty()) __builtin_trap();
        const std::string& last = answer.back();
        if (last != "OK" && last.rfind("ERR ", 0) != 0) __builtin_trap();
        for (size_t i = 0; i + 1 < answer.size(); ++i)
            if (answer[i] == "OK" || answer[i].rfind("ERR ", 0) == 0) __builtin_trap();

        std::vector<SimOutput> out;
        for (const ByteBuffer& request : Requests()) {
            now += std::chrono::seconds(1);
            engine.Receive(request.data(), request.size(), now, out);
        }
        for (const SimOutput& o : out)
            if (o.octets.size() > 4096 + 4096 / 4 + 3 + CalcLenPackageFT3(255)) __builtin_trap();
    }
    return 0;
}
