#include <cstdio>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "common/fileio.h"
#include "common/errors.h"
#include "procedure/psexpress.h"
#include "settings/procedurestore.h"

namespace silotherm::cli {

// eval [--file F] U1 U2 U3 U4: the result of the procedure in F (UTF-8), or of
// the default procedure, for one reading.
int CmdEval(const Args& args) {
    const Options opt = ParseOptions(args, {"--file"}, {});
    if (opt.positional.size() != 4) throw UsageError("нужны четыре входа: U1 U2 U3 U4");
    int32_t u[4];
    for (int k = 0; k < 4; ++k)
        u[k] = static_cast<int32_t>(ParseInt(opt.positional[k], -32768, 32767, "U" + std::to_string(k + 1)));

    std::string text = DefaultProcedure();
    if (opt.Has("--file")) {
        // A device, a pipe or a huge file is refused instead of read without end.
        text = ReadFileLimited(opt.Get("--file"), kMaxProcedureFileBytes);
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // byte-order mark of editors
        if (const std::string bounds = ProcedureBoundsError(text); !bounds.empty()) throw Exception(bounds);
    }
    const double r = TPSExpress::Evaluate(text, u[0], u[1], u[2], u[3]);
    std::printf("%.17g\n", r);
    return kExitOk;
}

}  // namespace silotherm::cli
