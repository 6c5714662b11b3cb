/*
 * Builds one grid row of controls per non-null sensor, loaded from that sensor's calibration, and
 * keeps each sensor with its widgets. Choosing a zero resistance may overwrite that row's
 * correction. Store turns each row's controls back into a calibration and applies it to the sensor
 * the row was loaded from.
 */
#include "views/detaltit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "plant/tit.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// A correction stored beyond these (an edited layout file) widens the field
// rather than being cut by opening and saving the dialog.
constexpr double kMinTk = -999.99;
constexpr double kMaxTk = 999.99;

// The list's entries, in this order.
constexpr ZeroResistance kChoices[] = {ZeroResistance::Ohm50, ZeroResistance::Ohm53};

// Any value other than Ohm50 maps to the second entry, so the index always lies within the two
// list items.
int ChoiceIndex(ZeroResistance r0) { return r0 == ZeroResistance::Ohm50 ? 0 : 1; }

}  // namespace

TfmDetalTIT::TfmDetalTIT(std::vector<TTIT*> sensors, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmDetalTIT"));
    setWindowTitle(QStringLiteral("Корректировка температур"));

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    grid->addWidget(new QLabel(QStringLiteral("Т коэф.")), 0, 1, 1, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Исключить")), 0, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("R нуля")), 0, 4, Qt::AlignCenter);
    grid->setRowMinimumHeight(0, kRowHeight);

    for (TTIT* sensor : sensors) {
        // Null sensors get no row, so the dialog may have fewer rows than the detail view.
        if (!sensor) continue;
        const SensorCalibration c = CalibrationOf(*sensor);
        const int number = sensor->No + 1;
        Row row{sensor, new QDoubleSpinBox(this), new QCheckBox(this), new QComboBox(this)};
        row.tk->setObjectName(QStringLiteral("edTk%1").arg(number));
        row.tk->setDecimals(2);
        row.tk->setSingleStep(0.01);
        // The range widens to take in a stored value beyond ±999.99: a stored 1500 gives a range
        // of -999.99 to 1500, so setValue keeps the value instead of clamping it.
        row.tk->setRange(std::min(kMinTk, c.Tk), std::max(kMaxTk, c.Tk));
        row.tk->setValue(c.Tk);
        row.exclude->setObjectName(QStringLiteral("chExclude%1").arg(number));
        row.exclude->setChecked(c.Excluded);
        row.r0->setObjectName(QStringLiteral("cbR0%1").arg(number));
        row.r0->addItems({QStringLiteral("50 Ом"), QStringLiteral("53 Ом")});
        row.r0->setCurrentIndex(ChoiceIndex(c.R0));

        // Grid row 0 holds the headings, so the first sensor goes into grid row 1.
        const int r = static_cast<int>(rows_.size()) + 1;
        grid->addWidget(new QLabel(QStringLiteral("Датчик №%1").arg(number)), r, 0);
        grid->addWidget(row.tk, r, 1);
        grid->addWidget(new QLabel(QStringLiteral("°С")), r, 2);
        grid->addWidget(row.exclude, r, 3, Qt::AlignCenter);
        grid->addWidget(row.r0, r, 4);
        grid->setRowMinimumHeight(r, kRowHeight);
        rows_.push_back(row);
    }
    // Connected once every row exists: the rule looks at the number of rows.
    for (const Row& row : rows_)
        connect(row.r0, &QComboBox::currentIndexChanged, this, [this, row] { ZeroResistanceChosen(row); });

    chAll_ = new QCheckBox(QStringLiteral("Применить ко всем выбранным силосам"), this);
    chAll_->setObjectName(QStringLiteral("chAll"));

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(chAll_);
    layout->addLayout(buttons);
    // The dialog is fixed at its laid-out size, so the operator cannot resize it.
    setFixedSize(sizeHint());
    FitTitle(this);
}

void TfmDetalTIT::ZeroResistanceChosen(const Row& row) {
    // The clamp keeps an index of -1 (no current item) inside kChoices.
    const ZeroResistance r0 = kChoices[std::clamp(row.r0->currentIndex(), 0, 1)];
    // When CorrectionForChoice gives nothing for this choice and row count, the correction the
    // operator typed is kept.
    if (const std::optional<double> tk = CorrectionForChoice(r0, RowCount())) row.tk->setValue(*tk);
}

SensorCalibration TfmDetalTIT::RowCalibration(int row) const {
    const Row& r = rows_.at(static_cast<size_t>(row));
    SensorCalibration c;
    c.Tk = r.tk->value();
    c.R0 = kChoices[std::clamp(r.r0->currentIndex(), 0, 1)];
    c.Excluded = r.exclude->isChecked();
    return c;
}

void TfmDetalTIT::Store() const {
    // rows_ pairs each set of widgets with its sensor by index, so row i writes back to the sensor
    // it was loaded from.
    for (int i = 0; i < RowCount(); ++i) ApplyCalibration(*rows_[static_cast<size_t>(i)].sensor, RowCalibration(i));
}

bool TfmDetalTIT::ApplyToSelected() const { return chAll_->isChecked(); }

}  // namespace silotherm
