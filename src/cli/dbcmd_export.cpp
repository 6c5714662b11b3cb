// db-export --dir D [--db CONN] [--table T] [--create]: the board's points
// into the archive table, as "Экспорт данных..." writes them - for a site that
// feeds a central archive from a timer.
#include <algorithm>
#include <iostream>

#include "archive/archivedb.h"
#include "archive/exportworker.h"
#include "cli_common.h"
#include "commands.h"
#include "common/msgline.h"
#include "db_site.h"

namespace silotherm::cli {

// Exit 0 when every point was written; 1 on any failure (no connection, no
// table, a refused row, a lost connection), the message on stderr.
int CmdDbExport(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir", "--db", "--table"}, {"--create"});
    if (!opt.positional.empty()) throw UsageError("лишний аргумент " + opt.positional.front());
    DbSite site = LoadDbSite(opt.Get("--dir"), opt.Get("--db"), opt.Get("--table"));
    const TArchiveJob job = SiteJob(site);
    try {
        if (opt.Has("--create")) {
            const TTableName table = TTableName::Parse(job.Table);
            TArchiveDb db(ParseConnection(job.Connection, job.ProgramDir), TArchiveDb::Use::Transfer);
            const auto names = db.TableNames();
            if (std::find(names.begin(), names.end(), table.Text().toStdString()) == names.end())
                db.CreateTable(table, false);
        }
        RedLinesToStderr();
        TArchiveProgress progress;
        TExportResult result;
        {
            ProgressLine line(progress, CountPoints(job.Silos));
            result = ExportArchive(job, progress);
        }
        SetMsgLineReceiver({});
        std::cout << ExportSummary(result) << '\n';
        return result.Failed || result.Refused > 0 ? kExitFailure : kExitOk;
    } catch (const std::exception& e) {
        SetMsgLineReceiver({});
        std::cerr << ForTerminal(e.what()) << '\n';
        return kExitFailure;
    }
}

}  // namespace silotherm::cli
