// poll [--dir D] [--device PATH]: the poll "Полный обмен" runs, without the
// window - for a site without a desktop, a cron job or a systemd timer.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "alarms/activealarms.h"
#include "alarms/alarmfeed.h"
#include "alarms/alarmsettings.h"
#include "alarms/alarmsfile.h"
#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "common/notation.h"
#include "mqtt/publishpoll.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/seriesactions.h"
#include "plant/siloboard.h"
#include "polling/pollfactory.h"
#include "serial/commport.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/programdir.h"
#include "settings/users.h"

namespace silotherm::cli {

namespace {

const char* ColourName(uint32_t colour) {
    switch (colour) {
        case msgcolour::kBlack: return "black";
        case msgcolour::kRed: return "red";
        case msgcolour::kBlue: return "blue";
        case msgcolour::kGreen: return "green";
        case msgcolour::kReading: return "reading";
        case msgcolour::kSpeed: return "speed";
        default: return "other";
    }
}

// Each message line as one output line: "[colour] text", carriage returns
// inside the text made blanks.
void PrintMessageLines() {
    SetMsgLineReceiver([](const MsgLine& line) {
        std::string text = line.text;
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        while (!text.empty() && text.back() == ' ') text.pop_back();
        std::cout << '[' << ColourName(line.colour) << "] " << text << '\n';
        std::cout.flush();
    });
}

// The poll's end reaches the waiting main thread through an eventfd; the
// display calls have nothing to show here (the message lines say it all).
class EndSignal : public TQuietPollSink {
public:
    explicit EndSignal(int eventFd) : fd_(eventFd) {}
    void PollEnded() override {
        const uint64_t one = 1;
        while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

private:
    int fd_;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void Post(const std::string& text, uint32_t colour) { PostMsgLine(text, colour); }

}  // namespace

// Exit 0 after a finished (or stopped) poll, 1 when the port does not open,
// the poll did not do its work (a kind-1 event: the line lost, a unit not
// switched, the procedure refused; or no silo to poll) or the data file is
// not saved, 2 for usage errors. The last line of the output is
// "alarm level N": 0..2, or 3 when nothing was evaluated.
int CmdPoll(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir", "--device", "--wait"}, {});
    if (!opt.positional.empty()) throw UsageError("лишний аргумент " + opt.positional.front());

    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    // The folder is this poll's from the reading of its files to the save.
    FolderLock lock;
    try {
        lock = LockProgramFolder(dir, opt);
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        std::cerr << ForTerminal(e.what()) << '\n';
        std::cout << "alarm level " << indicator::kNone << '\n';
        return kExitFailure;
    }
    SetLogDir(dir);
    const IniFile ini = IniFile::Load(SettingsFilePath(dir));
    AppSettings settings;
    TUserList users;
    RestoreSettings(ini, settings, users, dir);
    const MainWindowProps props = ReadMainWindowProps(ini);
    // The broker's failure is a red line on stderr, beside the poll's own
    // failures; it never changes the exit code: the poll did its work.
    const std::unique_ptr<TMqttPublisher> mqtt =
        MakeMqttPublisher(ini, settings, dir, [](const std::string& text, uint32_t colour) {
            if (colour == msgcolour::kRed) std::cerr << ForTerminal(text) + '\n';
        });

    PrintMessageLines();
    const std::unique_ptr<THardConfig> plant = BuildHardConfig(settings.Plant);
    TSiloBoard board(*plant);
    board.CreateBins(settings.SiloBuildings);
    for (const std::string& line : LoadLayout(board, LayoutFilePath(settings, dir)).redLines)
        Post(line, msgcolour::kRed);
    const std::string dataPath = DataFilePath(settings, dir);
    for (const std::string& line : LoadDataFile(*plant, dataPath, settings.Series).redLines)
        Post(line, msgcolour::kRed);

    TCommPort port;
    port.ApplyMainWindowDefaults();
    port.SetParam(props.PortParams);
    port.Setis485(props.Is485);
    port.SetEcho(props.Echo);
    if (opt.Has("--device"))
        port.SetDevicePath(opt.Get("--device"));
    else
        port.SetNumber(props.PortNumber);
    port.SetEnable(true);
    if (!port.Enable()) {
        std::cerr << "Порт " << port.DeviceName() << " не открыт: " << port.Status() << '\n';
        std::cout << "alarm level " << indicator::kNone << '\n';
        return kExitFailure;
    }

    // SIGINT and SIGTERM stop the poll as the stop button does; they are
    // taken from a signalfd, so the polling thread (which inherits the mask)
    // never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const Fd signals(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
    const Fd ended(::eventfd(0, EFD_CLOEXEC));
    if (signals.get() < 0 || ended.get() < 0) throw Exception("signalfd/eventfd: " + std::to_string(errno));

    EndSignal sink(ended.get());
    std::unique_ptr<TBaseSendTH> poll;
    try {
        poll = CreatePoll(TPollContext{*plant, settings, &port, dir}, sink);
    } catch (const std::exception& e) {
        std::cerr << ForTerminal(e.what()) << '\n';
        std::cout << "alarm level " << indicator::kNone << '\n';
        return kExitFailure;
    }
    for (TSilos* silo : board.BoardSilos()) poll->AddSilos(silo);
    poll->Start();

    bool stopping = false;
    for (;;) {
        pollfd fds[2] = {{signals.get(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;  // Join below still waits for the end
        }
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            (void)!::read(signals.get(), &info, sizeof info);
            if (!stopping) {
                stopping = true;
                Post("Выполняется принудительная остановка процесса опроса", msgcolour::kRed);
                poll->RequestStop();
            }
        }
    }
    poll->Join();
    if (stopping) Post("Принудительная остановка процесса опроса выполнена", msgcolour::kRed);
    const TAlarmSummary summary = poll->Summary();
    const std::vector<TSilos*> polled = poll->SilosList();
    poll.reset();
    ReclaimRetiredSeries(*plant);
    // Published while the data file is saved; waited for at the end.
    PublishPoll(mqtt.get(), board, settings.Series, summary.IndicatorState);

    int code = kExitOk;
    try {
        SaveDataFile(*plant, dataPath);
    } catch (const std::exception& e) {
        std::cerr << ForTerminal(e.what()) << '\n';
        code = kExitFailure;
    }
    // The active alarms follow this poll as they follow the window's.
    try {
        TActiveAlarms alarms(ReadAlarmSettings(ini).Model);
        std::vector<std::string> red;
        LoadAlarmsFile(AlarmsFilePath(dir), alarms, red);
        for (const std::string& line : red) Post(line, msgcolour::kRed);
        UpdateAlarmsAfterPoll(alarms, summary, polled, settings.Notify, Now());
        SaveAlarmsFile(AlarmsFilePath(dir), alarms);
    } catch (const std::exception& e) {
        std::cerr << ForTerminal(e.what()) << '\n';
        code = kExitFailure;
    }
    SetMsgLineReceiver({});
    // A cron job or a timer sees only the exit code: a poll that reached
    // nothing, or lost its line half-way, must not pass for a quiet plant.
    if (summary.PollFailed()) {
        if (summary.NothingToPoll) std::cerr << NothingToPollLine(false) << '\n';
        for (const TAlarmHit& hit : summary.Of(notify::kNoCommutator))
            std::cerr << ForTerminal(PollFailureLine(hit.Cause, hit.Text)) << '\n';
        code = kExitFailure;
    }
    for (const std::string& line : AlarmSummaryLines(summary, settings.Notify, MachineNotation()))
        std::cout << line << '\n';
    std::cout << "alarm level " << summary.IndicatorState << '\n';
    std::cout.flush();
    // The delivery gives up after its own time-out; the margin only covers
    // the last acknowledgements and the disconnect.
    if (mqtt) mqtt->WaitIdle(std::chrono::seconds(mqtt->Settings().TimeoutSeconds + 2));
    return code;
}

}  // namespace silotherm::cli
