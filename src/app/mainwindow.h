// TfmMain: the program's only top-level window. It owns for the whole run
// the settings record and the settings file, the plant model and the board
// model, the serial port, the user list, the schedule with its thread, and
// at most one poll; it hosts the silo board, the detail view, the history
// list and the graph, the message lists, the status bar and the exchange
// page shown while a poll runs.
//
// Life: construct; Startup() (placement, the restore step, the login);
// show(); ShowStep() (autorun check, backup reminder, port menu); the event
// loop; close() runs the close query and the save step; the destructor saves
// the layout, stops and stores the schedule and closes the port.
//
// Threads: everything here runs on the main thread. The polling thread and
// the schedule thread reach the window only through TThreadBridge (queued
// signals); while a poll exists the window keeps the plant's structure and
// the settings unchanged (the main menu is disabled and the configuration
// actions refuse), so the poll may read them without locks. While the data
// file loads (TDataLoader: at start-up, after "Открыть данные..." and the
// configuration dialog) the loader's thread writes the sensors' series and
// values: the window then starts no poll, runs none of the actions that
// touch the measurements or the plant's structure, keeps the history list
// empty, and runs a scheduled poll that fell due once the load is over.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "alarms/activealarms.h"
#include "alarms/alarmsettings.h"
#include "alarms/settingsaudit.h"
#include "app/autoexport.h"
#include "app/dataloader.h"
#include "app/datasaver.h"
#include "app/webhost.h"
#include "common/folderlock.h"
#include "mqtt/mqttpublisher.h"
#include "plant/hardconfig.h"
#include "plant/siloboard.h"
#include "polling/alarms.h"
#include "polling/basesendth.h"
#include "report/protocolreport.h"
#include "report/silomapreport.h"
#include "serial/commport.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/mainwindowprops.h"
#include "settings/schedulerunner.h"
#include "settings/users.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace silotherm {

class TAirStrip;
class TAlarmPanel;
class TDetailView;
class TfmMBDrive;
class TIndicator;
class TGraphView;
class THealthView;
class TMailer;
class THistoryView;
class TMessageListModel;
class TMessageListView;
class TPanelLabel;
class TPortHandOver;
class TReportPreview;
class TSiloBoardView;

class TThreadBridge;
class TSiloBin;
struct TWidestLine;

struct TMainOptions {
    std::string ProgramDir;  // resolved (ResolveProgramDir)
    CommandLineModes Modes;
    // The arguments the program was started with, after the program (the
    // autorun entry repeats them).
    std::vector<std::string> Args;
    // The schedule thread's clock and pass (tests give their own).
    TTimerTh::Options Schedule;
    // Where running copies meet for the port hand-over; empty: the default.
    QString HandOverFolder;
};

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // The pages of the page control, whose tabs are never shown.
    enum Page { kMainPage = 0, kGraphPage, kPreviewPage, kDebugPage, kExchangePage };

    explicit TfmMain(TMainOptions options, QWidget* parent = nullptr);
    ~TfmMain() override;

    // Window placement and stored properties, the restore step, the login.
    // False when nobody logged in (the window was closed through the close
    // sequence; the program ends).
    bool Startup();
    // After the window is shown: autorun check, backup reminder, port menu.
    void ShowStep();

    // ---- what the program consists of (main thread) ----
    AppSettings& Settings() { return settings_; }
    TUserList& Users() { return users_; }
    IniFile& Ini() { return ini_; }
    TCommPort& Port() { return port_; }
    ScheduleRunner& Schedule() { return schedule_; }
    THardConfig* Plant() const { return plant_.get(); }
    TSiloBoard* Board() const { return board_.get(); }
    const std::string& ProgramDir() const { return options_.ProgramDir; }
    // The data file in force (where polls are saved).
    const std::string& DataFileName() const { return dataFile_; }

    TSiloBoardView* BoardView() const { return boardView_; }
    TDetailView* DetailView() const { return detailView_; }
    THistoryView* HistoryView() const { return historyView_; }
    TGraphView* GraphView() const { return graphView_; }
    TMessageListModel* Messages() const { return messages_; }
    TMessageListModel* Errors() const { return errors_; }
    TMessageListView* ErrorListView() const { return errorView_; }
    TAirStrip* AirStrip() const { return airStrip_; }
    TPanelLabel* PortPanel() const { return pnPort_; }
    TPanelLabel* SpeedPanel() const { return pnSpeed_; }
    TPanelLabel* DataFilePanel() const { return pnDataFile_; }
    QLabel* ExchangeTitle() const { return lbExchange_; }
    QProgressBar* ExchangeProgress() const { return pbExchange_; }
    QPushButton* StopButton() const { return btStop_; }
    QMenu* OneBuildingMenu() const { return mnOneBin_; }
    QMenu* PortMenu() const { return mnPort_; }
    TPortHandOver* HandOver() const { return handover_; }
    TReportPreview* Preview() const { return preview_; }

    // ---- reports (mainreports.cpp) ----
    // Builds and shows the protocol; minimum = maximum = 0: no range. Throws
    // "Не выбрано время опроса" without a focused history entry.
    void BuildProtocol(bool errorsOnly, int minimum, int maximum);
    void BuildSiloMap();
    // The last built report (protocol or silo map), if any.
    const report::TPreparedReport* LastReport() const { return lastReport_.get(); }
    // Writes the last built report: "rtf", "txt" or "pdf".
    void ExportLastReport(const QString& format, const QString& path);
    // A saved prepared report in a modal preview window; the error names
    // the file when it is not one.
    void ShowSavedReport(const QString& path);
    // How the window asks for a file name and for the report dialogs (tests
    // give their own): title, filter, default suffix, saving.
    std::function<QString(const QString&, const QString&, const QString&, bool)> AskReportFile;

    // An action by its name ("acFullExchg"); none for an unknown name.
    QAction* Action(const QString& name) const;
    // Re-evaluates the action's enabled rule; true when it may run.
    bool UpdateAction(QAction* action);
    // Runs the action as a click would: its rule is evaluated first, and a
    // disabled action does nothing. True when it ran.
    bool Execute(const QString& name);

    Page CurrentPage() const;
    void ShowPage(Page page);

    // ---- poll ----
    bool PollRunning() const { return poll_ != nullptr; }
    // The ready rule of the poll actions: no poll, no dialog open that edits
    // what a poll reads, and the port open unless the program runs without a
    // port ("no_com").
    bool ReadyForPoll() const;
    // The data file is being read (at start-up the window shows before it is).
    bool DataLoading() const { return loader_->Busy(); }
    // The window's share of the indicator: the state a poll last set (3 none).
    int IndicatorState() const { return indicatorState_; }
    // The indicator outside the window: tray icon, launcher progress, notices.
    TIndicator* Indicator() const { return indicator_; }

    // The web view's port, -1 when it is off or did not start.
    int WebPort() const { return web_.Port(); }

    // ---- active alarms and the audit log (mainalarms.cpp) ----
    TActiveAlarms& Alarms() { return alarms_; }
    TAlarmPanel* AlarmPanel() const { return alarmPanel_; }
    // Acknowledges the alarms as the current user, with the comment asked
    // for (cancel: nothing). Throws when nobody is logged in or the user has
    // no right; an id that is no active alarm is a red line.
    void AcknowledgeAlarms(const std::vector<int64_t>& ids);
    // How the window asks for the acknowledgement's comment (tests give
    // their own): the number of alarms; none when cancelled.
    std::function<std::optional<QString>(int)> AskAlarmComment;
    // Overdue events (activealarms.h) for the alarms unacknowledged for
    // `seconds` since raised; the file keeps that they were sent. For the
    // e-mail escalation's timer.
    void CheckAlarmsOverdue(int64_t seconds);
    // The silo carries the board's mark of an unacknowledged alarm.
    bool AlarmMarked(const TSilos* silo) const;
    // "Журнал изменений...": the audit log, for administrators.
    void ShowAuditLog();

    // ---- port ----
    bool PortOpen() const { return port_.Enable(); }
    // Opens (after asking the other copies to give the port up) or closes.
    void SetPortOpen(bool open);
    void RebuildPortMenu();
    // The port menu of the status bar at a screen position (built anew).
    void PopupPortMenu(const QPoint& globalPos);

public slots:
    // The idle update: hint mode, error list, air strip, every action's
    // enabled state. Runs whenever the event loop is about to wait.
    void IdleUpdate();
    // "Прекратить опрос датчиков" / Escape.
    void StopPoll();
    // The system asks the program to end (SIGTERM, SIGINT, the session
    // ending): nobody is there to answer a question, so a running poll is
    // stopped, its measurements and any unsaved ones are saved, and the
    // window closes through the close sequence.
    void CloseWithoutQuestions();

signals:
    // A poll's thread has started (the exchange page shows).
    void pollStarted();
    // A poll was completed: history rebuilt, main page shown, data file
    // saved (or the failure reported).
    void pollFinished();
    // The data file was read (or found missing, or damaged): the history is
    // rebuilt and a poll shown.
    void dataLoaded();
    // A message line was handled (after rewriting), with its colour.
    void messageLineHandled(quint32 colour, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ActionEntry {
        QAction* action = nullptr;
        std::function<bool()> enabled;  // none: always
        std::function<void()> run;
    };

    // ---- construction (mainwindow.cpp) ----
    void CreateWidgets();
    void CreateActions();
    void CreateMenus();
    void ConnectBridge();
    QAction* AddAction(const char* name, const char* caption, const char* category, const char* hint,
                       std::function<bool()> enabled, std::function<void()> run);
    void RunGuarded(const std::function<void()>& fn);

    // ---- start-up and close (mainstartup.cpp) ----
    void ApplyStoredProperties();
    void ApplyPanelSizes();
    void RestoreStep();
    bool LoginAtStartup();
    // Takes the program folder's lock; false when another program keeps it
    // and the operator does not wait (the program ends).
    bool TakeFolderLock();
    // "Нет" by default: whether a layout without silos may replace the file
    // at path that holds some. At the close it is asked before the window
    // goes and the answer kept for the save when it is destroyed.
    bool AskReplaceLayout(const std::string& path);
    void AskLayoutAtClose();
    void Login();  // throws ELoginFailed
    bool LoginRepeating();
    void SaveStep();
    void DestroyStep();
    void StoreSchedule();

    // ---- plant, board and files (mainfiles.cpp) ----
    void RebuildPlant(const PlantSettings& plant);
    void ForgetPlantInViews();
    void RebuildDetailRows();
    void BuildBoard();
    void FreeBoard();
    // Reads the data file in force on the loader's thread; when it is read,
    // the history is rebuilt and the poll `show` shown if the list has it,
    // else the newest.
    void LoadData(std::optional<int64_t> show = std::nullopt);
    void UpdateLoadProgress();
    void SaveData(const std::string& path);
    bool SaveDataReporting();
    // The end of a poll saves on the saver's thread; `then` runs on the main
    // thread when the file is written (or the write failed: a red line).
    void SaveDataInBackground(std::function<void()> then);
    // The measurements changed since the last save.
    void MarkDataChanged();
    void SetCaptionFile(const std::string& path);
    // The board as it stands to the web view, unless a poll or a load is
    // writing the sensors (their ends publish).
    void PublishWeb();
    void RebuildViews();
    void RefreshViews();
    void RebuildOneBuildingMenu();
    void OpenLayoutFile();
    void SaveLayoutAs();
    void OpenDataFile();
    void SaveDataAs();
    void ClearArchive();
    // Before the first save over the data file in force after "Очистить
    // архив": the file on disk is kept under a dated name. Throws EFileError
    // when it cannot be kept (nothing may then overwrite it).
    void KeepDataFileBeforeWipedSave(const std::string& path);
    void EditHardConfig();
    void ShowFirstBoardSilo();
    void OnFocusedSilo(TSiloBin* bin, TSilos* silo);

    // ---- poll (mainpoll.cpp) ----
    void FullExchange();
    void SelectedExchange();
    void OneBuildingExchange(int index);
    void StartPoll(const std::vector<TSilos*>& silos);
    void ShowExchangePage();
    void EndPoll();
    void ScheduledPollDue();
    void SetMainMenuEnabled(bool enabled);
    void ShowIndicator(int state);
    // The desktop notice of a finished poll that raised the alarm level.
    void NoticeOfPoll(const TAlarmSummary& summary);

    // mainhealth.cpp: sensor health, warming forecast, e-mail escalation.
    void CreateHealthDock();
    void UpdateHealth();
    void ForgetHealth();
    void UpdateForecast(TSilos* silo);
    void WarnForecasts(const std::vector<TSilos*>& polled);
    void StartMailer();
    void StopMailer();
    void MailPollEnd(const TAlarmSummary& summary, TDateTime pollTime, bool scheduled);
    void MailMissedPoll(const std::string& why);
    // ---- active alarms and the audit log (mainalarms.cpp) ----
    void LoadAlarms();
    void SaveAlarms();
    void AlarmsAfterPoll(const TAlarmSummary& summary, const std::vector<TSilos*>& polled);
    bool MayAcknowledgeNow() const;
    // The panel, the board's marks and the indicator from the model.
    void RefreshAlarmViews();
    TAuditSnapshot AuditSnapshot() const;
    // The audit's baseline once the settings are read and somebody logged in.
    void StartAudit();
    // The lines for whatever changed since the baseline, which moves on.
    void AuditSettings();

    // ---- message lines, idle, port (mainmessages.cpp) ----
    void HandleMessageLine(quint32 colour, const QString& text);
    // What an action has to tell the operator that is no error: a blue
    // message line, and for a while the status bar's text.
    void ShowNotice(const QString& text);
    void UpdatePortPanels();
    bool ReleasePortFor(int port);
    void ChoosePort(int number);
    void PortPanelDoubleClicked();

    // ---- archive database (mainarchive.cpp) ----
    // The table of the settings, the board's silos in board order.
    TArchiveJob ArchiveJobOfBoard() const;
    void SelectExportDb();
    void ExportData();
    void ImportData();
    // After a save of the data file, when "БД автоэкспорт" is on.
    void AutoExportAfterSave();

    // ---- reports (mainreports.cpp) ----
    void CreateReportActions();
    void ShowReport(report::TPreparedReport report, bool protocol);
    void RebuildTickedProtocol();
    void ReexecuteTickedView();
    void ChooseSort(QAction* action);
    void AddPreviewButtons(bool protocol);
    void EditPrintColours();
    void ExportDialog(const QString& format);
    void PrintSavedReport();
    QString AskFile(const QString& title, const QString& filter, const QString& suffix, bool save);

    // ---- dialogs (mainactions.cpp) ----
    void SelectUser();
    void ChangeUser();
    void AddUser();
    void DeleteUser();
    void EditSiteDetails();
    void EditProcedure();
    void EditSchedule();
    void ToggleAutorunAction();
    void ConfigurePort();
    void ShowAbout();
    void EditEquipment();
    void SwitchLocalUnit();
    void EditNotifications();
    void AdministratorChanged();

    // ---- how temperatures are judged and shown (maindisplay.cpp) ----
    void EditThresholds();
    void EditPrecision();
    void EditCalibration();
    void EditGraphSettings();
    // The detail view's context menu runs the window's actions.
    void ConnectDetailMenu();
    // Held while a dialog edits what a poll reads (set-points, corrections):
    // no poll starts, and a scheduled poll that fell due meanwhile runs once
    // the last hold is gone.
    class PollHold;

    // First, so that it goes last: the program folder stays this program's
    // until everything that writes there is done (main thread).
    FolderLock folderLock_;
    TMainOptions options_;
    std::string settingsPath_;

    IniFile ini_;
    AppSettings settings_;
    TUserList users_;
    MainWindowProps props_;
    // Shared with the web view's snapshots, which keep the sensors alive for
    // the requests still reading them after the window has built a new plant.
    std::shared_ptr<THardConfig> plant_;
    std::unique_ptr<TSiloBoard> board_;
    std::string dataFile_;
    TCommPort port_;
    TThreadBridge* bridge_ = nullptr;  // before schedule_: the schedule thread calls it
    ScheduleRunner schedule_;
    std::unique_ptr<TBaseSendTH> poll_;
    // The first silo the running poll was given: the board chooses it after
    // the poll when the operator had chosen none.
    TSilos* firstPolled_ = nullptr;
    // The schedule started the running poll (its failures mail).
    bool scheduledPoll_ = false;
    // The silo the detail view shows, for its forecast line.
    TSilos* shownSilo_ = nullptr;
    // The e-mail escalation's queue and thread; none unless the mail settings
    // are usable.
    std::unique_ptr<TMailer> mailer_;
    // The mailer's subscription to the active alarms (0: none), and the
    // minute timer that asks them for overdue ones.
    int alarmMailListener_ = 0;
    QTimer* overdueTimer_ = nullptr;
    // After the plant and the board: destroyed first, so a write still
    // running never outlives the series it reads.
    std::unique_ptr<TDataSaver> saver_;
    std::unique_ptr<TDataLoader> loader_;
    // Likewise: an automatic export reads the series until it ends.
    std::unique_ptr<TArchiveAutoExport> autoExport_;
    // Publishes each finished poll on a thread of its own (section "MQTT");
    // none while it is off. It reads nothing of the plant after PublishPoll.
    std::unique_ptr<TMqttPublisher> mqtt_;
    // The web view of section "Веб" (off unless switched on): the window
    // publishes snapshots into it, its threads serve them.
    TWebHost web_;
    // The last finished poll's alarm summary for the web view; none before
    // the first poll after a load.
    std::optional<TAlarmSummary> lastSummary_;
    // A scheduled poll fell due while the data file was loading.
    bool scheduledAfterLoad_ = false;
    // Counts changes of the measurements; a save clears the unsaved flag only
    // when nothing changed while it was writing.
    uint64_t dataChanges_ = 0;
    // The archive was wiped and the data file in force not saved since.
    bool keepBeforeSave_ = false;
    int indicatorState_ = 3;
    // The state the last poll set; the indicator shows red over it while a
    // level-2 alarm is unacknowledged.
    int pollIndicator_ = 3;

    // The active alarms: the main thread owns them; polls feed them after
    // their thread has ended.
    TActiveAlarms alarms_;
    TAlarmSettings alarmSettings_;
    // (unit, suspension) of the silos with an unacknowledged alarm.
    std::set<std::pair<int, int>> alarmSilos_;
    // What the audit log last recorded of the settings.
    TAuditSnapshot auditBaseline_;
    bool auditReady_ = false;
    // The alarm level of the last finished poll: a notice comes when a poll
    // raises it.
    int lastAlarmLevel_ = 0;
    // A dialog that talks to the controllers is open: no poll may start (a
    // scheduled one is skipped), so that the two never share the line.
    bool controllerDialogOpen_ = false;
    int pollHolds_ = 0;
    bool scheduledAfterHold_ = false;

    bool restored_ = false;
    // The settings file was read and the restore step ran to its end: only
    // then may the close write the file (a step that ended early would write
    // defaults over the operator's settings).
    bool settingsRead_ = false;
    bool saved_ = false;
    bool destroyed_ = false;
    bool stopping_ = false;
    bool idleRunning_ = false;
    bool shownOnce_ = false;
    bool noQuestions_ = false;
    std::optional<bool> layoutAnswer_;  // AskLayoutAtClose's answer, for FreeBoard

    // widgets
    QStackedWidget* pages_ = nullptr;
    QSplitter* mainSplitter_ = nullptr;
    QSplitter* detailSplitter_ = nullptr;
    TSiloBoardView* boardView_ = nullptr;
    TAirStrip* airStrip_ = nullptr;
    TDetailView* detailView_ = nullptr;
    THistoryView* historyView_ = nullptr;
    TGraphView* graphView_ = nullptr;
    THealthView* healthView_ = nullptr;
    QDockWidget* healthDock_ = nullptr;
    std::shared_ptr<TWidestLine> widest_;
    TMessageListModel* messages_ = nullptr;
    TMessageListModel* errors_ = nullptr;
    TMessageListView* messageView_ = nullptr;
    TMessageListView* errorView_ = nullptr;
    TAlarmPanel* alarmPanel_ = nullptr;
    QLabel* lbExchange_ = nullptr;
    QProgressBar* pbExchange_ = nullptr;
    QLabel* lbPercent_ = nullptr;  // the bar's percentage, beside it
    QPushButton* btStop_ = nullptr;
    TPanelLabel* pnPort_ = nullptr;
    TPanelLabel* pnSpeed_ = nullptr;
    TPanelLabel* pnDataCaption_ = nullptr;
    TPanelLabel* pnDataFile_ = nullptr;
    QProgressBar* pbLoad_ = nullptr;
    QTimer* loadTick_ = nullptr;
    TPortHandOver* handover_ = nullptr;
    TIndicator* indicator_ = nullptr;
    // "Управление местным блоком": made at its first use and kept.
    TfmMBDrive* mbDrive_ = nullptr;

    // actions and menus
    QHash<QString, ActionEntry> actions_;
    QHash<QAction*, QString> actionNames_;
    QActionGroup* viewGroup_ = nullptr;
    QActionGroup* sortGroup_ = nullptr;
    QActionGroup* portGroup_ = nullptr;
    QMenu* mnReport_ = nullptr;
    QMenu* mnOneBin_ = nullptr;
    QMenu* mnPort_ = nullptr;
    QAction* acReportTime_ = nullptr;
    std::vector<QMenu*> topMenus_;

    // reports: the templates live for the whole run
    TReportPreview* preview_ = nullptr;
    std::unique_ptr<report::TProtocolReport> protocol_;
    std::unique_ptr<report::TSiloMapReport> siloMap_;
    std::unique_ptr<report::TPreparedReport> lastReport_;
    bool lastIsProtocol_ = false;
    int rangeMin_ = 0;
    int rangeMax_ = 0;
};

}  // namespace silotherm
