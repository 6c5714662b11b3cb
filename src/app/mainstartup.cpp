// TfmMain: start-up (placement, restore step, login, show step) and close
// (close query, save step, what goes with the window).
#include <QAction>
#include <QCloseEvent>
#include <QSplitter>
#include <QTimer>
#include <chrono>

#include "app/backupdialog.h"
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/msgboxes.h"
#include "app/threadbridge.h"
#include "common/msgline.h"
#include "mail/mailer.h"
#include "mqtt/publishpoll.h"
#include "settings/autorun.h"
#include "settings/backup.h"
#include "views/detailview.h"
#include "views/graphview.h"
#include "views/siloboardview.h"
#include "views/windowplacement.h"

namespace silotherm {

namespace {

constexpr PlacementParts kMainPlacement{.size = true, .state = true};
// Of the screen's available area, on a first start.
constexpr double kFirstStartShare = 0.9;

}  // namespace

bool TfmMain::Startup() {
    // Nothing of the folder is read before it is this program's alone: what
    // another writer saved after the reading would be lost at the close.
    if (!TakeFolderLock()) return false;
    // The window's placement and its stored properties, then the restore step.
    bool fileRead = true;
    try {
        ini_ = IniFile::Load(settingsPath_);
    } catch (const std::exception& e) {
        fileRead = false;
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    FitOnFirstStart(*this, ini_, kMainWindowSection, kFirstStartShare);
    RestorePlacement(*this, ini_, kMainWindowSection, kMainPlacement);
    ApplyStoredProperties();
    bool restored = false;
    try {
        RestoreStep();
        restored = true;
    } catch (const std::exception& e) {
        // The restore step ends where the error happened; the start goes on.
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    restored_ = true;
    settingsRead_ = fileRead && restored;
    // 11. Login. Without a user list (the step ended before it was read) the
    // program goes on without a user: nothing needs an administrator then.
    if (restored || users_.Count() > 0) {
        if (!LoginAtStartup()) return false;
    }
    if (settingsRead_) StartAudit();
    return true;
}

void TfmMain::ApplyStoredProperties() {
    props_ = ReadMainWindowProps(ini_);
    port_.SetNumber(props_.PortNumber);
    port_.SetParam(props_.PortParams);
    port_.Setis485(props_.Is485);
    port_.SetEcho(props_.Echo);
    Action(QStringLiteral("ac485"))->setChecked(props_.Is485);
    Action(QStringLiteral("acEcho"))->setChecked(props_.Echo);
    Action(QStringLiteral("acShowErr"))->setChecked(props_.ShowErrors);
    ApplyPanelSizes();
    UpdatePortPanels();
}

// The "Детализация" panel at its stored width, the detail list as tall as
// its rows; again once the window has its size (the splitters share out
// only what they have).
void TfmMain::ApplyPanelSizes() {
    const int total = std::max(mainSplitter_->width(), width());
    const int detail = std::max(props_.DetailWidth, kMinDetailPanelWidth);
    mainSplitter_->setSizes({std::max(total - detail, 1), detail});
    const int height = std::max(detailSplitter_->height(), 200);
    const int rows = detailView_->sizeHint().height();
    detailSplitter_->setSizes({rows, std::max(height - rows, 1)});
}

void TfmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    QTimer::singleShot(0, this, [this] { ApplyPanelSizes(); });
}

void TfmMain::RestoreStep() {
    // 1. "Общие" (the averaging period starts at 0).
    ReadGeneral(ini_, settings_);
    Action(QStringLiteral("acReport2Col"))->setChecked(settings_.Print2Column);
    // 2. "Реквизиты".
    ReadSiteDetails(ini_, settings_);
    // 3. "Конфигурация": the plant is built anew from its counts.
    ReadConfiguration(ini_, settings_, options_.ProgramDir);
    if (!settings_.ProcedureDamage.empty()) PostMsgLine(settings_.ProcedureDamage, msgcolour::kRed);
    RebuildPlant(settings_.Plant);
    Action(QStringLiteral("acColorPrint"))->setChecked(settings_.ColourPrint);
    acReportTime_->setChecked(settings_.ReportTimeManual);
    const char* sortNames[] = {"acSortBySilos", "acSortByBin", "acSortByTehAddr", "acSortBySilLabel"};
    if (settings_.Sort != ReportSort::None)
        Action(QString::fromLatin1(sortNames[static_cast<int>(settings_.Sort) - 1]))->setChecked(true);
    // 4. Users: "Admin" joins when nobody may administer.
    users_.Load(ini_);
    AdministratorChanged();
    // 5., 6. Report page, notifications.
    ReadReportPage(ini_, settings_);
    ReadNotifications(ini_, settings_);
    // 6a. Sensor health, forecast and mail; the mailer starts with them.
    ReadHealthSettings(ini_, settings_.Health, settings_.Forecast);
    ReadMailSettings(ini_, settings_.Mail);
    StartMailer();
    mqtt_ = MakeMqttPublisher(ini_, settings_, options_.ProgramDir);
    // Serving from now on; the data file's load publishes the first board.
    web_.Start(ini_, options_.ProgramDir, users_);
    // 7. The schedule and its thread.
    schedule_.Load(ini_);
    // 8. The port.
    SetPortOpen(true);
    // 9. The main view.
    Execute(QStringLiteral("acMainView"));
    // 10. The views from the new model: detail rows, board, data file, graph.
    RebuildDetailRows();
    BuildBoard();
    LoadData();
    graphView_->ApplyGraphSettings(plant_->SensorsPerSilos());
    // 11. The active alarms of the folder.
    LoadAlarms();
}

// Repeated while the operator answers "Попробовать ещё раз?" with Yes; No
// closes the window through the close sequence.
bool TfmMain::LoginRepeating() {
    for (;;) {
        try {
            Login();
            return true;
        } catch (const ELoginFailed& e) {
            if (ErrorQuestion(this, QString::fromUtf8(e.what()) + QStringLiteral("\nПопробовать ещё раз?"))) continue;
            close();
            return false;
        }
    }
}

bool TfmMain::LoginAtStartup() { return LoginRepeating(); }

bool TfmMain::TakeFolderLock() {
    std::chrono::milliseconds wait(0);
    for (;;) {
        try {
            folderLock_ = FolderLock::Acquire(options_.ProgramDir, wait);
            for (const std::string& file : folderLock_.StaleFilesRemoved())
                PostMsgLine("Удалён временный файл прерванной записи \"" + file + "\"", msgcolour::kBlue);
            return true;
        } catch (const EFolderBusy& e) {
            if (noQuestions_ ||
                !ErrorQuestion(this, QString::fromUtf8(e.what()) +
                                         QStringLiteral("\nПодождать, пока она завершит работу, и попробовать ещё раз?")))
                return false;
            wait = std::chrono::seconds(5);
        } catch (const std::exception& e) {
            // A folder that cannot hold the lock file (read-only) is only
            // read: every save there fails with its own red line.
            PostMsgLine(e.what(), msgcolour::kRed);
            return true;
        }
    }
}

void TfmMain::Login() {
    struct Done {
        TfmMain* w;
        ~Done() { w->AdministratorChanged(); }
    } done{this};
    if (users_.LoginWithoutDialog()) return;
    TfmUser dialog(users_, TfmUser::Mode::Login, &ini_, this);
    std::optional<LoginAnswer> answer;
    if (dialog.exec() == QDialog::Accepted) answer = dialog.Answer();
    users_.Login(answer);
}

void TfmMain::ShowStep() {
    RunGuarded([this] {
        // 1. The autorun check from the system.
        Action(QStringLiteral("acAutoRun"))->setChecked(AutorunRegistered());
    });
    RunGuarded([this] {
        // 2. The backup reminder.
        if (!BackupReminderDue(settings_.LastBackup, Now())) return;
        TfmBackup dialog(this);
        DialogPlacement place(dialog, &ini_, "TfmBackup");
        if (dialog.exec() != QDialog::Accepted) return;
        // A failed backup keeps the reminder coming and says why.
        const BackupResult backup =
            BackupConfiguration(settings_, dialog.Folder().toStdString(), options_.ProgramDir, Now());
        for (const std::string& failure : backup.Failures) PostMsgLine(failure, msgcolour::kRed);
        for (const std::string& skipped : backup.Skipped) PostMsgLine(skipped, msgcolour::kBlack);
        if (backup.Done()) PostMsgLine("Конфигурация сохранена в папку " + backup.Folder, msgcolour::kBlack);
    });
    // 3. The port menu.
    RebuildPortMenu();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (saved_) {
        event->accept();
        return;
    }
    if (PollRunning()) {
        event->ignore();
        WarningBox(this, QStringLiteral("Сначала нужно остановить опрос"));
        return;
    }
    // A load or a save still running finishes first: it decides whether
    // anything is left unsaved. A scheduled poll waiting for the load stays
    // away: the window is closing.
    scheduledAfterLoad_ = false;
    loader_->Wait();
    saver_->Wait();
    if (settings_.Unsaved) {
        if (settings_.Modes.AutoSave || noQuestions_ ||
            WarningQuestion(this, QStringLiteral("Результаты измерений не сохранены в архивном файле!\n\nСохранить?")))
            SaveDataReporting();
    }
    AskLayoutAtClose();
    // The window is going: nobody may read its board from the web any more.
    web_.Stop();
    SaveStep();
    event->accept();
}

void TfmMain::CloseWithoutQuestions() {
    noQuestions_ = true;
    StopPoll();
    close();
}

void TfmMain::SaveStep() {
    if (saved_) return;
    saved_ = true;
    if (!settingsRead_) {
        PostMsgLine("Настройки не записаны: файл настроек не был прочитан при запуске", msgcolour::kRed);
        return;
    }
    try {
        SavePlacement(*this, ini_, kMainWindowSection, kMainPlacement);
        props_.PortNumber = port_.Number();
        props_.PortParams = port_.Param();
        props_.Is485 = port_.is485();
        props_.Echo = port_.Echo();
        props_.ShowErrors = Action(QStringLiteral("acShowErr"))->isChecked();
        const QList<int> sizes = mainSplitter_->sizes();
        if (sizes.size() == 2 && sizes[1] > 0) props_.DetailWidth = std::max(sizes[1], kMinDetailPanelWidth);
        WriteMainWindowProps(ini_, props_);
        // A change made outside the actions (none is known) is not lost to
        // the audit log.
        AuditSettings();
        SaveSettings(ini_, settings_, users_);
        ini_.Save(settingsPath_);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

// What goes with the window: the layout is saved and the buildings freed,
// the schedule thread stopped and the schedule stored, the port closed.
void TfmMain::DestroyStep() {
    if (destroyed_) return;
    destroyed_ = true;
    if (poll_) {
        // Only a window destroyed without a close gets here with a poll.
        poll_->RequestStop();
        poll_->Join();
        poll_.reset();
    }
    // A window that did not read its settings writes none of its files: the
    // layout would be saved for a plant the settings do not describe.
    if (settingsRead_)
        FreeBoard();
    else
        boardView_->Free();
    web_.Stop();
    ForgetPlantInViews();
    schedule_.Stop();
    // Mails still waiting are counted in a red line; a send in progress is
    // cut short.
    StopMailer();
    if (settingsRead_) StoreSchedule();
    port_.SetEnable(false);
}

// The schedule dialog's way with the file: read it as it is now, write the
// section, save; the window's copy of the file follows.
void TfmMain::StoreSchedule() {
    try {
        IniFile file = IniFile::Load(settingsPath_);
        schedule_.Store(file);
        file.Save(settingsPath_);
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    schedule_.Store(ini_);
}

TfmMain::~TfmMain() {
    // A write still running ends before anything it reads goes.
    saver_->Wait();
    autoExport_->Wait();
    if (!saved_ && restored_) SaveStep();
    DestroyStep();
    bridge_->StopReceivingMessageLines();
}

}  // namespace silotherm
