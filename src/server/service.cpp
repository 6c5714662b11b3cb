/*
 * Runs the program folder without a window. Open blocks the stop and reload signals, routes
 * message lines to standard output and takes the folder lock; then Load reads the folder and
 * starts the web server. Run loops on poll() over a signalfd and two eventfds: other threads set
 * an atomic flag and bump wake_, and a poll's end bumps ended_. FinishPoll then joins the polling
 * thread, saves the data file, publishes a snapshot and calls the hooks. Reloads and stops wait
 * until no poll is running.
 */
#include "server/service.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>

#ifdef SILOTHERM_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include "common/errors.h"
#include "common/folderlock.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/history.h"
#include "plant/layoutfile.h"
#include "plant/seriesactions.h"
#include "plant/siloboard.h"
#include "polling/alarms.h"
#include "polling/pollfactory.h"
#include "serial/commport.h"
#include "server/apitokens.h"
#include "server/pollhooks.h"
#include "server/sitesnapshot.h"
#include "server/webauth.h"
#include "server/webserver.h"
#include "server/websettings.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/programdir.h"
#include "settings/schedulerunner.h"
#include "settings/users.h"

namespace silotherm::web {

namespace {

void Notify(const char* state) {
#ifdef SILOTHERM_HAVE_SYSTEMD
    sd_notify(0, state);
#else
    (void)state;
#endif
}

const char* ColourName(uint32_t colour) {
    switch (colour) {
        case msgcolour::kRed: return "red";
        case msgcolour::kBlue: return "blue";
        case msgcolour::kGreen: return "green";
        case msgcolour::kReading: return "reading";
        case msgcolour::kSpeed: return "speed";
        default: return "black";
    }
}

// Owns one descriptor and closes it on destruction; a negative value (a failed eventfd or
// signalfd) is never closed, and copies are deleted so it is closed once.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Adds 1 to the eventfd counter, which makes it readable and wakes the loop's poll(); a write cut
// short by a signal is retried.
void Bump(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// One read returns the counter and resets it to 0, so several bumps cost a single wake; the
// descriptor is non-blocking, so an empty counter does not stall.
void Drain(int fd) {
    uint64_t n;
    (void)!::read(fd, &n, sizeof n);
}

// The poll's end reaches the main loop through an eventfd.
class EndSignal : public TQuietPollSink {
public:
    explicit EndSignal(int fd) : fd_(fd) {}
    void PollEnded() override { Bump(fd_); }

private:
    int fd_;
};

}  // namespace

class SiteService::Impl {
public:
    // Members are built in declaration order, so wake_ and ended_ exist before sink_ takes
    // ended_'s descriptor, and store_ and auth_ exist before web_ gets them. The schedule's
    // callback only sets pollWanted_ and bumps wake_; the poll starts on the main loop.
    explicit Impl(ServiceOptions options)
        : opt_(std::move(options)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          ended_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          sink_(ended_.get()),
          schedule_([this] {
              pollWanted_ = true;
              Bump(wake_.get());
          }),
          web_(store_, auth_) {}

    // Stops the schedule first so no new request arrives, then stops and joins a running poll
    // before the web server stops, and finally removes the message receiver that refers to this
    // object.
    ~Impl() {
        schedule_.Stop();
        if (poll_) {
            poll_->RequestStop();
            poll_->Join();
        }
        web_.Stop();
        SetMsgLineReceiver({});
    }

    void Open() {
        // The signals are taken from a signalfd by the main loop; the threads
        // started from here on inherit the mask and never see them.
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        signals_ = std::make_unique<Fd>(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
        if (signals_->get() < 0 || wake_.get() < 0 || ended_.get() < 0)
            throw Exception(std::string("signalfd/eventfd: ") + std::strerror(errno));

        SetMsgLineReceiver([this](const MsgLine& line) {
            // The exchange's frames and every reading are for --verbose: a
            // journal of a year of polls would be nothing else.
            if (!opt_.verbose && (line.colour == msgcolour::kGreen || line.colour == msgcolour::kReading ||
                                  (line.colour == msgcolour::kBlue && (line.text.rfind("<-:", 0) == 0 ||
                                                                       line.text.rfind(" ", 0) == 0))))
                return;
            // Line breaks become spaces so each message is one output line; the mutex keeps lines
            // from different threads from mixing, and endl flushes each one at once.
            std::string text = line.text;
            for (char& c : text)
                if (c == '\r' || c == '\n') c = ' ';
            std::lock_guard lock(outMutex_);
            std::cout << '[' << ColourName(line.colour) << "] " << text << std::endl;
        });
        try {
            // A zero wait makes a folder that is already locked fail at once instead of waiting
            // for it.
            lock_ = FolderLock::Acquire(opt_.dir, std::chrono::seconds(0));
        } catch (const EFolderBusy& e) {
            throw Exception(std::string(e.what()) + "; silotherm-server не запущен");
        }
        SetLogDir(opt_.dir);
        Load();
    }

    int Run() {
        Notify("READY=1");
        for (;;) {
            // exchange consumes the request, so several requests before the loop gets here start
            // one poll; a request that comes while a poll runs is dropped by StartPoll.
            if (pollWanted_.exchange(false)) StartPoll();
            // A reload waits while a poll runs, because the poll uses the plant, settings and port
            // that Load replaces; the flag stays set and is handled once FinishPoll is done. A
            // failed Load only posts a red line.
            if (reloadWanted_ && !poll_) {
                reloadWanted_ = false;
                Notify("RELOADING=1");
                PostMsgLine("Настройки читаются заново (SIGHUP)", msgcolour::kBlue);
                try {
                    Load();
                } catch (const std::exception& e) {
                    PostMsgLine(std::string("Настройки не прочитаны: ") + e.what(), msgcolour::kRed);
                }
                Notify("READY=1");
            }
            if (stopWanted_ && !poll_) break;

            pollfd fds[3] = {{signals_->get(), POLLIN, 0}, {ended_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                throw Exception(std::string("poll: ") + std::strerror(errno));
            }
            if (fds[2].revents & POLLIN) Drain(wake_.get());
            if (fds[0].revents & POLLIN) {
                signalfd_siginfo info;
                // The signalfd is non-blocking, so the loop reads every queued signal and ends
                // when no full record is left; SIGHUP asks for a reload, SIGINT and SIGTERM stop.
                while (::read(signals_->get(), &info, sizeof info) == sizeof info) {
                    if (info.ssi_signo == SIGHUP) reloadWanted_ = true;
                    else StopRequested();
                }
            }
            // A RequestStop from another thread takes the same path as a signal.
            if (stopRequested_.exchange(false)) StopRequested();
            if (fds[1].revents & POLLIN) {
                Drain(ended_.get());
                FinishPoll();
            }
        }
        Notify("STOPPING=1");
        schedule_.Stop();
        web_.Stop();
        // Only the latest save counts; with no poll at all the code is 0.
        return lastSaveFailed_ ? 1 : 0;
    }

    void AddPollHook(PollHook hook) { hooks_.push_back(std::move(hook)); }
    void RequestPoll() {
        pollWanted_ = true;
        Bump(wake_.get());
    }
    void RequestStop() {
        stopRequested_ = true;
        Bump(wake_.get());
    }
    void RequestReload() {
        reloadWanted_ = true;
        Bump(wake_.get());
    }
    int WebPort() const { return webPort_; }

private:
    void StopRequested() {
        // Runs at most once: it stops the schedule and asks a running poll to stop, and Run leaves
        // the loop after that poll has finished and been saved.
        if (stopWanted_) return;
        stopWanted_ = true;
        schedule_.Stop();
        if (poll_) {
            PostMsgLine("Выполняется принудительная остановка процесса опроса", msgcolour::kRed);
            poll_->RequestStop();
        }
    }

    // The folder as the window reads it at start: settings, plant, board,
    // layout, data file, schedule, users; then the web view with them.
    void Load() {
        // Everything is built in locals first, so an exception before the moves leaves the current
        // board, plant, settings and port in place. Load is called only when no poll runs: from
        // Open, and from Run when poll_ is empty.
        const IniFile ini = IniFile::Load(SettingsFilePath(opt_.dir));
        auto settings = std::make_unique<AppSettings>();
        TUserList users;
        RestoreSettings(ini, *settings, users, opt_.dir);
        const MainWindowProps props = ReadMainWindowProps(ini);

        std::shared_ptr<THardConfig> plant = BuildHardConfig(settings->Plant);
        auto board = std::make_unique<TSiloBoard>(*plant);
        board->CreateBins(settings->SiloBuildings);
        for (const std::string& line : LoadLayout(*board, LayoutFilePath(*settings, opt_.dir)).redLines)
            PostMsgLine(line, msgcolour::kRed);
        dataPath_ = DataFilePath(*settings, opt_.dir);
        for (const std::string& line : LoadDataFile(*plant, dataPath_, settings->Series).redLines)
            PostMsgLine(line, msgcolour::kRed);

        auto port = std::make_unique<TCommPort>();
        port->ApplyMainWindowDefaults();
        port->SetParam(props.PortParams);
        port->Setis485(props.Is485);
        port->SetEcho(props.Echo);
        if (!opt_.device.empty()) port->SetDevicePath(opt_.device);
        else port->SetNumber(props.PortNumber);

        // The old board goes only now: snapshots still published keep the
        // old plant alive for the requests reading them.
        board_ = std::move(board);
        plant_ = std::move(plant);
        settings_ = std::move(settings);
        port_ = std::move(port);
        // No summary is carried over: the snapshot published next has none until a poll finishes.
        summary_.reset();

        auth_.SetUsers(users);
        auth_.SetTokens(TokenList::Load(opt_.dir));
        Publish();

        schedule_.Load(ini);

        WebSettings web = ReadWebSettings(ini, opt_.dir);
        if (opt_.listen) {
            // --listen overrides the settings' address and port at every Load, SIGHUP included,
            // and turns the web view on.
            if (!ParseListen(*opt_.listen, web)) throw Exception("--listen: АДРЕС:ПОРТ, не " + *opt_.listen);
            web.Enabled = true;
        }
        auth_.SetIdleTimeout(std::chrono::minutes(web.SessionIdleMinutes));
        // The server is restarted only when it is off or its address, port, certificate or key
        // changed; other changes, such as the idle timeout, apply to the running server.
        if (web.Enabled && (!webOn_ || web.Address != web_settings_.Address || web.Port != web_settings_.Port ||
                            web.CertFile != web_settings_.CertFile || web.KeyFile != web_settings_.KeyFile)) {
            web_.Start(web);
            webPort_ = web_.Port();
            webOn_ = true;
            PostMsgLine("Веб-просмотр: " + std::string(web.Tls() ? "https://" : "http://") + web.Address + ":" +
                            std::to_string(webPort_) + "/",
                        msgcolour::kBlue);
        } else if (!web.Enabled && webOn_) {
            web_.Stop();
            webOn_ = false;
            webPort_ = -1;
        }
        web_settings_ = web;
    }

    void Publish() {
        THistoryIndex history;
        // A fresh history index per snapshot; the snapshot keeps the plant_ shared pointer, so a
        // request reading an older snapshot still has its plant after a reload.
        ShowNewestPoll(*plant_, *board_, settings_->Series, history);
        auto snap = BuildSnapshot(plant_, *board_, settings_->Series, settings_->Notify, summary_.get(), history);
        snap->site = settings_->Site.Elevator;
        store_.Publish(std::move(snap));
    }

    void StartPoll() {
        if (poll_ || stopWanted_) return;
        // The port is opened on demand; when it stays closed, the request is consumed and only a
        // red line reports it, so the next scheduled poll tries again.
        if (!port_->Enable()) port_->SetEnable(true);
        if (!port_->Enable()) {
            PostMsgLine("Порт " + port_->DeviceName() + " не открыт: " + port_->Status(), msgcolour::kRed);
            return;
        }
        try {
            poll_ = CreatePoll(TPollContext{*plant_, *settings_, port_.get(), opt_.dir}, sink_);
        } catch (const std::exception& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
            return;
        }
        for (TSilos* silo : board_->BoardSilos()) poll_->AddSilos(silo);
        Notify("STATUS=Опрос");
        poll_->Start();
    }

    void FinishPoll() {
        if (!poll_) return;
        // Join comes first so the polling thread has stopped writing the sensors before the
        // summary is copied, the data file is saved and the snapshot is built.
        poll_->Join();
        if (stopWanted_) PostMsgLine("Принудительная остановка процесса опроса выполнена", msgcolour::kRed);
        summary_ = std::make_unique<TAlarmSummary>(poll_->Summary());
        poll_.reset();
        ReclaimRetiredSeries(*plant_);
        bool saved = true;
        try {
            SaveDataFile(*plant_, dataPath_);
            lastSaveFailed_ = false;
        } catch (const std::exception& e) {
            PostMsgLine(std::string("Данные не сохранены: ") + e.what(), msgcolour::kRed);
            saved = false;
            lastSaveFailed_ = true;
        }
        for (const std::string& line : AlarmSummaryLines(*summary_, settings_->Notify))
            PostMsgLine(line, msgcolour::kBlack);
        // Published before the hooks run, so done.snapshot is the snapshot just built from this
        // poll.
        Publish();
        Notify("STATUS=Ожидание опроса");
        const auto snap = store_.Current();
        const FinishedPoll done{*summary_, *snap, *settings_, *board_, saved};
        // Each hook's exception is caught on its own, so a failing hook does not keep the later
        // ones from running.
        for (const PollHook& hook : hooks_) {
            try {
                hook(done);
            } catch (const std::exception& e) {
                PostMsgLine(e.what(), msgcolour::kRed);
            }
        }
    }

    ServiceOptions opt_;
    Fd wake_;
    Fd ended_;
    std::unique_ptr<Fd> signals_;
    EndSignal sink_;
    FolderLock lock_;
    std::mutex outMutex_;

    // Main thread.
    std::unique_ptr<AppSettings> settings_;
    std::shared_ptr<THardConfig> plant_;
    std::unique_ptr<TSiloBoard> board_;
    std::unique_ptr<TCommPort> port_;
    std::string dataPath_;
    std::unique_ptr<TBaseSendTH> poll_;
    std::unique_ptr<TAlarmSummary> summary_;
    std::vector<PollHook> hooks_;
    bool stopWanted_ = false;
    bool lastSaveFailed_ = false;
    bool webOn_ = false;
    WebSettings web_settings_;

    // Set from other threads, read by the loop after a wake.
    std::atomic<bool> pollWanted_{false};
    std::atomic<bool> reloadWanted_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> webPort_{-1};

    SnapshotStore store_;
    WebAuth auth_;
    ScheduleRunner schedule_;
    WebServer web_;  // last: stopped first
};

SiteService::SiteService(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
SiteService::~SiteService() = default;
void SiteService::Open() { impl_->Open(); }
int SiteService::Run() { return impl_->Run(); }
void SiteService::AddPollHook(PollHook hook) { impl_->AddPollHook(std::move(hook)); }
void SiteService::RequestPoll() { impl_->RequestPoll(); }
void SiteService::RequestStop() { impl_->RequestStop(); }
void SiteService::RequestReload() { impl_->RequestReload(); }
int SiteService::WebPort() const { return impl_->WebPort(); }

// Exit codes are 2 for a bad command line, 0 for --help, 1 when the service fails to open or run,
// and otherwise Run's result.
int ServerMain(int argc, char** argv) {
    ServiceOptions opt;
    std::string dirOption;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Exception(a + ": нужно значение");
            return argv[++i];
        };
        try {
            if (a == "--dir") dirOption = value();
            else if (a == "--listen") opt.listen = value();
            else if (a == "--device") opt.device = value();
            else if (a == "--verbose") opt.verbose = true;
            else if (a == "--help" || a == "-h") {
                std::cout << "silotherm-server [--dir D] [--listen ADDR:PORT] [--device PATH] [--verbose]\n"
                             "  the program folder's schedule, polls and saves without a window, and the web view\n";
                return 0;
            } else
                throw Exception("неизвестный аргумент " + a);
        } catch (const std::exception& e) {
            std::cerr << "silotherm-server: " << e.what() << '\n';
            return 2;
        }
    }
    try {
        opt.dir = ResolveProgramDir(dirOption);
        SiteService service(opt);
        service.Open();
        // Made after Open so the publisher's thread starts with the signals blocked; declared
        // after service, it is destroyed first, once Run has returned.
        const SitePollHooks hooks(service, opt.dir);
        return service.Run();
    } catch (const std::exception& e) {
        std::cerr << "silotherm-server: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace silotherm::web
