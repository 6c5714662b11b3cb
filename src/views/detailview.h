// The detail view ("Детализация"): the sensors of the silo focused on the
// board, highest sensor at the top like the board's bands, with their values
// and state colours.
//
// Main thread. The rows point at sensors of the plant: before the plant is
// rebuilt or destroyed the window calls RebuildDetailRows (or ShowSilo with
// no silo), so that no row outlives its sensor. Values are read when painted
// (CurrentValue and the flags are safe to read while a poll writes them).
#pragma once

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QHash>
#include <vector>

class QAction;
class QLabel;
class QTableView;

namespace silotherm {

class TSiloBin;
class TSilos;
class TTIT;
struct SeriesSettings;

// One row of the detail view: a sensor, or none (an empty row).
struct TDetalNode {
    TTIT* Sensor = nullptr;
};

class TDetailModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kName = 0, kValue = 1 };

    explicit TDetailModel(const SeriesSettings& settings, QObject* parent = nullptr);

    // `count` empty rows.
    void SetRowCount(int count);
    // Row r shows sensor (rows - 1 - r) of the silo; none empties the rows.
    void ShowSilo(TSilos* silo);
    // Every cell is read again.
    void Refresh();
    TTIT* SensorAt(int row) const;
    // The sensors the health check found suspicious, with the reason: their
    // name cell carries a mark and the reason as its tooltip. The keys are
    // only compared, never followed.
    void SetSuspicious(QHash<const TTIT*, QString> reasons);
    // The reason of a marked sensor; empty when it is not marked.
    QString SuspicionOf(const TTIT* sensor) const;
    // The sensors of the rows, top row first; empty rows left out.
    std::vector<TTIT*> Sensors() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The texts of the two columns as the view shows them (the name without
    // the mark of a suspicious sensor).
    static QString NameText(const TTIT* sensor);
    // The mark after the name of a suspicious sensor.
    static const QString& SuspicionMark();
    static QString ValueText(const TTIT* sensor, const SeriesSettings& settings);

private:
    const SeriesSettings& settings_;
    std::vector<TDetalNode> rows_;
    QHash<const TTIT*, QString> suspicious_;
};

class TDetailView : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;

    explicit TDetailView(const SeriesSettings& settings, QWidget* parent = nullptr);

    // After the plant was rebuilt: `sensorsPerSilos` empty rows, and the table
    // as tall as its rows.
    void RebuildDetailRows(int sensorsPerSilos);
    // The board's focused cell: its building (none: the caption stays) and
    // its silo (none: empty rows).
    void ShowSilo(const TSiloBin* bin, TSilos* silo);
    // Repaints with the sensors' present values (after a poll is shown, a
    // poll ends, the settings change).
    void Refresh();
    // The health check's marks (TDetailModel::SetSuspicious).
    void SetSuspicious(QHash<const TTIT*, QString> reasons);
    // The warming forecast of the silo shown, under the table; a warning is
    // drawn bold and orange. An empty text hides the line.
    void SetForecast(const QString& text, bool warning);
    QLabel* ForecastLabel() const { return forecast_; }

    TDetailModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }

    // The context menu's actions; the window connects them to its dialogs.
    QAction* SensorParamsAction() const { return sensorParams_; }  // "Параметры термодатчиков..."
    QAction* ThresholdsAction() const { return thresholds_; }       // "Уставки и цвета..."
    QAction* DisplayAction() const { return display_; }             // "Отображение температур..."

private:
    // Column widths only grow: each text's width + 20 (the values at least 100).
    void GrowColumns();

    const SeriesSettings& settings_;
    TDetailModel* model_;
    QTableView* table_;
    QLabel* forecast_;
    QAction* sensorParams_;
    QAction* thresholds_;
    QAction* display_;
};

}  // namespace silotherm
