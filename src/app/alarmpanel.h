// The "Тревоги" panel beside the error list: the active alarms as a table
// (level icon, silo, sensor, kind, since, value, acknowledged by) over a copy
// of the core model's list, and "Подтвердить" for the selected rows (one or
// many). What an acknowledgement means - the user's right, the comment, the
// file, the audit line - is the main window's; the panel only asks.
//
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "alarms/activealarms.h"

class QLabel;
class QPushButton;
class QTreeView;

namespace silotherm {

class TAlarmListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kLevel = 0, kSilos, kSensor, kKind, kSince, kValue, kAckBy, kColumnCount };

    explicit TAlarmListModel(QObject* parent = nullptr);

    // Replaces the rows (the model's active alarms, in id order).
    void SetAlarms(std::vector<TActiveAlarm> alarms);
    const TActiveAlarm& At(int row) const { return alarms_.at(static_cast<size_t>(row)); }
    int Count() const { return static_cast<int>(alarms_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TActiveAlarm> alarms_;
};

class TAlarmPanel : public QWidget {
    Q_OBJECT
public:
    explicit TAlarmPanel(QWidget* parent = nullptr);

    TAlarmListModel* Model() const { return model_; }
    QTreeView* View() const { return view_; }
    QPushButton* AcknowledgeButton() const { return btAck_; }
    // The ids of the selected rows, in row order.
    std::vector<int64_t> SelectedIds() const;

    // The rows anew; the selection follows the ids that are still there.
    void SetAlarms(std::vector<TActiveAlarm> alarms);
    // The button needs a selection and the user's right.
    void SetMayAcknowledge(bool may);

signals:
    void acknowledgeRequested(std::vector<int64_t> ids);

private:
    void UpdateButton();

    TAlarmListModel* model_;
    QTreeView* view_;
    QLabel* title_;
    QPushButton* btAck_;
    bool may_ = false;
};

}  // namespace silotherm
