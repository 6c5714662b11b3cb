// The saved-report reader: any bytes give a report or EReportFileError,
// never a crash, a hang or unbounded memory; what it accepts writes back
// and reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "report/frpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm::report;
    try {
        const TPreparedReport r =
            ParsePreparedReport(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.frp");
        const std::string again = SerializePreparedReport(r);
        if (SerializePreparedReport(ParsePreparedReport(again, "again.frp")) != again) std::abort();
    } catch (const EReportFileError&) {
    }
    return 0;
}
