// ft3sim: the controllers of a virtual elevator on a pseudo-terminal.
// Usage and the control lines: README.md beside this file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/signalfd.h>
#include <unistd.h>

#include "common/hexdump.h"
#include "ptylink.h"
#include "simengine.h"
#include "simplant.h"
#include "simserver.h"

using namespace silotherm::ft3sim;

namespace {

const char kUsage[] =
    "usage: ft3sim --link PATH --plant FILE [--pip-addr N|none] [--archive-rounds N]\n"
    "              [--seed N] [--ignore-stdin] [--verbose]\n";

int Usage(const std::string& why) {
    std::cerr << "ft3sim: " << why << "\n" << kUsage;
    return 2;
}

bool ToInt(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (*text == '\0' || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM and SIGINT end the program from its first instruction, whatever
    // the parent left blocked or ignored (a hang-up ignored on purpose stays
    // ignored); until the loop runs there is nothing to clean up.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);

    std::string link, plantFile;
    SimOptions options;
    bool verbose = false, ignoreStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        long n = 0;
        if (a == "--link") {
            const char* v = value();
            if (!v) return Usage("--link needs a path");
            link = v;
        } else if (a == "--plant") {
            const char* v = value();
            if (!v) return Usage("--plant needs a file");
            plantFile = v;
        } else if (a == "--pip-addr") {
            const char* v = value();
            if (v && std::strcmp(v, "none") == 0) options.pipAddress = -1;
            else if (v && ToInt(v, 2, 249, n)) options.pipAddress = static_cast<int>(n);
            else return Usage("--pip-addr needs an address from 2 to 249 or \"none\"");
        } else if (a == "--archive-rounds") {
            const char* v = value();
            if (!v || !ToInt(v, 0, 1000, n)) return Usage("--archive-rounds needs 0 to 1000");
            options.archiveRounds = static_cast<int>(n);
        } else if (a == "--seed") {
            const char* v = value();
            if (!v || !ToInt(v, 0, 0xFFFFFFFFL, n)) return Usage("--seed needs a number");
            options.seed = static_cast<uint32_t>(n);
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--ignore-stdin") {
            ignoreStdin = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            return Usage("unknown argument " + a);
        }
    }
    if (link.empty() || plantFile.empty()) return Usage("--link and --plant are required");

    std::signal(SIGPIPE, SIG_IGN);
    try {
        // Loaded while the stop signals still simply end the program.
        SimEngine engine(SimPlant::Load(plantFile), options);

        // From here the stop signals arrive as readable data of a descriptor,
        // so the loop sees them between two octets and removes the link on
        // the way out; one that comes before the loop waits for it.
        sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
        const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
        if (stopFd < 0) {
            std::perror("ft3sim: signalfd");
            return 1;
        }
        if (verbose) engine.SetLog([](const std::string& line) { std::cerr << line << std::endl; });
        PtyLink pty(link);
        SimServer server(engine, pty.MasterFd());
        const char ready[] = "READY\n";
        if (::write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
        server.Run(ignoreStdin ? -1 : STDIN_FILENO, STDOUT_FILENO, stopFd);
    } catch (const std::exception& e) {
        std::cerr << "ft3sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
