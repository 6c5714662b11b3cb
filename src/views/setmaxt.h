// The set-points dialog "Параметры уставок" (TfmSetMaxT): the maximum
// temperature and three set-points with their screen colours, the texts and
// colours of a broken and a short-circuited line, and the rate-of-change
// control with its set-point and colour. It edits a copy; Store writes the
// fifteen values back after "Сохранить".
#pragma once

#include <QDialog>

#include "plant/seriessettings.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace silotherm {

class TColourButton;

// The rate set-point's range, degrees per day, and its step.
inline constexpr double kMinCheckSpeed = 0.5;
inline constexpr double kMaxCheckSpeed = 5.0;
inline constexpr double kCheckSpeedStep = 0.1;

class TfmSetMaxT : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetMaxT(const SeriesSettings& settings, QWidget* parent = nullptr);

    // "Тмах", "CheckT1".."CheckT3", the seven screen colours, "Обрыв", "КЗ",
    // "UseCheckSpeed" and "CheckSpeed"; nothing else of `settings` changes.
    void Store(SeriesSettings& settings) const;

private:
    QSpinBox* edMaxT_;
    QSpinBox* edCheckT_[3];
    QLineEdit* edBreak_;
    QLineEdit* edKz_;
    QCheckBox* chSpeed_;
    QDoubleSpinBox* edCheckSpeed_;
    TColourButton* btMaxT_;
    TColourButton* btCheckT_[3];
    TColourButton* btBreak_;
    TColourButton* btKz_;
    TColourButton* btSpeed_;
};

}  // namespace silotherm
