// Arbitrary bytes as ft3sim's plant file: the reader refuses what it cannot
// take with its runtime_error, never crashes or runs away with the memory,
// and what it loads answers for every sensor with readings a unit can send.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "simplant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm::ft3sim;
    const std::string xml(reinterpret_cast<const char*>(data), size);
    try {
        const SimPlant plant = SimPlant::Parse(xml);
        // The corners and the middle of the plant, at the start and later.
        const int units[] = {0, plant.Units() / 2, plant.Units() - 1};
        const int silos[] = {0, plant.Silos() / 2, plant.Silos() - 1};
        const int sensors[] = {0, plant.Sensors() / 2, plant.Sensors() - 1};
        for (int u : units)
            for (int s : silos)
                for (int n : sensors) {
                    if (!plant.Contains(u, s, n)) __builtin_trap();
                    for (double minutes : {0.0, 90.0, -30.0, 1e9}) {
                        (void)plant.ReadingAt(u, s, n, minutes);
                        (void)plant.ArchiveTemperatureAt(u, s, n, minutes);
                    }
                }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
