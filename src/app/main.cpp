// silotherm: the program an operator runs.
//
//   silotherm [--dir D] [debug] [autosave] [no_com]
//
// The program's folder (settings, layout, data file, logs) is D, else the
// executable's folder when it may be written, else ~/.config/silotherm.
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "app/application.h"
#include "app/mainwindow.h"
#include "common/logfile.h"
#include "settings/commandline.h"
#include "settings/programdir.h"

namespace {

// SIGTERM and SIGINT end the program as a close without questions; the
// handler only writes a byte, the event loop does the rest.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}

}  // namespace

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
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
            char byte;
            (void)!::read(signalPipe[0], &byte, 1);
            notifier->setEnabled(false);
            window.CloseWithoutQuestions();
            QCoreApplication::quit();
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    if (!window.Startup()) return 0;
    window.show();
    QTimer::singleShot(0, &window, &TfmMain::ShowStep);
    return app.exec();
}
