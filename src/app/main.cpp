// silotherm: the program an operator runs.
//
//   silotherm [--dir D] [debug] [autosave] [no_com]
//
// The program's folder (settings, layout, data file, logs) is D, else the
// executable's folder when it may be written, else ~/.config/silotherm.
#include <QTimer>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/mainwindow.h"
#include "common/logfile.h"
#include "settings/commandline.h"
#include "settings/programdir.h"

int main(int argc, char** argv) {
    using namespace silotherm;
    TApplication app(argc, argv);

    std::vector<std::string> args(argv, argv + argc);
    const ProgramArgs parsed = ParseProgramArgs(args);
    TMainOptions options;
    options.ProgramDir = ResolveProgramDir(parsed.Dir);
    options.Modes = parsed.Modes;
    // The autorun entry starts the program the same way: the same folder
    // (absolute) and the same modes.
    if (!parsed.Dir.empty()) options.Args = {"--dir", options.ProgramDir};
    if (parsed.Modes.Debug) options.Args.push_back("debug");
    if (parsed.Modes.AutoSave) options.Args.push_back("autosave");
    if (parsed.Modes.NoCom) options.Args.push_back("no_com");
    SetLogDir(options.ProgramDir);

    TfmMain window(options);
    if (!window.Startup()) return 0;
    window.show();
    QTimer::singleShot(0, &window, &TfmMain::ShowStep);
    return app.exec();
}
