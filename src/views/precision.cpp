/*
 * Builds the precision dialog from the precision in force and turns its two controls back into one
 * number. A checked half-degree box gives kHalfDegreePrecision; otherwise the result is the spin
 * box's decimals. The check box disables the spin box while it is checked, so only one of the two
 * ever decides the result.
 */
#include "views/precision.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

TfmPrecision::TfmPrecision(int precision, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmPrecision"));
    setWindowTitle(QStringLiteral("Отображение температур"));

    // Any value above kMaxDecimals opens as half-degree. For example, 5 checks the box and leaves
    // the disabled spin box at 1, while 2 leaves the box unchecked with 2 decimals.
    const bool half = precision > kMaxDecimals;
    chHalf_ = new QCheckBox(QStringLiteral("Точность отображения температуры 0.5 °С"), this);
    chHalf_->setObjectName(QStringLiteral("chHalf"));
    edDecimals_ = new QSpinBox(this);
    edDecimals_->setObjectName(QStringLiteral("edDecimals"));
    edDecimals_->setRange(0, kMaxDecimals);
    edDecimals_->setValue(half ? 1 : precision);
    chHalf_->setChecked(half);
    edDecimals_->setEnabled(!half);
    connect(chHalf_, &QCheckBox::toggled, edDecimals_, [this](bool on) { edDecimals_->setEnabled(!on); });

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Точность отображения темтературы"), this));
    row->addWidget(edDecimals_);
    row->addWidget(new QLabel(QStringLiteral("знаков после запятой"), this));
    row->addStretch(1);

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chHalf_);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog is fixed at the size the finished layout asks for, so every widget must be added
    // before this line.
    setFixedSize(sizeHint());
    FitTitle(this);
}

int TfmPrecision::Precision() const { return chHalf_->isChecked() ? kHalfDegreePrecision : edDecimals_->value(); }

}  // namespace silotherm
