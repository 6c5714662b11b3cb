// audit [--dir D] [--since DATE]: the audit log of a program folder, from a
// date on.
#include <iostream>

#include "alarms/auditlog.h"
#include "cli_common.h"
#include "commands.h"
#include "plant/filevalues.h"
#include "settings/programdir.h"

namespace silotherm::cli {

int CmdAudit(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir", "--since"}, {});
    if (!opt.positional.empty()) throw UsageError("лишний аргумент " + opt.positional.front());
    std::optional<TDateTime> since;
    if (opt.Has("--since")) {
        TDateTime t = 0;
        if (!ParseFileDateTime(opt.Get("--since"), t))
            throw UsageError("--since: нужна дата dd.mm.yyyy или dd.mm.yyyy hh:nn:ss");
        since = t;
    }
    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    for (const std::string& line : ReadAuditLines(AuditFilePath(dir), since)) std::cout << line << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
