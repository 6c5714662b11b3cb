// The building dialog "Параметры силкорпуса" (TfmSiloBinParam): number,
// caption, rows x columns, column width and indicator height of one
// building. It opens with the building's values; the building changes only
// through Store, which the frame calls after "Применить".
#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;

namespace silotherm {

class TSiloBin;

class TfmSiloBinParam : public QDialog {
    Q_OBJECT
public:
    explicit TfmSiloBinParam(const TSiloBin& bin, QWidget* parent = nullptr);

    // Number, indicator height, every column's width and caption, then the
    // grid's new size. True when the board should now resolve overlaps.
    bool Store(TSiloBin& bin) const;

private:
    QSpinBox* edNo_;
    QLineEdit* edName_;
    QSpinBox* edRows_;
    QSpinBox* edCols_;
    QSpinBox* edColWidth_;
    QSpinBox* edIndicator_;
};

}  // namespace silotherm
