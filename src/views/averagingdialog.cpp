/*
 * Shows the averaging-period dialog: a spin box of minutes, a hidden red error label and OK and
 * Cancel buttons. accept runs the apply callback with the chosen minutes; when it throws, the
 * message appears under the field and the dialog stays open, otherwise it closes as accepted.
 * EditAveragingPeriod ties that callback to ApplyAveragingPeriod.
 */
#include "views/averagingdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "plant/seriesactions.h"
#include "views/dialoglook.h"

namespace silotherm {

TAveragingPeriodDialog::TAveragingPeriodDialog(int minutes, std::function<void(int)> apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setWindowTitle(QStringLiteral("Период усреднения"));
    field_ = new QSpinBox(this);
    field_->setRange(0, 65535);
    field_->setValue(minutes);
    auto* unit = new QLabel(QStringLiteral("мин."), this);
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any new value hides the previous error, since it may no longer apply.
    connect(field_, &QSpinBox::valueChanged, error_, &QLabel::hide);

    auto* row = new QHBoxLayout;
    row->addWidget(field_, 1);
    row->addWidget(unit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    FitTitle(this);
}

int TAveragingPeriodDialog::Minutes() const { return field_->value(); }
void TAveragingPeriodDialog::SetMinutes(int minutes) { field_->setValue(minutes); }
// A hidden label means no error, even if it still holds an earlier text.
QString TAveragingPeriodDialog::ErrorText() const { return error_->isHidden() ? QString() : error_->text(); }

void TAveragingPeriodDialog::accept() {
    try {
        // Without a callback, OK just closes the dialog.
        if (apply_) apply_(Minutes());
    } catch (const std::exception& e) {
        error_->setText(QString::fromUtf8(e.what()));
        error_->show();
        field_->setFocus();
        field_->selectAll();
        // Returning without QDialog::accept keeps exec running, so the operator can correct the
        // value.
        return;
    }
    QDialog::accept();
}

bool EditAveragingPeriod(QWidget* parent, THardConfig& plant, SeriesSettings& settings) {
    TAveragingPeriodDialog dialog(settings.AveragingPeriod,
                                  [&](int minutes) { ApplyAveragingPeriod(plant, settings, minutes); }, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace silotherm
