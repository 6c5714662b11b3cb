/*
 * Shows the measurement history as a two-level tree, with dates at the top and their polls below,
 * held in a THistoryIndex wrapped by the model. The model encodes each row's level in its internal
 * id, so parent() finds a poll's date without storing pointers. The view rebuilds the model from
 * the board's silos and shows the focused entry's poll through ShowHistoryPoll. A header click
 * flips and stores the sort direction. Delete, speed check and averaging-period edits run through
 * Guarded. quiet_ mutes currentChanged while the model is reset or refocused by code.
 */
#include "views/historyview.h"

#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <exception>

#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/seriesactions.h"
#include "plant/siloboard.h"
#include "settings/appsettings.h"
#include "views/averagingdialog.h"

namespace silotherm {

// ---- model ----
//
// A date row's internal id is 0; a poll row's is its date's row + 1.

THistoryModel::THistoryModel(QObject* parent) : QAbstractItemModel(parent) {}

void THistoryModel::Rebuild(std::span<TSilos* const> silos, int direction) {
    beginResetModel();
    index_.Rebuild(silos, direction);
    endResetModel();
}

void THistoryModel::Clear() {
    beginResetModel();
    index_.Clear();
    endResetModel();
}

// Sorts in place and remaps the persistent indexes instead of resetting, so the selection and
// current row follow their entries. Example: old date 1 begins at flat 3, so its poll row 2 is
// flat 5; if moved.polls[5] is 8 and the new date begins at 7, the row becomes 1.
void THistoryModel::Sort(int direction) {
    emit layoutAboutToBeChanged();
    // The poll begins must be read before index_.Sort, because moved.polls is indexed by the old
    // flat positions.
    std::vector<size_t> beginOf(index_.DateCount());
    for (size_t d = 0; d < beginOf.size(); ++d) beginOf[d] = index_.PollBegin(d);
    THistoryIndex::Permutation moved;
    index_.Sort(direction, &moved);
    // The indexes still carry their old rows and ids, which is what the remapping needs.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        if (!i.isValid()) {
            after.push_back(i);
        } else if (i.internalId() == 0) {
            after.push_back(createIndex(static_cast<int>(moved.dates[static_cast<size_t>(i.row())]), i.column(), quintptr(0)));
        } else {
            const size_t oldDate = i.internalId() - 1;
            const size_t newDate = moved.dates[oldDate];
            const size_t flat = moved.polls[beginOf[oldDate] + static_cast<size_t>(i.row())];
            after.push_back(createIndex(static_cast<int>(flat - index_.PollBegin(newDate)), i.column(),
                                        quintptr(newDate + 1)));
        }
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Gives null for invalid or out-of-range indexes. data, HasFocusedEntry and FocusedEntry rely on
// this.
const THistoryEntry* THistoryModel::EntryAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    if (index.internalId() == 0) {
        const auto d = static_cast<size_t>(index.row());
        return d < index_.DateCount() ? &index_.Date(d) : nullptr;
    }
    const size_t d = index.internalId() - 1;
    const auto r = static_cast<size_t>(index.row());
    if (d >= index_.DateCount() || r >= index_.PollCount(d)) return nullptr;
    return &index_.Poll(d, r);
}

QModelIndex THistoryModel::DateIndex(size_t date) const {
    return date < index_.DateCount() ? createIndex(static_cast<int>(date), 0, quintptr(0)) : QModelIndex();
}

QModelIndex THistoryModel::PollIndex(size_t date, size_t row) const {
    if (date >= index_.DateCount() || row >= index_.PollCount(date)) return {};
    return createIndex(static_cast<int>(row), 0, quintptr(date + 1));
}

// Only column 0 exists, and a poll parent has no children.
QModelIndex THistoryModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    if (!parent.isValid()) return DateIndex(static_cast<size_t>(row));
    if (parent.internalId() != 0) return {};
    return PollIndex(static_cast<size_t>(parent.row()), static_cast<size_t>(row));
}

QModelIndex THistoryModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return DateIndex(child.internalId() - 1);
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(index_.DateCount());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    const auto d = static_cast<size_t>(parent.row());
    return d < index_.DateCount() ? static_cast<int>(index_.PollCount(d)) : 0;
}

int THistoryModel::columnCount(const QModelIndex&) const { return 1; }

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) return {};
    const THistoryEntry* e = EntryAt(index);
    if (!e) return {};
    // Date rows show the date and poll rows the time of day.
    return QString::fromStdString(FormatDateTime(IsDate(index) ? "dd.mm.yyyy" : "hh.nn.ss", e->Time));
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("История измерений");
    return {};
}

// ---- view ----

THistoryView::THistoryView(AppSettings& settings, QWidget* parent) : QTreeView(parent), settings_(settings) {
    delete_ = new QAction(QStringLiteral("Удалить из архива"), this);
    speedCheck_ = new QAction(QStringLiteral("Проверить скорость изменения температуры"), this);
    model_ = new THistoryModel(this);
    // Any currentChanged raised while the model is attached is ignored, so nothing is shown or
    // emitted before the view is set up.
    quiet_ = true;
    setModel(model_);
    quiet_ = false;
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // sectionClicked flips the direction through ToggleDirection, which keeps the persistent
    // indexes.
    setSortingEnabled(false);  // the header click is ours
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int) { ToggleDirection(); });

    connect(delete_, &QAction::triggered, this, &THistoryView::DeleteFocusedPoll);
    connect(speedCheck_, &QAction::triggered, this, &THistoryView::CheckSpeedAtFocused);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addActions({delete_, speedCheck_});
    // HistorySort 1 means ascending; any other value shows as descending.
    header()->setSortIndicator(0, settings_.HistorySort == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    UpdateActions();
}

void THistoryView::SetPlant(THardConfig* plant, TSiloBoard* board) {
    plant_ = plant;
    board_ = board;
    // The old rows may point into the previous plant, so they are dropped before anything else.
    Clear();
}

void THistoryView::Clear() {
    quiet_ = true;
    model_->Clear();
    quiet_ = false;
    UpdateActions();
    emit focusedEntryChanged(false);
}

void THistoryView::RebuildHistory() {
    quiet_ = true;
    // Without a board the history is empty.
    const std::vector<TSilos*> silos = board_ ? board_->BoardSilos() : std::vector<TSilos*>{};
    model_->Rebuild(silos, settings_.HistorySort);
    // The focus is cleared: the newest poll is selected, not focused.
    selectionModel()->clear();
    // Runs while quiet_ is set, so clearing the current row shows no poll and emits nothing extra.
    setCurrentIndex(QModelIndex());
    SelectNewest();
    quiet_ = false;
    // The indicator follows the direction the index actually took, not the setting.
    header()->setSortIndicator(0, model_->Index().Direction() == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    UpdateActions();
    emit focusedEntryChanged(false);
}

void THistoryView::SelectNewest() {
    // The position of the newest poll as date and row. With no polls nothing is selected.
    const auto newest = model_->Index().NewestPoll();
    if (!newest) return;
    const QModelIndex poll = model_->PollIndex(newest->first, newest->second);
    // The date is expanded first so that scrollTo can reach the poll beneath it.
    expand(poll.parent());
    selectionModel()->select(poll, QItemSelectionModel::ClearAndSelect);
    scrollTo(poll);
}

bool THistoryView::ShowNewestPoll() {
    const auto newest = model_->Index().NewestPoll();
    if (!newest) return false;
    // Shows the newest poll without selecting it or moving the focus.
    ShowPoll(model_->Index().Poll(newest->first, newest->second).Key);
    return true;
}

bool THistoryView::ShowListedPoll(int64_t key) {
    const auto found = model_->Index().FindPoll(key);
    // An unknown key leaves the selection and the shown poll as they were.
    if (!found) return false;
    const QModelIndex poll = model_->PollIndex(found->first, found->second);
    expand(poll.parent());
    selectionModel()->select(poll, QItemSelectionModel::ClearAndSelect);
    scrollTo(poll);
    ShowPoll(key);
    return true;
}

void THistoryView::ShowPoll(int64_t key) {
    if (!plant_) return;
    Guarded([&] {
        ShowHistoryPoll(*plant_, key, settings_.Series);
        // shown_ and pollShown change only if ShowHistoryPoll returned without throwing.
        shown_ = key;
        emit pollShown(key);
    });
}

bool THistoryView::HasFocusedEntry() const { return model_->EntryAt(currentIndex()) != nullptr; }

std::optional<THistoryEntry> THistoryView::FocusedEntry() const {
    const THistoryEntry* e = model_->EntryAt(currentIndex());
    return e ? std::optional<THistoryEntry>(*e) : std::nullopt;
}

std::optional<THistoryEntry> THistoryView::SelectedEntry() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    // Uses the first selected index. After RebuildHistory this is the newest poll, even though
    // nothing is focused.
    const THistoryEntry* e = rows.isEmpty() ? nullptr : model_->EntryAt(rows.front());
    return e ? std::optional<THistoryEntry>(*e) : std::nullopt;
}

void THistoryView::ToggleDirection() {
    // The new direction comes from the index's current direction and is stored in the settings
    // before sorting.
    settings_.HistorySort = model_->Index().Direction() == 1 ? 0 : 1;
    model_->Sort(settings_.HistorySort);
    header()->setSortIndicator(0, settings_.HistorySort == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Falls back to the selected row when nothing is current, as after a rebuild.
    const QModelIndex focus = currentIndex().isValid() ? currentIndex() : selectionModel()->selectedIndexes().value(0);
    if (focus.isValid()) scrollTo(focus);
    emit directionChanged(settings_.HistorySort);
}

void THistoryView::SetAdministrator(bool administrator) {
    administrator_ = administrator;
    UpdateActions();
}

void THistoryView::UpdateActions() {
    const bool focused = HasFocusedEntry();
    // Deleting needs a focused entry, administrator rights, keyboard focus in the view and a
    // plant. The speed check needs only a focused entry and a board.
    delete_->setEnabled(focused && administrator_ && hasFocus() && plant_);
    speedCheck_->setEnabled(focused && board_);
}

void THistoryView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // While quiet_ is set, even a focus change leaves the actions and the shown poll unchanged.
    if (quiet_) return;
    UpdateActions();
    emit focusedEntryChanged(current.isValid());
    // A date shows the poll its own point came from: the first poll of that
    // date met while the list was built.
    if (const THistoryEntry* e = model_->EntryAt(current)) ShowPoll(e->Key);
}

void THistoryView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    UpdateActions();
}

void THistoryView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    // The context menu takes the focus for a moment; its actions stay usable.
    if (event->reason() != Qt::PopupFocusReason) UpdateActions();
}

template <class Fn>
void THistoryView::Guarded(Fn fn) {
    // EPollRunning becomes a modal warning. Any other std::exception goes to the message line in
    // red, and the view stays usable.
    try {
        fn();
    } catch (const EPollRunning& e) {
        // Titled as the window the view sits in ("Silotherm | <layout file>"
        // gives "Silotherm").
        QMessageBox::warning(this, window()->windowTitle().section(QStringLiteral(" | "), 0, 0),
                             QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

void THistoryView::DeleteFocusedPoll() {
    const std::optional<THistoryEntry> entry = FocusedEntry();
    // Checked again because the action can be triggered after the focus, plant or rights have
    // changed.
    if (!entry || !plant_ || !administrator_) return;
    Guarded([&] {
        const int64_t removed = DeletePoll(*plant_, entry->Key, settings_.Series);
        // Nothing removed means no rebuild, no unsaved flag and no archiveChanged.
        if (removed == 0) return;
        settings_.Unsaved = true;
        RebuildHistory();
        emit archiveChanged();
        if (model_->rowCount() > 0) {
            // Taking the focus first lets UpdateActions enable deletion again once the date row
            // becomes current.
            setFocus();
            setCurrentIndex(model_->DateIndex(0));  // shows that poll
        }
    });
}

void THistoryView::CheckSpeedAtFocused() {
    const std::optional<THistoryEntry> entry = FocusedEntry();
    if (!entry || !board_) return;
    Guarded([&] {
        // Checks every silo on the board at the focused entry's time.
        const std::vector<std::string> lines = SpeedCheckLines(board_->BoardSilos(), entry->Time, settings_.Series);
        // Silence would look like a check that did not run.
        if (lines.empty()) {
            emit notice(QStringLiteral("Превышений скорости изменения температуры нет"));
            return;
        }
        QStringList text;
        for (const std::string& line : lines) text << QString::fromStdString(line);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Предупреждение"), text.join('\n'), QMessageBox::Ok, this);
        box.exec();
    });
}

bool THistoryView::EditAveragingPeriod() {
    if (!plant_) return false;
    // Rebuilds only when the dialog reports a change.
    if (!silotherm::EditAveragingPeriod(this, *plant_, settings_.Series)) return false;
    RebuildHistory();
    emit archiveChanged();
    return true;
}

}  // namespace silotherm
