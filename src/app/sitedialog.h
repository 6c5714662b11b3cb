// "Ввод реквизитов" (TfmProp): region, district, town and elevator as the
// reports print them. "Сохранить" confirms.
#pragma once

#include <QDialog>

#include "settings/appsettings.h"

class QLineEdit;

namespace silotherm {

class TfmProp : public QDialog {
    Q_OBJECT
public:
    TfmProp(const SiteDetails& details, QWidget* parent = nullptr);
    SiteDetails Details() const;

    QLineEdit* Field(int index) const { return fields_[index]; }  // 0..3

private:
    QLineEdit* fields_[4];
};

}  // namespace silotherm
