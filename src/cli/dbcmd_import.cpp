// db-import --dir D [--db CONN] [--table T]: the series of the board's silos
// replaced by the archive table's rows, as "Импорт данных..." does, and the
// data file saved.
#include <iostream>

#include "archive/importworker.h"
#include "cli_common.h"
#include "commands.h"
#include "db_site.h"
#include "plant/datafile.h"
#include "plant/seriesactions.h"
#include "settings/programdir.h"

namespace silotherm::cli {

// Exit 0 after the import and the save; 1 when the table cannot be read, the
// connection is lost part way (nothing is saved then) or the data file is
// not saved, the message on stderr.
int CmdDbImport(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir", "--db", "--table", "--wait"}, {});
    if (!opt.positional.empty()) throw UsageError("лишний аргумент " + opt.positional.front());
    // The folder is this import's from the reading of its files to the save.
    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    const FolderLock lock = LockProgramFolder(dir, opt);
    DbSite site = LoadDbSite(dir, opt.Get("--db"), opt.Get("--table"));
    const TArchiveJob job = SiteJob(site);
    try {
        TArchiveProgress progress;
        TImportResult result;
        {
            ProgressLine line(progress, CountArchiveRows(job));
            result = ImportArchive(job, site.settings.Series, progress);
        }
        ReclaimRetiredSeries(*site.plant);
        SaveDataFile(*site.plant, site.dataPath);
        std::cout << "Импорт: прочитано строк " << result.Rows << '\n';
        return kExitOk;
    } catch (const std::exception& e) {
        std::cerr << ForTerminal(e.what()) << '\n';
        return kExitFailure;
    }
}

}  // namespace silotherm::cli
