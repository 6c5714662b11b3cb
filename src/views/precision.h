// The precision dialog (TfmPrecision): how many decimals every shown and
// printed temperature has (0..3), or the half-degree display. It opens on
// the precision in force; Precision() is what "OK" stores: 5 for the
// half-degree display, else the number of decimals.
#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace silotherm {

// "Температура число знаков": decimals up to this; any value above it is the
// half-degree display, stored as kHalfDegreePrecision.
inline constexpr int kMaxDecimals = 3;
inline constexpr int kHalfDegreePrecision = 5;

class TfmPrecision : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrecision(int precision, QWidget* parent = nullptr);

    int Precision() const;

private:
    QCheckBox* chHalf_;
    QSpinBox* edDecimals_;
};

}  // namespace silotherm
