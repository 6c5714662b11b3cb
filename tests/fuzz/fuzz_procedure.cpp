// Arbitrary texts through the procedure compiler and, when they compile,
// through the evaluator with a small step budget: any outcome but a
// silotherm::Exception is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "procedure/psexpress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        silotherm::CompileProcedureUncached(text);
    } catch (const silotherm::Exception&) {
        return 0;
    }
    static const int16_t kInputs[][4] = {{1051, 1000, 10, 60}, {0, 0, 0, 0}, {-32768, 32767, -1, 1}};
    for (const auto& u : kInputs) {
        try {
            silotherm::TPSExpress e(u[0], u[1], u[2], u[3]);
            e.Compile(text);
            e.RunAsDouble(20000);
        } catch (const silotherm::Exception&) {
        }
    }
    return 0;
}
