/*
 * Holds a table model over a copied list of active alarms, and the panel that shows it and asks
 * for acknowledgements. The panel's SetAlarms remembers the selected ids, resets the model,
 * reselects the rows whose ids remain, recounts the unacknowledged alarms for the title, and
 * re-evaluates the button. The button needs both a selection and the right set by
 * SetMayAcknowledge. A click emits the selected ids in row order, and whoever receives the signal
 * does the acknowledging.
 */
#include "app/alarmpanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>
#include <charconv>

#include "app/programinfo.h"
#include "common/datetime.h"
#include "settings/notifications.h"
#include "settings/users.h"

namespace silotherm {

namespace {

QString ValueText(const TActiveAlarm& a) {
    // A missing local unit has no reading to show.
    if (a.Key.Kind == notify::kNoLocalUnit) return QStringLiteral("нет ответа");
    char buf[32];
    // Fixed notation with one decimal and a comma, as the locale writes it: 23.46 is shown as
    // "23,5".
    const auto r = std::to_chars(buf, buf + sizeof buf, a.LastValue, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf)).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

TAlarmListModel::TAlarmListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TAlarmListModel::SetAlarms(std::vector<TActiveAlarm> alarms) {
    beginResetModel();
    alarms_ = std::move(alarms);
    endResetModel();
}

// A flat table: no row has children, so a valid parent has zero rows and zero columns.
int TAlarmListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TAlarmListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TAlarmListModel::data(const QModelIndex& index, int role) const {
    // Guards against an index past the rows left after a reset.
    if (!index.isValid() || index.row() >= Count()) return {};
    const TActiveAlarm& a = At(index.row());
    // The icon appears only in the level column. The tooltip shows on every column: the kind's
    // caption, with the acknowledgement comment on a second line when there is one.
    if (role == Qt::DecorationRole && index.column() == kLevel) return IndicatorIcon(a.Level);
    if (role == Qt::ToolTipRole) {
        QString tip = QString::fromStdString(NotificationCaption(a.Key.Kind));
        if (!a.AckComment.empty()) tip += QStringLiteral("\n") + QString::fromStdString(a.AckComment);
        return tip;
    }
    // Unacknowledged rows are bold in every column.
    if (role == Qt::FontRole && !a.Acknowledged) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kLevel: return a.Level;
        case kSilos: return QString::fromStdString(a.SilosName);
        // Sensors are shown counting from one: Sensor 0 is shown as 1.
        case kSensor: return a.Key.Sensor + 1;
        case kKind: return QString::fromStdString(NotificationCaption(a.Key.Kind));
        case kSince: return QString::fromStdString(FormatDateTime("dd.mm.yyyy hh:nn:ss", a.FirstSeen));
        case kValue: return ValueText(a);
        // Empty until the alarm is acknowledged.
        case kAckBy: return a.Acknowledged ? QString::fromStdString(PrintableUserName(a.AckUser)) : QString();
        default: return {};
    }
}

QVariant TAlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[kColumnCount] = {"Ур.",       "Силос", "ТД",           "Вид",
                                                       "С момента", "Знач.", "Подтвердил"};
    // A section outside the columns gets no header text.
    return section >= 0 && section < kColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

TAlarmPanel::TAlarmPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnAlarms"));
    model_ = new TAlarmListModel(this);
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("vtAlarms"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setUniformRowHeights(true);
    view_->setAlternatingRowColors(true);
    // Several rows can be selected, and whole rows are selected, so selectedRows reports each
    // chosen alarm once.
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->header()->setStretchLastSection(true);
    view_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    title_ = new QLabel(QStringLiteral("Тревоги"), this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    btAck_ = new QPushButton(QStringLiteral("Подтвердить"), this);
    btAck_->setObjectName(QStringLiteral("btAckAlarm"));
    btAck_->setToolTip(QStringLiteral("Подтвердить выбранные тревоги"));
    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 0, 2, 0);
    top->addWidget(title_, 1);
    top->addWidget(btAck_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    // The button's enabled state follows the selection.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TAlarmPanel::UpdateButton);
    connect(btAck_, &QPushButton::clicked, this, [this] {
        const std::vector<int64_t> ids = SelectedIds();
        // No signal is sent for an empty selection.
        if (!ids.empty()) emit acknowledgeRequested(ids);
    });
    UpdateButton();
}

std::vector<int64_t> TAlarmPanel::SelectedIds() const {
    std::vector<int64_t> ids;
    QModelIndexList rows = view_->selectionModel()->selectedRows();
    // selectedRows follows the order in which rows were picked. Sorting gives row order: picking
    // rows 5 then 2 yields the id of row 2 first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) ids.push_back(model_->At(i.row()).Id);
    return ids;
}

void TAlarmPanel::SetAlarms(std::vector<TActiveAlarm> alarms) {
    // The ids are read before the reset, because resetting the model clears the selection.
    const std::vector<int64_t> selected = SelectedIds();
    model_->SetAlarms(std::move(alarms));
    const QSet<qint64> keep(selected.begin(), selected.end());
    QItemSelection selection;
    for (int r = 0; r < model_->Count(); ++r)
        if (keep.contains(model_->At(r).Id))
            selection.select(model_->index(r, 0), model_->index(r, TAlarmListModel::kColumnCount - 1));
    // ClearAndSelect leaves nothing selected when none of the old ids remain.
    view_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    int open = 0;
    for (int r = 0; r < model_->Count(); ++r) open += !model_->At(r).Acknowledged;
    // For example, 5 alarms with 2 unacknowledged gives "Тревоги: 5, не подтверждено 2".
    title_->setText(open > 0 ? QStringLiteral("Тревоги: %1, не подтверждено %2").arg(model_->Count()).arg(open)
                             : QStringLiteral("Тревоги: %1").arg(model_->Count()));
    // The selection may have shrunk, so the button is checked again.
    UpdateButton();
}

void TAlarmPanel::SetMayAcknowledge(bool may) {
    // may_ starts false, so the button stays disabled until the right is granted.
    may_ = may;
    UpdateButton();
}

void TAlarmPanel::UpdateButton() { btAck_->setEnabled(may_ && view_->selectionModel()->hasSelection()); }

}  // namespace silotherm
