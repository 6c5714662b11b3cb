// The history list ("История измерений"): the polls kept for the silos on the
// board, grouped by date. Focusing an entry makes its poll the shown poll for
// every sensor of the plant; the context menu deletes that poll from the
// archive or checks the rate of change up to it.
//
// Main thread. The list holds copies of points, never pointers into the
// series; it reads the plant and the board given to SetPlant, which the
// window replaces (or clears) before it destroys them.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>
#include <cstdint>
#include <optional>

#include "plant/history.h"

class QAction;

namespace silotherm {

class THardConfig;
class TSiloBoard;
struct AppSettings;

// Dates at the top level, their polls below.
class THistoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit THistoryModel(QObject* parent = nullptr);

    const THistoryIndex& Index() const { return index_; }
    void Rebuild(std::span<TSilos* const> silos, int direction);
    void Clear();
    // Re-sorts, keeping current and selected entries where they went.
    void Sort(int direction);

    // The entry behind an index (a date's own point for a date row).
    const THistoryEntry* EntryAt(const QModelIndex& index) const;
    bool IsDate(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }
    QModelIndex DateIndex(size_t date) const;
    QModelIndex PollIndex(size_t date, size_t row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    THistoryIndex index_;
};

class THistoryView : public QTreeView {
    Q_OBJECT
public:
    explicit THistoryView(AppSettings& settings, QWidget* parent = nullptr);

    // The plant and board the list is built from; also empties the list (the
    // board was rebuilt). Either may be none.
    void SetPlant(THardConfig* plant, TSiloBoard* board);

    // Empties the list.
    void Clear();
    // Rebuilds from the silos on the board, in the direction of "Сортировка
    // истории", then selects the newest poll without focusing it. The shown
    // poll stays as it is.
    void RebuildHistory();
    // At the end of a poll, after RebuildHistory: the newest poll becomes the
    // shown poll. False when the list is empty.
    bool ShowNewestPoll();
    // Selects the list's entry of `key` and makes it the shown poll, as a
    // click on it would (without focusing it). False when the list has none.
    bool ShowListedPoll(int64_t key);
    // Makes `key` the shown poll (every sensor of the plant) and announces it.
    void ShowPoll(int64_t key);
    // The poll last shown, if any.
    std::optional<int64_t> ShownPoll() const { return shown_; }

    // The entry the operator focused (the report actions need one).
    bool HasFocusedEntry() const;
    std::optional<THistoryEntry> FocusedEntry() const;
    // The selected newest poll after a rebuild, or what the operator chose.
    std::optional<THistoryEntry> SelectedEntry() const;

    // Header click: the other direction, stored in "Сортировка истории".
    void ToggleDirection();
    // Whether the current user may delete from the archive.
    void SetAdministrator(bool administrator);

    THistoryModel* Model() const { return model_; }
    QAction* DeleteAction() const { return delete_; }          // "Удалить из архива"
    QAction* SpeedCheckAction() const { return speedCheck_; }  // "Проверить скорость изменения температуры"

public slots:
    // "Удалить из архива" for the focused entry: its poll (with the averaging
    // window before it) leaves every sensor of the plant; the data is marked
    // modified, the list rebuilt and its first row focused.
    void DeleteFocusedPoll();
    // "Проверить скорость изменения температуры" at the focused entry's time:
    // one warning box with a line per sensor that changed too fast.
    void CheckSpeedAtFocused();
    // "Период усреднения": the dialog; on OK every averaged series is rebuilt
    // with the new period and so is this list. True when applied.
    bool EditAveragingPeriod();

signals:
    // A poll became the shown poll: the window repaints the board and the
    // detail view.
    void pollShown(qint64 key);
    // An entry got or lost the focus (the report actions follow it).
    void focusedEntryChanged(bool focused);
    // Points were removed or averaged anew: the window repaints what shows them.
    void archiveChanged();
    void directionChanged(int direction);
    // Something the operator should read that is no error and no question
    // (the rate-of-change check that found nothing).
    void notice(const QString& text);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SelectNewest();
    void UpdateActions();
    // Runs an archive operation; a refusal because a poll runs is told in a
    // box, other failures become red message lines.
    template <class Fn>
    void Guarded(Fn fn);

    AppSettings& settings_;
    THistoryModel* model_;
    THardConfig* plant_ = nullptr;
    TSiloBoard* board_ = nullptr;
    QAction* delete_;
    QAction* speedCheck_;
    bool administrator_ = false;
    bool quiet_ = false;  // current index set by the program, not the operator
    std::optional<int64_t> shown_;
};

}  // namespace silotherm
