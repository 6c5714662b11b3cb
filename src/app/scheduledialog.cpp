/*
 * A tool dialog for editing the scheduled full polls held in a ScheduleRunner's list. The
 * constructor stops the runner and fills the list widget from it. The active tab's editors feed
 * AddEntry, and the Delete key removes the focused entry; each change refills the widget through
 * FillList, so that row i always shows entry i. Save calls the store callback and starts the
 * runner, and Cancel reloads the schedule from the settings file. The active tab index is read
 * from that file on construction and written back in the destructor.
 */
#include "app/scheduledialog.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "settings/inifile.h"
#include "settings/schedulerunner.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// The constructor reads the last active tab from this section and key, and the destructor writes
// it back.
constexpr char kSection[] = "TfmTimerParam";
constexpr char kTabKey[] = "Tab";

// Milliseconds are always passed as 0, so two times within the same second give the same value.
TDateTime TimeOf(const QTime& t) { return EncodeTime(t.hour(), t.minute(), t.second(), 0); }

TDateTime DateOf(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

}  // namespace

TfmTimerParam::TfmTimerParam(ScheduleRunner& schedule, IniFile& ini, std::function<void()> store, QWidget* parent)
    : QDialog(parent, Qt::Tool), schedule_(schedule), ini_(ini), store_(std::move(store)) {
    setObjectName(QStringLiteral("TfmTimerParam"));
    setWindowTitle(QStringLiteral("Установка расписания"));

    lbEntries_ = new QListWidget(this);
    lbEntries_->setObjectName(QStringLiteral("lbEntries"));
    lbEntries_->installEventFilter(this);

    // One timestamp seeds the daily time and the one-time date and time, so all three editors
    // start at the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pcKind"));
    tabs_->setUsesScrollButtons(false);  // all three tabs in sight
    auto* daily = new QWidget;
    edDaily_ = new QTimeEdit(now.time(), daily);
    edDaily_->setObjectName(QStringLiteral("edDaily"));
    edDaily_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* dailyRow = new QHBoxLayout(daily);
    dailyRow->addWidget(new QLabel(QStringLiteral("В"), daily));
    dailyRow->addWidget(edDaily_);
    dailyRow->addStretch();
    auto* periodic = new QWidget;
    edMinutes_ = new QSpinBox(periodic);
    edMinutes_->setObjectName(QStringLiteral("edMinutes"));
    // The period runs from 1 minute to 1440, a whole day, and the spin box keeps typed values
    // inside that range.
    edMinutes_->setRange(1, 1440);
    edMinutes_->setValue(1);
    auto* periodicRow = new QHBoxLayout(periodic);
    periodicRow->addWidget(new QLabel(QStringLiteral("Каждые "), periodic));
    periodicRow->addWidget(edMinutes_);
    periodicRow->addWidget(new QLabel(QStringLiteral("мин."), periodic));
    periodicRow->addStretch();
    auto* once = new QWidget;
    edOnceDate_ = new QDateEdit(now.date(), once);
    edOnceDate_->setObjectName(QStringLiteral("edOnceDate"));
    edOnceDate_->setCalendarPopup(true);
    edOnceDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edOnceTime_ = new QTimeEdit(now.time(), once);
    edOnceTime_->setObjectName(QStringLiteral("edOnceTime"));
    edOnceTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* onceRow = new QHBoxLayout(once);
    onceRow->addWidget(edOnceDate_);
    onceRow->addWidget(new QLabel(QStringLiteral("В"), once));
    onceRow->addWidget(edOnceTime_);
    onceRow->addStretch();
    tabs_->addTab(daily, QStringLiteral("Каждый день"));
    tabs_->addTab(periodic, QStringLiteral("Периодически"));
    tabs_->addTab(once, QStringLiteral("Один раз"));
    // A stored index outside 0..2, such as 5 or -1 from an edited file, falls back to the first
    // tab.
    const int tab = ini_.ReadInteger(kSection, kTabKey, 0);
    tabs_->setCurrentIndex(tab >= 0 && tab < tabs_->count() ? tab : 0);

    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    add->setObjectName(QStringLiteral("btAdd"));
    connect(add, &QPushButton::clicked, this, &TfmTimerParam::AddEntry);
    auto* group = new QGroupBox(QStringLiteral("Полный опрос"), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(tabs_);
    groupLayout->addWidget(add, 0, Qt::AlignRight);

    auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("btSave"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(save, &QPushButton::clicked, this, &TfmTimerParam::Save);
    connect(cancel, &QPushButton::clicked, this, &TfmTimerParam::Cancel);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(lbEntries_, 1);
    left->addWidget(group);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    resize(460, 360);
    FitTitle(this);

    // No thread while the list is edited.
    schedule_.Stop();
    // Focus goes to the first entry; with an empty list, FillList leaves no selection.
    FillList(0);
}

// Runs whenever the dialog object is destroyed, so the tab is remembered after Save, Cancel or any
// other way of closing.
TfmTimerParam::~TfmTimerParam() { ini_.WriteInteger(kSection, kTabKey, tabs_->currentIndex()); }

// The widget is rebuilt from the runner's list, which the Delete handler relies on to map rows to
// indices. focus is clamped to the last row: with 3 entries, focus 3 selects row 2.
void TfmTimerParam::FillList(int focus) {
    lbEntries_->clear();
    for (const ScheduleEntry& entry : schedule_.List().Entries())
        lbEntries_->addItem(QString::fromStdString(ScheduleDisplayText(entry)));
    if (lbEntries_->count() > 0) lbEntries_->setCurrentRow(std::clamp(focus, 0, lbEntries_->count() - 1));
}

// Tab 0 builds a daily entry and tab 1 a periodic one; every other index, which in practice is tab
// 2, builds a one-time entry from the date and time editors.
void TfmTimerParam::AddEntry() {
    ScheduleEntry entry;
    switch (tabs_->currentIndex()) {
        case 0: entry = EveryDayEntry(TimeOf(edDaily_->time())); break;
        case 1: entry = PeriodicEntry(edMinutes_->value()); break;
        default: entry = OnceEntry(DateOf(edOnceDate_->date()), TimeOf(edOnceTime_->time())); break;
    }
    // When Add returns false the widget is left as it is. On success the focus is the old row
    // count, so with 2 rows before, focus 2 lands on the third row.
    if (schedule_.List().Add(entry)) FillList(lbEntries_->count());
}

void TfmTimerParam::Save() {
    // The edited list is written out first, and only then is the runner restarted after the
    // constructor stopped it.
    store_();
    schedule_.Start();
    QDialog::accept();
}

void TfmTimerParam::Cancel() {
    // Reads the schedule back from the settings file, which replaces the edits made in this
    // dialog.
    schedule_.Load(ini_);
    QDialog::reject();
}

// Delete removes the focused entry; the focus goes to the one after it, or
// to the one before when it was the last.
bool TfmTimerParam::eventFilter(QObject* watched, QEvent* event) {
    // Only Delete pressed in the list is handled here; other keys and other objects go to the base
    // filter.
    if (watched == lbEntries_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        const int row = lbEntries_->currentRow();
        // The bounds check keeps a missing selection (row -1) or a stale row from reaching
        // RemoveAt.
        if (row >= 0 && row < static_cast<int>(schedule_.List().Size())) {
            schedule_.List().RemoveAt(static_cast<size_t>(row));
            // The same row is refocused after the refill, for example removing row 4 of 5 leaves 4
            // rows, and focus 4 clamps to row 3.
            FillList(row);
        }
        // The key is consumed even when nothing was removed, so the list widget never receives
        // Delete.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace silotherm
