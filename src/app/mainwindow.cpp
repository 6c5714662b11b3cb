// TfmMain: construction - the layout, the action table, the menus and the
// threads' bridge.
#include "app/mainwindow.h"

#include <QAbstractEventDispatcher>
#include <QActionGroup>
#include <QDockWidget>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/accelerators.h"
#include "app/alarmpanel.h"
#include "app/indicator.h"
#include "app/messagelist.h"
#include "app/msgboxes.h"
#include "app/panels.h"
#include "app/portdialog.h"
#include "app/porthandover.h"
#include "app/programinfo.h"
#include "app/threadbridge.h"
#include "common/msgline.h"
#include "mail/mailer.h"
#include "settings/programdir.h"
#include "views/detailview.h"
#include "views/graphview.h"
#include "views/historyview.h"
#include "views/reportpreview.h"
#include "views/siloboardview.h"

namespace silotherm {

namespace {

constexpr int kMessageListLimit = 1000;
constexpr int kMessageListKeep = 500;
constexpr int kErrorListHeight = 118;
constexpr int kAlarmPanelHeight = 140;
// Wakes the idle update when nothing else happens (the schedule status
// changes on its own thread without an event).
constexpr int kIdleTickMs = 500;

}  // namespace

// The schedule's callback copies the bridge_ pointer when schedule_ is built, so bridge_ must be
// initialized before schedule_, which member declaration order decides. The callback only posts to
// the bridge, whose scheduledPollDue reaches ScheduledPollDue through a queued connection on the
// window's thread.
TfmMain::TfmMain(TMainOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      bridge_(new TThreadBridge(this)),
      schedule_([bridge = bridge_] { bridge->PostScheduledPoll(); }, options_.Schedule),
      saver_(std::make_unique<TDataSaver>()),
      loader_(std::make_unique<TDataLoader>()),
      autoExport_(std::make_unique<TArchiveAutoExport>()) {
    setObjectName(QStringLiteral("TfmMain"));
    // 1. The caption: the product name.
    setWindowTitle(ProductName());
    setWindowIcon(ProgramIcon());
    // 3. The settings file and the modes of the command line.
    settingsPath_ = SettingsFilePath(options_.ProgramDir);
    // The command-line modes must be in settings_ before CreateActions runs, because the acDebug
    // action takes its visibility from settings_.Modes.Debug there.
    settings_.Modes = options_.Modes;

    // The board is built from the plant, so plant_ has to exist first.
    plant_ = BuildHardConfig(settings_.Plant);
    board_ = std::make_unique<TSiloBoard>(*plant_);

    port_.ApplyMainWindowDefaults();
    // The dialog names the port as the operator knows it, not the device
    // path behind the number.
    port_.SetConfigureDialog([this](const std::string&, TPortParametrs& params) {
        // The device path the port passes in is ignored; the caption is built from the port number
        // alone, so port 3 is shown as "COM3".
        return ConfigurePortDialog(this, QStringLiteral("COM%1").arg(port_.Number()).toStdString(), params);
    });
    port_.SetWarningBox([this](const std::string& text) { WarningBox(this, QString::fromStdString(text)); });

    // The same widest_ is handed to both the message view and the error view, so it must exist
    // before CreateWidgets builds them.
    widest_ = std::make_shared<TWidestLine>();
    // Order matters: the actions use views that CreateWidgets builds (the history view's own
    // actions, the detail model), the menus look actions up by name and use healthDock_'s toggle
    // action, and ConnectBridge wires signals to indicator_, so each step needs the ones before
    // it.
    CreateWidgets();
    CreateHealthDock();
    CreateActions();
    CreateMenus();
    indicator_ = new TIndicator(this, this);
    ConnectBridge();

    handover_ = new TPortHandOver(this, options_.HandOverFolder);
    handover_->SetReleaseHandler([this](int port) { return ReleasePortFor(port); });

    // 7. No poll; the main page is the active one.
    ShowPage(kMainPage);

    // aboutToBlock fires each time the event loop is about to wait, so IdleUpdate runs after every
    // batch of events; the 500 ms timer below covers the stretches when no event arrives at all.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfmMain::IdleUpdate);
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &TfmMain::IdleUpdate);
    tick->start(kIdleTickMs);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // When the application becomes active again the port is reopened, but only once restored_
        // is set, destroyed_ is not, and the port is closed.
        if (state == Qt::ApplicationActive && restored_ && !destroyed_ && !PortOpen()) SetPortOpen(true);
    });
}

// Builds the five pages of the stacked widget, the error list and alarm panel along the bottom,
// and the status bar panels, then wires the views' signals to the window.
void TfmMain::CreateWidgets() {
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pcMain"));

    // "Основное": the board over the air strip; the details and the history
    // behind a splitter on the right.
    auto* mainPage = new QWidget(pages_);
    mainPage->setObjectName(QStringLiteral("tsMain"));
    boardView_ = new TSiloBoardView;
    // The board asks on every call, so a change of user takes effect without rewiring the view.
    boardView_->SetAdministratorCheck([this] { return users_.IsAdministrator(); });
    boardView_->SetAlarmMark([this](const TSilos* silo) { return AlarmMarked(silo); });
    airStrip_ = new TAirStrip;
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    // Stretch 1 gives the board all spare height; the air strip keeps its own height.
    leftLayout->addWidget(boardView_, 1);
    leftLayout->addWidget(airStrip_);

    detailView_ = new TDetailView(settings_.Series);
    detailView_->setObjectName(QStringLiteral("gbDetal"));
    historyView_ = new THistoryView(settings_);
    historyView_->setObjectName(QStringLiteral("vtHistory"));
    auto* right = detailSplitter_ = new QSplitter(Qt::Vertical);
    right->setObjectName(QStringLiteral("spDetal"));
    right->addWidget(detailView_);
    right->addWidget(historyView_);
    // The detail view keeps its size and the history takes any extra height; neither pane can be
    // dragged shut, and the pair is never narrower than kMinDetailPanelWidth.
    right->setStretchFactor(0, 0);
    right->setStretchFactor(1, 1);
    right->setChildrenCollapsible(false);
    right->setMinimumWidth(kMinDetailPanelWidth);

    mainSplitter_ = new QSplitter(Qt::Horizontal);
    mainSplitter_->setObjectName(QStringLiteral("spMain"));
    mainSplitter_->addWidget(left);
    mainSplitter_->addWidget(right);
    // On resizing, the extra width goes to the board side; the detail side keeps its width.
    mainSplitter_->setStretchFactor(0, 1);
    mainSplitter_->setStretchFactor(1, 0);
    mainSplitter_->setChildrenCollapsible(false);
    auto* mainLayout = new QVBoxLayout(mainPage);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(mainSplitter_);

    // "График".
    graphView_ = new TGraphView(settings_, pages_);
    graphView_->setObjectName(QStringLiteral("tsGraph"));

    // "Предпросмотр": the report preview.
    preview_ = new TReportPreview(pages_);
    auto* previewPage = preview_;
    previewPage->setObjectName(QStringLiteral("tsPreview"));

    // "Отладка": the message list.
    messages_ = new TMessageListModel(kMessageListLimit, kMessageListKeep, this);
    messageView_ = new TMessageListView(messages_, widest_, 13, pages_);
    messageView_->setObjectName(QStringLiteral("lbMessages"));

    // The exchange page.
    auto* exchangePage = new QWidget(pages_);
    exchangePage->setObjectName(QStringLiteral("tsExchange"));
    lbExchange_ = new QLabel(QStringLiteral("Опрос:"), exchangePage);
    lbExchange_->setObjectName(QStringLiteral("lbExchange"));
    QFont titleFont = lbExchange_->font();
    // The title font is 1.3 times the label's default, so a 10 pt font becomes 13 pt; the
    // percentage label below uses the same font.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lbExchange_->setFont(titleFont);
    pbExchange_ = new QProgressBar(exchangePage);
    pbExchange_->setObjectName(QStringLiteral("pbExchange"));
    // This first range only holds until a poll reports progress; the pollProgress handler sets the
    // range from each report.
    pbExchange_->setRange(0, 100);
    pbExchange_->setValue(0);
    // The percentage beside the bar, not over it: drawn over the bar it
    // straddles the fill's edge half the way and reads in neither colour.
    pbExchange_->setTextVisible(false);
    auto* percent = lbPercent_ = new QLabel(exchangePage);
    percent->setObjectName(QStringLiteral("lbExchangePercent"));
    percent->setFont(titleFont);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is made as wide as "100%" plus 4 pixels in the title font, so the bar does not
    // shift as the percentage grows.
    percent->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(QStringLiteral("100%")) + 4);
    connect(pbExchange_, &QProgressBar::valueChanged, this, [this] { lbPercent_->setText(pbExchange_->text()); });
    // Seeds the label, since valueChanged has not fired yet.
    percent->setText(pbExchange_->text());
    btStop_ = new QPushButton(QStringLiteral("Прекратить опрос датчиков"), exchangePage);
    btStop_->setObjectName(QStringLiteral("btStop"));
    // Escape presses the stop button, which calls StopPoll like a click.
    btStop_->setShortcut(QKeySequence(Qt::Key_Escape));
    btStop_->setMinimumHeight(40);
    connect(btStop_, &QPushButton::clicked, this, &TfmMain::StopPoll);
    auto* exchangeLayout = new QVBoxLayout(exchangePage);
    exchangeLayout->setContentsMargins(40, 40, 40, 40);
    exchangeLayout->setSpacing(20);
    // One part of the free space above and two below put the poll controls about a third of the
    // way down the page.
    exchangeLayout->addStretch(1);
    exchangeLayout->addWidget(lbExchange_);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(pbExchange_, 1);
    progressRow->addWidget(percent);
    exchangeLayout->addLayout(progressRow);
    exchangeLayout->addWidget(btStop_);
    exchangeLayout->addStretch(2);

    // CurrentPage casts the stack's index back to Page, so each page constant must be the index
    // its widget is inserted at here.
    pages_->insertWidget(kMainPage, mainPage);
    pages_->insertWidget(kGraphPage, graphView_);
    pages_->insertWidget(kPreviewPage, previewPage);
    pages_->insertWidget(kDebugPage, messageView_);
    pages_->insertWidget(kExchangePage, exchangePage);

    // The error list along the bottom edge, shown while it holds lines.
    errors_ = new TMessageListModel(0, 0, this);
    errorView_ = new TMessageListView(errors_, widest_, 15);
    errorView_->setObjectName(QStringLiteral("lbErrors"));
    // The error list has a fixed height and starts hidden; its emptied signal triggers IdleUpdate.
    errorView_->setFixedHeight(kErrorListHeight);
    errorView_->hide();

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(2);
    centralLayout->addWidget(pages_, 1);
    // The "Тревоги" panel beside the error list, shown while it holds alarms.
    alarmPanel_ = new TAlarmPanel;
    alarmPanel_->setFixedHeight(kAlarmPanelHeight);
    alarmPanel_->hide();
    connect(alarmPanel_, &TAlarmPanel::acknowledgeRequested, this,
            [this](const std::vector<int64_t>& ids) { RunGuarded([this, ids] { AcknowledgeAlarms(ids); }); });
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    bottom->addWidget(errorView_, 1);
    // With equal stretch the two share the bottom row evenly while both are shown; a hidden one
    // takes no space.
    bottom->addWidget(alarmPanel_, 1);
    centralLayout->addLayout(bottom);
    setCentralWidget(central);

    // The status bar: port, speed, "Файл данных", the data file. They are
    // ordinary widgets, so a hint hides them while it shows.
    pnPort_ = new TPanelLabel(QStringLiteral("pnPort"), 150, Qt::AlignLeft);
    pnSpeed_ = new TPanelLabel(QStringLiteral("pnSpeed"), 120, Qt::AlignLeft);
    pnDataCaption_ = new TPanelLabel(QStringLiteral("pnDataCaption"), 80, Qt::AlignHCenter);
    pnDataCaption_->setText(QStringLiteral("Файл данных"));
    pnDataFile_ = new TPanelLabel(QStringLiteral("pnDataFile"), 0, Qt::AlignLeft);
    // A long path must not hold the window wide, nor may the other panels:
    // in a narrow window they cut their texts (whole in their tooltips).
    pnDataFile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (TPanelLabel* panel : {pnPort_, pnSpeed_, pnDataCaption_, pnDataFile_}) panel->SetElideMode(Qt::ElideRight);
    statusBar()->addWidget(pnPort_);
    statusBar()->addWidget(pnSpeed_);
    statusBar()->addWidget(pnDataCaption_);
    // Stretch 1 gives the data-file panel whatever width the status bar has left.
    statusBar()->addWidget(pnDataFile_, 1);
    // How far the data file has been read, while it loads.
    pbLoad_ = new QProgressBar;
    pbLoad_->setObjectName(QStringLiteral("pbLoad"));
    pbLoad_->setRange(0, 100);
    pbLoad_->setFixedWidth(150);
    pbLoad_->setTextVisible(true);
    pbLoad_->hide();
    statusBar()->addWidget(pbLoad_);
    // The 100 ms load timer is only set up here; UpdateLoadProgress runs only while something
    // starts it.
    loadTick_ = new QTimer(this);
    loadTick_->setInterval(100);
    connect(loadTick_, &QTimer::timeout, this, &TfmMain::UpdateLoadProgress);
    connect(pnPort_, &TPanelLabel::doubleClicked, this, &TfmMain::PortPanelDoubleClicked);
    connect(pnPort_, &TPanelLabel::contextMenuAt, this, [this](const QPoint& pos) {
        // The port menu is refused while a poll runs.
        if (!PollRunning()) PopupPortMenu(pos);
    });
    // Going through Execute applies acParamCom's enable rule (administrator, no poll), just as the
    // menu would.
    connect(pnSpeed_, &TPanelLabel::doubleClicked, this, [this] { Execute(QStringLiteral("acParamCom")); });

    connect(boardView_, &TSiloBoardView::focusedSiloChanged, this, &TfmMain::OnFocusedSilo);
    connect(boardView_, &TSiloBoardView::buildingsChanged, this, &TfmMain::RebuildOneBuildingMenu);
    // Names and places of silos and buildings reach the web view at once.
    connect(boardView_, &TSiloBoardView::layoutChanged, this, &TfmMain::PublishWeb);
    connect(historyView_, &THistoryView::pollShown, this, [this] { RefreshViews(); });
    connect(historyView_, &THistoryView::archiveChanged, this, [this] {
        // The history view has marked the measurements unsaved itself.
        ++dataChanges_;
        RefreshViews();
        UpdateHealth();
        graphView_->RefreshGraph();
    });
    connect(historyView_, &THistoryView::notice, this, &TfmMain::ShowNotice);
    // Once the error list reports it is empty, IdleUpdate runs at once rather than waiting for the
    // next tick.
    connect(errorView_, &TMessageListView::emptied, this, &TfmMain::IdleUpdate);
}

// ---- the action table ----

QAction* TfmMain::AddAction(const char* name, const char* caption, const char* category, const char* hint,
                            std::function<bool()> enabled, std::function<void()> run) {
    // The caption and hint are read as UTF-8 because they are Cyrillic; the name and category are
    // Latin-1 keys.
    auto* action = new QAction(QString::fromUtf8(caption), this);
    const QString key = QString::fromLatin1(name);
    action->setObjectName(key);
    action->setProperty("category", QString::fromLatin1(category));
    // A null or empty hint leaves the action with no status tip.
    if (hint && *hint) action->setStatusTip(QString::fromUtf8(hint));
    // Two lookups are kept: the name to its entry, and the action back to its name for
    // UpdateAction. A repeated name replaces the earlier entry.
    actions_.insert(key, ActionEntry{action, std::move(enabled), std::move(run)});
    actionNames_.insert(action, key);
    // A trigger goes through Execute by name, so the enable rule is checked again at the moment
    // the action fires, not only when menus were last updated.
    connect(action, &QAction::triggered, this, [this, key] { Execute(key); });
    return action;
}

QAction* TfmMain::Action(const QString& name) const {
    const auto it = actions_.find(name);
    // Unknown names give nullptr.
    return it == actions_.end() ? nullptr : it->action;
}

bool TfmMain::UpdateAction(QAction* action) {
    const auto it = actions_.find(actionNames_.value(action));
    // An action that is not in the table, such as the history view's own, maps to a name that
    // matches no entry; its current enabled state is then reported as is, and a null action counts
    // as disabled.
    if (it == actions_.end()) return action && action->isEnabled();
    // A null rule means always enabled. setEnabled is called only on a change, so no changed
    // signal fires when nothing changed.
    const bool enabled = !it->enabled || it->enabled();
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
    return enabled;
}

bool TfmMain::Execute(const QString& name) {
    const auto it = actions_.find(name);
    // An unknown name runs nothing and returns false.
    if (it == actions_.end()) return false;
    QAction* action = it->action;
    if (!UpdateAction(action)) {
        // A check that Qt toggled on the way in goes back.
        if (action->isCheckable() && !action->actionGroup()) {
            const QSignalBlocker block(action);
            action->setChecked(!action->isChecked());
        }
        return false;
    }
    // The callback is copied before it runs, so it stays valid even if running it changes
    // actions_.
    const std::function<void()> run = it->run;
    RunGuarded(run);
    return true;
}

// Every action and dialog of the window runs through here, so the audit
// log learns of every change of the settings right after the change, with
// the user who made it.
void TfmMain::RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // Only std::exception is caught; its message goes to the message list in red and the
        // window keeps running. Any other exception propagates.
        PostMsgLine(e.what(), msgcolour::kRed);
    }
    // The audit check runs whether the callback finished or threw a caught exception.
    AuditSettings();
}

void TfmMain::CreateActions() {
    // These enable rules are called each time UpdateAction runs, so they see the current user,
    // poll and load state.
    const auto admin = [this] { return users_.IsAdministrator(); };
    const auto adminNoPoll = [this] { return users_.IsAdministrator() && !PollRunning(); };
    const auto noPoll = [this] { return !PollRunning(); };
    const auto ready = [this] { return ReadyForPoll(); };
    // The measurements and the plant's structure are the window's to change.
    const auto idle = [this] { return !PollRunning() && !DataLoading(); };
    const auto adminIdle = [this] { return users_.IsAdministrator() && !PollRunning() && !DataLoading(); };

    // Main
    AddAction("acOpenCnf", "Открыть конфигурацию...", "Main", "Открыть файл конфигурации силкорпусов", idle,
              [this] { OpenLayoutFile(); });
    AddAction("acSaveCnf", "Сохранить конфигурацию...", "Main", "Сохранить конфигурацию силкорпусов в файл",
              nullptr, [this] { SaveLayoutAs(); });
    AddAction("acOpenDAT", "Открыть данные...", "Main", "Открыть файл данных", idle, [this] { OpenDataFile(); });
    AddAction("acSaveDAT", "Сохранить данные", "Main", "Сохранить данные в файл",
              [this] { return !dataFile_.empty() && !DataLoading(); }, [this] { SaveData(dataFile_); });
    AddAction("acSaveAsDAT", "Сохранить  данные как...", "Main", "Сохранить данные в другой файл",
              [this] { return !DataLoading(); }, [this] { SaveDataAs(); });
    AddAction("acExport", "Экспорт данных...", "Main", "Экспорт архива в таблицу базы данных", idle,
              [this] { ExportData(); });
    AddAction("acImport", "Импорт данных...", "Main", "Импорт архива из таблицы базы данных", idle,
              [this] { ImportData(); });
    AddAction("acPrintGraph", "Печать графика по выбранному силосу", "Main", "Печать графика температур силоса",
              [this] { return CurrentPage() == kGraphPage; }, [this] { graphView_->Print(); });
    AddAction("acSelUser", "Выбрать пользователя...", "Main", "Сменить пользователя", nullptr,
              [this] { SelectUser(); });
    AddAction("acClose", "Выход", "Main", "Завершить работу",
              [this] {
                  // Its update rule also keeps the report menu away from the preview.
                  if (mnReport_) mnReport_->setEnabled(CurrentPage() != kPreviewPage);
                  return true;
              },
              [this] { close(); });

    // Work
    QAction* full = AddAction("acFullExchg", "Полный обмен", "Work", "Выполнить опрос всех ТД элеватора", ready,
                              [this] { FullExchange(); });
    // The full exchange gets the standard reload icon.
    full->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    QAction* selected = AddAction("acSelectExchg", "Обмен для выбранных термоподвесок", "Work",
                                  "Выполнить опрос только выбранных термоподвесок", ready,
                                  [this] { SelectedExchange(); });
    selected->setShortcut(QKeySequence(Qt::Key_F5));
    AddAction("acMB", "Управление местным блоком", "Work", nullptr, ready, [this] { SwitchLocalUnit(); });
    // Clearing the archive needs an open data file, an administrator, no poll and no load in
    // progress.
    AddAction("acClearRetro", "Очистить архив", "Work", "Удалить все измерения силосов доски",
              [this] { return !dataFile_.empty() && users_.IsAdministrator() && !PollRunning() && !DataLoading(); },
              [this] { ClearArchive(); });

    // The history list's own actions carry the table's names.
    QAction* delTM = historyView_->DeleteAction();
    delTM->setObjectName(QStringLiteral("acDelTM"));
    delTM->setProperty("category", QStringLiteral("Work"));
    QAction* checkSpeed = historyView_->SpeedCheckAction();
    checkSpeed->setObjectName(QStringLiteral("acCheckSpeed"));
    checkSpeed->setProperty("category", QStringLiteral("Work"));

    // Cfg
    AddAction("acSetProp", "Установка реквизитов...", "Cfg", "Установка реквизитов элеватора", admin,
              [this] { EditSiteDetails(); });
    AddAction("acHardCnfg", "Установка конфигурации...", "Cfg", "Число силкорпусов, блоков, подвесок и датчиков",
              adminIdle, [this] { EditHardConfig(); });
    AddAction("acControllers", "Используемое оборудование...", "Cfg", "Установка параметров используемого оборудования",
              adminNoPoll, [this] { EditEquipment(); });
    AddAction("acExecProc", "Процедура расчета температуры...", "Cfg", "Текст процедуры расчета температуры",
              adminNoPoll, [this] { EditProcedure(); });
    QAction* period = AddAction("acTimePeriod", "Период усреднения", "Cfg", "Период усреднения измерений",
                                adminIdle, [this] { historyView_->EditAveragingPeriod(); });
    // The averaging period action exists but is hidden.
    period->setVisible(false);
    AddAction("acTimerParam", "Расписание автоматичекого полного опроса...", "Cfg",
              "Расписание автоматического полного опроса", nullptr, [this] { EditSchedule(); });
    QAction* edit = AddAction("acEdit", "Можно редактировать номера силосов", "Cfg",
                              "Разрешить изменять названия и метки силосов", admin,
                              [this] { boardView_->SetNamesEditable(Action(QStringLiteral("acEdit"))->isChecked()); });
    edit->setCheckable(true);
    AddAction("acOverlay", "Настройка уведомлений", "Cfg", "Какие нарушения показывать и включать реле", noPoll,
              [this] { EditNotifications(); });
    AddAction("acGraphParam", "Настройка графиков...", "Cfg", "Шкала температуры, цвет и толщина линий графиков",
              nullptr, [this] { EditGraphSettings(); });
    AddAction("asPrecision", "Отображение температур...", "Cfg", "Число знаков после запятой в температурах",
              nullptr, [this] { EditPrecision(); });
    // A poll and the data file's loader read the set-points and the
    // corrections.
    AddAction("acMaxT", "Уставки и цвета...", "Cfg", "Температурные уставки и цвета их отображения", adminIdle,
              [this] { EditThresholds(); });
    // The sensors of the silo in the detail view.
    AddAction("acTITParam", "Параметры термодатчиков...", "Cfg", "Корректировка температур термодатчиков силоса",
              [this, adminIdle] { return adminIdle() && !detailView_->Model()->Sensors().empty(); },
              [this] { EditCalibration(); });
    AddAction("acSelExportDB", "Параметры экспорта/импорта ...", "Cfg", "Выбор базы данных и таблицы архива",
              adminNoPoll, [this] { SelectExportDb(); });
    QAction* colourPrint = AddAction("acColorPrint", "Цветная печать", "Cfg", "Печатать отчеты в цвете", nullptr,
                                     [this] { settings_.ColourPrint = Action(QStringLiteral("acColorPrint"))->isChecked(); });
    colourPrint->setCheckable(true);
    acReportTime_ = AddAction("acReportTime", "Вводить время отчета вручную ", "Cfg",
                              "Время отчета вводится вручную", admin, [this] {
                                  settings_.ReportTimeManual = Action(QStringLiteral("acReportTime"))->isChecked();
                              });
    acReportTime_->setCheckable(true);
    QAction* autoRun = AddAction("acAutoRun", "Программа в автозагрузке", "Cfg",
                                 "Запускать программу при входе пользователя", nullptr,
                                 [this] { ToggleAutorunAction(); });
    autoRun->setCheckable(true);
    AddAction("acAuditLog", "Журнал изменений...", "Cfg", "Кто и когда менял настройки и подтверждал тревоги", admin,
              [this] { ShowAuditLog(); });
    QAction* showErr = AddAction("acShowErr", "Отображать ошибки в панели сообщений", "Cfg",
                                 "Показывать ошибки в панели внизу окна", nullptr, [] {});
    // Its run does nothing; the action only holds the checked state, which starts on.
    showErr->setCheckable(true);
    showErr->setChecked(true);

    // ParamCom
    AddAction("acParamCom", "Парaметры порта...", "ParamCom", "Параметры COM порта", adminNoPoll,
              [this] { ConfigurePort(); });
    QAction* rs485 = AddAction("ac485", "485", "ParamCom", "Тип порта 485 или 232", adminNoPoll, [this] {
        // The port flag is flipped and the check is then set from the port, so the menu shows the
        // port's actual state; acEcho below works the same way.
        port_.Setis485(!port_.is485());
        Action(QStringLiteral("ac485"))->setChecked(port_.is485());
    });
    rs485->setCheckable(true);
    QAction* echo = AddAction("acEcho", "Эхо", "ParamCom", "Тип 485 порта с эхом или без", adminNoPoll, [this] {
        port_.SetEcho(!port_.Echo());
        Action(QStringLiteral("acEcho"))->setChecked(port_.Echo());
    });
    echo->setCheckable(true);

    // View
    viewGroup_ = new QActionGroup(this);
    QAction* mainView = AddAction("acMainView", "Основной", "View", "Отображение состояния температурного режима",
                                  nullptr, [this] { ShowPage(kMainPage); });
    QAction* graphView = AddAction("acGraphView", "График температур", "View",
                                   "Графики температур выбранного силоса", nullptr, [this] { ShowPage(kGraphPage); });
    // In the group, checking one view unchecks the other.
    for (QAction* a : {mainView, graphView}) {
        a->setCheckable(true);
        viewGroup_->addAction(a);
    }
    mainView->setChecked(true);
    sortGroup_ = new QActionGroup(this);
    const struct {
        const char* name;
        const char* caption;
        ReportSort sort;
    } sorts[] = {
        {"acSortBySilos", "Сортировать по силосу", ReportSort::BySilos},
        {"acSortByBin", "Сортировать по силблокам", ReportSort::ByBin},
        {"acSortByTehAddr", "Сортировать по тех.адресу", ReportSort::ByTehAddr},
        {"acSortBySilLabel", "Сортировать по метке силоса", ReportSort::BySilLabel},
    };
    for (const auto& s : sorts) {
        const ReportSort sort = s.sort;
        // The sort actions do nothing when run; each holds its ReportSort as an int in its "sort"
        // property, and the group keeps exactly one checked at a time.
        QAction* a = AddAction(s.name, s.caption, "View", nullptr, nullptr, [] {});
        a->setProperty("sort", static_cast<int>(sort));
        a->setCheckable(true);
        sortGroup_->addAction(a);
    }
    CreateReportActions();
    QAction* debug = AddAction("acDebug", "Отладка", "View", "Сообщения обмена", nullptr,
                               [this] { ShowPage(kDebugPage); });
    // The debug page's action shows only in the debug mode given on the command line.
    debug->setVisible(settings_.Modes.Debug);

    // Help
    AddAction("acAbout", "О себе...", "Help", "Иформация о программе", nullptr, [this] { ShowAbout(); });
}

void TfmMain::CreateMenus() {
    // Every action is looked up by name, so the names used here must already be registered when
    // CreateMenus runs.
    const auto a = [this](const char* name) { return Action(QString::fromLatin1(name)); };
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->addActions({a("acOpenCnf"), a("acSaveCnf")});
    file->addSeparator();
    file->addActions({a("acOpenDAT"), a("acSaveDAT"), a("acSaveAsDAT")});
    file->addSeparator();
    file->addActions({a("acExport"), a("acImport")});
    file->addSeparator();
    file->addActions({a("acPrint"), a("acPrintGraph")});
    file->addSeparator();
    file->addAction(a("acSelUser"));
    file->addSeparator();
    file->addAction(a("acClose"));

    QMenu* work = bar->addMenu(QStringLiteral("Обмен"));
    work->addAction(a("acFullExchg"));
    mnOneBin_ = work->addMenu(QStringLiteral("Обмен для одного СК"));
    mnOneBin_->setObjectName(QStringLiteral("mnOneBin"));
    mnOneBin_->menuAction()->setStatusTip(QStringLiteral("Выполнить опрос одного СК"));
    work->addAction(a("acSelectExchg"));
    work->addSeparator();
    work->addAction(a("acMB"));
    work->addSeparator();
    work->addAction(a("acClearRetro"));

    QMenu* cfg = bar->addMenu(QStringLiteral("Настройки"));
    QMenu* users = cfg->addMenu(QStringLiteral("Управление пользователем"));
    users->setObjectName(QStringLiteral("mnUsers"));
    auto* change = new QAction(QStringLiteral("Изменить..."), this);
    change->setObjectName(QStringLiteral("acChangeUser"));
    auto* add = new QAction(QStringLiteral("Добавить..."), this);
    add->setObjectName(QStringLiteral("acAddUser"));
    auto* remove = new QAction(QStringLiteral("Удалить..."), this);
    remove->setObjectName(QStringLiteral("acDeleteUser"));
    // The user-management actions are not in the table, so they have no enable rule; they still
    // run through RunGuarded for error reporting and the audit check.
    connect(change, &QAction::triggered, this, [this] { RunGuarded([this] { ChangeUser(); }); });
    connect(add, &QAction::triggered, this, [this] { RunGuarded([this] { AddUser(); }); });
    connect(remove, &QAction::triggered, this, [this] { RunGuarded([this] { DeleteUser(); }); });
    users->addActions({change, add, remove});
    cfg->addAction(a("acSetProp"));
    cfg->addSeparator();
    cfg->addActions({a("acHardCnfg"), a("acControllers"), a("acExecProc"), a("acTimePeriod"), a("acTimerParam"),
                     a("acEdit"), a("acOverlay")});
    cfg->addSeparator();
    cfg->addActions({a("acGraphParam"), a("asPrecision"), a("acMaxT"), a("acSelExportDB")});
    mnReport_ = cfg->addMenu(QStringLiteral("Отчет"));
    mnReport_->setObjectName(QStringLiteral("mnReport"));
    mnReport_->addActions(sortGroup_->actions());
    mnReport_->addAction(acReportTime_);
    mnReport_->addSeparator();
    mnReport_->addAction(a("acColorPrint"));
    mnReport_->addAction(a("acReportColor"));
    cfg->addSeparator();
    // The port menu and its action group start empty here.
    mnPort_ = cfg->addMenu(QStringLiteral("Порт обмена"));
    mnPort_->setObjectName(QStringLiteral("mnPort"));
    portGroup_ = new QActionGroup(this);
    cfg->addActions({a("acParamCom"), a("acShowErr")});
    cfg->addSeparator();
    cfg->addAction(a("acAutoRun"));
    cfg->addAction(a("acAuditLog"));

    QMenu* view = bar->addMenu(QStringLiteral("Экран"));
    view->addAction(a("acMainView"));
    view->addSeparator();
    view->addAction(a("acGraphView"));
    view->addSeparator();
    view->addAction(a("acPreviwSilBin"));
    view->addSeparator();
    view->addActions({a("acPreview"), a("acPeviewErr"), a("acPreviewSelTemp")});
    view->addSeparator();
    view->addAction(a("acDebug"));
    view->addSeparator();
    view->addAction(healthDock_->toggleViewAction());

    QMenu* help = bar->addMenu(QStringLiteral("Справка"));
    help->addAction(a("acAbout"));

    // SetMainMenuEnabled works on this list, so each top-level menu that should be locked during a
    // poll belongs in it.
    topMenus_ = {file, work, cfg, view, help};
    // Before a menu shows, its actions' states are current.
    for (QMenu* menu : {file, work, cfg, view, help, users, mnReport_})
        connect(menu, &QMenu::aboutToShow, this, &TfmMain::IdleUpdate);

    // Alt and a letter, and F10 for the first menu, as on the operators'
    // other programs.
    AssignAccelerators(bar);
    AssignAccelerators(historyView_->actions());
    AssignAccelerators(detailView_->Table()->actions());
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("scMenuBar"));
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> titles = menuBar()->actions();
        // The first menu opens only when its title is enabled, so F10 does nothing while
        // SetMainMenuEnabled(false) has locked the bar.
        if (!titles.isEmpty() && titles.front()->isEnabled()) menuBar()->setActiveAction(titles.front());
    });

    ConnectDetailMenu();
}

void TfmMain::ConnectBridge() {
    // Every connection is queued, so the window handles the bridge's signals on its own thread, in
    // the order they were posted, even when they are raised from a poll or schedule thread.
    const auto q = Qt::QueuedConnection;
    connect(bridge_, &TThreadBridge::messageLine, this, &TfmMain::HandleMessageLine, q);
    connect(bridge_, &TThreadBridge::scheduledPollDue, this, &TfmMain::ScheduledPollDue, q);
    connect(bridge_, &TThreadBridge::pollStatus, lbExchange_, &QLabel::setText, q);
    connect(bridge_, &TThreadBridge::pollProgress, this, [this](int position, int maximum) {
        // A negative maximum becomes 0 and the position is clamped into range: position 150 of 100
        // shows 100, and maximum -1 gives a 0..0 range, which QProgressBar draws as a busy bar
        // with value 0.
        pbExchange_->setRange(0, std::max(maximum, 0));
        pbExchange_->setValue(std::clamp(position, 0, std::max(maximum, 0)));
        // valueChanged fires only when the value changes, not the range, so the label is refreshed
        // here directly.
        lbPercent_->setText(pbExchange_->text());  // also when only the range changed
    }, q);
    connect(bridge_, &TThreadBridge::indicatorChanged, this, &TfmMain::ShowIndicator, q);
    connect(bridge_, &TThreadBridge::taskbarBusy, indicator_, &TIndicator::ProgressBusy, q);
    connect(bridge_, &TThreadBridge::taskbarProgress, indicator_, &TIndicator::ProgressValue, q);
    connect(bridge_, &TThreadBridge::taskbarOff, indicator_, &TIndicator::ProgressOff, q);
    connect(bridge_, &TThreadBridge::pollEnded, this, &TfmMain::EndPoll, q);
    // Message lines are started only after every connection above is in place.
    bridge_->ReceiveMessageLines();
}

// The stack's index is cast straight to Page.
TfmMain::Page TfmMain::CurrentPage() const { return static_cast<Page>(pages_->currentIndex()); }

void TfmMain::ShowPage(Page page) {
    // Read before switching, so leaving the exchange page can be detected.
    const bool wasExchange = CurrentPage() == kExchangePage;
    pages_->setCurrentIndex(page);
    // Only the main and graph pages have view actions; showing another page leaves the group's
    // check where it was.
    if (page == kMainPage) Action(QStringLiteral("acMainView"))->setChecked(true);
    if (page == kGraphPage) Action(QStringLiteral("acGraphView"))->setChecked(true);
    // Hiding the exchange page gives the menu back.
    if (wasExchange && page != kExchangePage) SetMainMenuEnabled(true);
}

void TfmMain::SetMainMenuEnabled(bool enabled) {
    // Only the top-level titles are disabled; the menus' own actions keep their states, and the
    // titles cannot be opened while disabled.
    for (QMenu* menu : topMenus_) menu->menuAction()->setEnabled(enabled);
}

}  // namespace silotherm
