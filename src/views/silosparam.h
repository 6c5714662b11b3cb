// The silo dialog "Парамеры силоса" (TfmSilosParam): the technical address
// (building, unit, suspension), the name and label (editable only under
// "Можно редактировать номера силосов"), the grain, its arrival, moisture,
// mass and the operator. It opens with the silo's values; the silo changes
// only through Store, which the frame calls after "Сохранить".
#pragma once

#include <QDialog>

class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

namespace silotherm {

class TSilos;

class TfmSilosParam : public QDialog {
    Q_OBJECT
public:
    TfmSilosParam(const TSilos& silo, int buildingNumber, bool namesEditable, QWidget* parent = nullptr);

    // Every field back into the silo; the name as shown becomes its own name,
    // even in the default "unit-suspension" form.
    void Store(TSilos& silo) const;

private:
    QLineEdit* edName_;
    QSpinBox* edLabel_;
    QLineEdit* edTypeCorn_;
    QLineEdit* edClassCorn_;
    QDateEdit* edLoadDate_;
    QTimeEdit* edLoadTime_;
    QDoubleSpinBox* edMoisture_;
    QDoubleSpinBox* edMass_;
    QLineEdit* edOperName_;
};

}  // namespace silotherm
