// report: the temperature protocol or the silo map of a program folder,
// without the window, as PDF, RTF or text - for a site that mails the
// morning protocol from a script.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <tuple>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "common/fileio.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/history.h"
#include "plant/layoutfile.h"
#include "plant/siloboard.h"
#include "report/protocolreport.h"
#include "report/rtfexport.h"
#include "report/silomapreport.h"
#include "report/textexport.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"
#include "settings/valuetext.h"

#ifdef SILOTHERM_CLI_PDF
#include <QGuiApplication>

#include "report/reportpaint.h"
#endif

namespace silotherm::cli {

namespace {

// Poll times in messages and in the summary use the same pattern that --at is parsed in, so a
// listed nearest poll can be passed straight back as --at.
std::string PollText(TDateTime t) { return FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

// Only --rtf and --txt are tested; any other value, which CmdReport limits to --pdf, takes the PDF
// branch.
void WriteFile(const report::TPreparedReport& r, const std::string& format, const std::string& out) {
    if (format == "--rtf") {
        WriteFileAtomic(out, report::ExportRtf(r));
    } else if (format == "--txt") {
        WriteFileAtomic(out, report::ExportText(r));
    } else {
#ifdef SILOTHERM_CLI_PDF
        // Fonts need a GUI application; no display is needed for a PDF.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QGuiApplication keeps references to argc and argv for its lifetime, so they are static
        // rather than locals; the application object itself lasts only until WritePdf returns.
        static int argc = 1;
        static char name[] = "silotherm-cli";
        static char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        report::WritePdf(r, out);
#else
        // Reached only after the folder was loaded and the report built, because --pdf is accepted
        // by the option checks in either build.
        throw Exception("PDF недоступен: программа собрана без Qt");
#endif
    }
}

}  // namespace

// Exit 0 with the file written, 1 when the folder's files do not give the
// report (no such poll: the nearest polls are listed), 2 for usage errors.
int CmdReport(const Args& rawArgs) {
    // "--range MIN MAX" takes two values; the common parser takes one.
    Args args;
    // Filled by the scan below, with each bound limited to -100..200; the remaining arguments go
    // to ParseOptions without the two values.
    std::optional<std::pair<int, int>> range;
    for (size_t i = 0; i < rawArgs.size(); ++i) {
        if (rawArgs[i] == "--range") {
            // Two values must follow: with {"--range", "5"}, i is 0 and 0 + 2 >= 2, so this throws
            // before it reads past the end.
            if (i + 2 >= rawArgs.size()) throw UsageError("--range: нужны MIN и MAX");
            range = std::make_pair(static_cast<int>(ParseInt(rawArgs[i + 1], -100, 200, "MIN")),
                                   static_cast<int>(ParseInt(rawArgs[i + 2], -100, 200, "MAX")));
            // Skips MIN and MAX so that ++i lands on the next argument and the two values never
            // count as the positional OUT.
            i += 2;
        } else {
            args.push_back(rawArgs[i]);
        }
    }
    const Options opt =
        ParseOptions(args, {"--dir", "--at"}, {"--protocol", "--errors", "--silo-map", "--pdf", "--rtf", "--txt"});
    const bool protocol = opt.Has("--protocol"), map = opt.Has("--silo-map");
    // Equal means both flags or neither, and both of those cases are refused.
    if (protocol == map) throw UsageError("нужен один отчет: --protocol или --silo-map");
    if (map && (opt.Has("--errors") || range || opt.Has("--at")))
        throw UsageError("--errors, --range и --at относятся к --protocol");
    if (opt.Has("--errors") && range) throw UsageError("--errors и --range вместе не задаются");
    std::string format;
    // A second format flag, found while format is already set, is refused, so exactly one of the
    // three remains.
    for (const char* f : {"--pdf", "--rtf", "--txt"})
        if (opt.Has(f)) {
            if (!format.empty()) throw UsageError("нужен один формат: --pdf, --rtf или --txt");
            format = f;
        }
    if (format.empty()) throw UsageError("нужен формат: --pdf, --rtf или --txt");
    if (opt.positional.size() != 1) throw UsageError("нужен один файл OUT");
    const std::string out = opt.positional.front();
    std::optional<TDateTime> at;
    if (opt.Has("--at")) {
        at = ParseDateTimeValue(opt.Get("--at"));
        if (!at) throw UsageError("--at: дата и время в виде \"dd.mm.yyyy hh:nn:ss\"");
    }

    // Absolute, so that the relative paths the settings keep are taken in
    // this folder and not in one below it.
    const std::string dir = std::filesystem::absolute(ResolveProgramDir(opt.Get("--dir"))).string();
    SetLogDir(dir);
    // Message lines of the readers (a damaged file) go to stderr.
    SetMsgLineReceiver([](const MsgLine& line) { std::cerr << line.text << '\n'; });
    const IniFile ini = IniFile::Load(SettingsFilePath(dir));
    AppSettings settings;
    TUserList users;
    RestoreSettings(ini, settings, users, dir);
    // The board is built over the plant, then gets its bins, then the layout; the data file fills
    // the plant. Each reader's red lines go to stderr and do not stop the report.
    const std::unique_ptr<THardConfig> plant = BuildHardConfig(settings.Plant);
    TSiloBoard board(*plant);
    board.CreateBins(settings.SiloBuildings);
    for (const std::string& line : LoadLayout(board, LayoutFilePath(settings, dir)).redLines) std::cerr << line << '\n';
    for (const std::string& line : LoadDataFile(*plant, DataFilePath(settings, dir), settings.Series).redLines)
        std::cerr << line << '\n';

    // The poll: --at, or the newest.
    const std::vector<TSilos*> silos = board.BoardSilos();
    THistoryIndex history;
    // Indexes the polls of every board silo; FindPoll, NewestPoll and Poll address a poll by a
    // date index plus a poll index within that date.
    history.Rebuild(silos, 0);
    std::optional<THistoryEntry> poll;
    if (at) {
        // Polls are matched by key, here the requested time as Unix seconds; a time with no exact
        // match ends the command.
        const int64_t key = DateTimeToUnix(*at);
        if (auto found = history.FindPoll(key)) {
            poll = history.Poll(found->first, found->second);
        } else {
            // The nearest polls on either side, newest first.
            std::vector<THistoryEntry> all;
            for (size_t d = 0; d < history.DateCount(); ++d)
                for (size_t p = 0; p < history.PollCount(d); ++p) all.push_back(history.Poll(d, p));
            // Closest first by absolute distance: for key 1000 and polls 990, 1005 and 1020 the
            // order is 1005, 990, 1020. Ties are left in no set order.
            std::sort(all.begin(), all.end(), [key](const THistoryEntry& a, const THistoryEntry& b) {
                return std::llabs(a.Key - key) < std::llabs(b.Key - key);
            });
            std::cerr << "Опроса " << PollText(*at) << " нет.";
            if (all.empty()) {
                std::cerr << " В данных нет ни одного опроса.\n";
            } else {
                std::cerr << " Ближайшие опросы:\n";
                for (size_t i = 0; i < all.size() && i < 5; ++i) std::cerr << "  " << PollText(all[i].Time) << '\n';
            }
            // Exits 1 whether or not any poll exists, and no file is written.
            return kExitFailure;
        }
    } else if (auto newest = history.NewestPoll()) {
        poll = history.Poll(newest->first, newest->second);
    }
    // Runs before either builder, so both the protocol and the silo map are built after the plant
    // is set to this poll; with no poll at all it is skipped.
    if (poll) ShowHistoryPoll(*plant, poll->Key, settings.Series);

    const report::TReportContext ctx{plant.get(), &board, &settings};
    report::TPreparedReport r;
    size_t records = 0;
    if (protocol) {
        // Only the protocol needs a poll; the silo map is also built when the history is empty.
        if (!poll) throw Exception("В данных нет ни одного опроса: протокол не построен");
        report::TProtocolReport builder;
        report::TProtocolRequest req;
        req.ErrorsOnly = opt.Has("--errors");
        // Minimum and Maximum are set only with --range; otherwise the request keeps its own
        // values.
        if (range) std::tie(req.Minimum, req.Maximum) = *range;
        req.PollKey = poll->Key;
        req.PollTime = poll->Time;
        r = builder.Build(ctx, req);
        records = builder.SingleData().Count();
    } else {
        report::TSiloMapReport builder;
        r = builder.Build(ctx);
        records = builder.Data().Count();
    }
    WriteFile(r, format, out);
    // Printed only after WriteFile returns, so a summary line means the file was written; the silo
    // map also names the newest poll when there is one.
    std::cout << out << ": " << r.Title << (poll ? " " + PollText(poll->Time) : std::string()) << ", записей "
              << records << ", страниц " << r.Pages.size() << '\n';
    return kExitOk;
}

}  // namespace silotherm::cli
