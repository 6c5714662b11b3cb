// The correction dialog "Корректировка температур" (TfmDetalTIT) for the
// silo shown in the detail view: one row per detail row (the highest sensor
// at the top) with the correction, the exclusion and the zero resistance,
// and "Применить ко всем выбранным силосам". It edits a copy; Store writes
// the rows' sensors after "Сохранить", and the window copies them on to the
// selected silos when ApplyToSelected().
//
// Main thread; the sensors must outlive the dialog and no poll may run
// while it is open.
#pragma once

#include <QDialog>
#include <vector>

#include "plant/calibration.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace silotherm {

class TTIT;

class TfmDetalTIT : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 33;

    // `rows`: the detail view's sensors, top row first.
    explicit TfmDetalTIT(std::vector<TTIT*> rows, QWidget* parent = nullptr);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // What row `row` holds now.
    SensorCalibration RowCalibration(int row) const;
    // Every row's calibration into its sensor.
    void Store() const;
    bool ApplyToSelected() const;

private:
    struct Row {
        TTIT* sensor;
        QDoubleSpinBox* tk;
        QCheckBox* exclude;
        QComboBox* r0;
    };
    void ZeroResistanceChosen(const Row& row);

    std::vector<Row> rows_;
    QCheckBox* chAll_;
};

}  // namespace silotherm
