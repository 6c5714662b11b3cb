/*
 * Builds the building dialog from one TSiloBin's values and writes them back in Store. Every
 * number is a spin box with a fixed range, so a stored value outside its range opens clamped and
 * is saved clamped. The caption is free text and spans the three field columns.
 */
#include "views/silobinparam.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "plant/silobin.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// Building numbers run 1..255; a stored 0 opens as 1.
constexpr int kMinBinNumber = 1;
constexpr int kMaxBinNumber = 255;

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

}  // namespace

TfmSiloBinParam::TfmSiloBinParam(const TSiloBin& bin, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmSiloBinParam"));
    setWindowTitle(QStringLiteral("Параметры силкорпуса"));

    edNo_ = MakeSpin(this, "edNo", kMinBinNumber, kMaxBinNumber, bin.Number);
    edName_ = new QLineEdit(QString::fromStdString(bin.Caption), this);
    edName_->setObjectName(QStringLiteral("edName"));
    // Rows and columns start at 1, so this dialog can never ask for an empty grid.
    edRows_ = MakeSpin(this, "edRows", 1, kMaxBinRows, bin.RowCount());
    edCols_ = MakeSpin(this, "edCols", 1, kMaxBinCols, bin.ColCount());
    edColWidth_ = MakeSpin(this, "edColWidth", kMinColWidth, kMaxColWidth, bin.ColWidth);
    edIndicator_ = MakeSpin(this, "edIndicator", kMinIndicatorHeight, kMaxIndicatorHeight,
                            bin.IndicatorHeight);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("№"), this), 0, 0);
    grid->addWidget(edNo_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Название"), this), 1, 0);
    grid->addWidget(edName_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Размер"), this), 2, 0);
    grid->addWidget(edRows_, 2, 1);
    // The centred "Х" sits between the rows field and the columns field, giving rows × columns.
    grid->addWidget(new QLabel(QStringLiteral("Х"), this), 2, 2, Qt::AlignCenter);
    grid->addWidget(edCols_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Ширина колонок"), this), 3, 0);
    grid->addWidget(edColWidth_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Высота индикаторов"), this), 4, 0);
    grid->addWidget(edIndicator_, 4, 1);

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Применить"), QStringLiteral("btApply")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
    FitTitle(this);
}

// The plain fields are assigned before Resize, so they hold whatever Resize returns. The result
// passed on is Resize's own.
bool TfmSiloBinParam::Store(TSiloBin& bin) const {
    bin.Number = edNo_->value();
    bin.IndicatorHeight = edIndicator_->value();
    bin.ColWidth = edColWidth_->value();
    bin.Caption = edName_->text().toStdString();
    return bin.Resize(edRows_->value(), edCols_->value());
}

}  // namespace silotherm
