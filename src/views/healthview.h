// "Состояние датчиков": the sensors of the board that look like they lie,
// with the reason, as a list the operator can sort and double-click to show
// the silo.
//
// Main thread. The rows hold the silo's pointer for the double-click only;
// the window calls SetSuspicious (or Clear) before the plant is rebuilt, so
// that no row outlives its silo.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "health/sensorhealth.h"

class QLabel;
class QTableView;

namespace silotherm {

class TSilos;

class THealthModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kSilo = 0, kSensor = 1, kReason = 2, kColumnCount = 3 };

    explicit THealthModel(QObject* parent = nullptr);

    void SetSuspicious(std::vector<TSuspiciousSensor> rows);
    TSilos* SiloAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        TSilos* silo;
        QString siloName;
        int sensor;  // 1-based
        QString reason;
    };
    std::vector<Row> rows_;
};

class THealthView : public QWidget {
    Q_OBJECT
public:
    explicit THealthView(QWidget* parent = nullptr);

    void SetSuspicious(std::vector<TSuspiciousSensor> rows);
    THealthModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }

signals:
    // A row was double-clicked: show that silo.
    void siloActivated(TSilos* silo);

private:
    THealthModel* model_;
    QTableView* table_;
    QLabel* summary_;
};

}  // namespace silotherm
