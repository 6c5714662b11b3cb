/*
 * Builds the report's three small dialogs from spin boxes, date and time editors and colour
 * buttons. Each is filled from the values passed in, and the caller reads them back through its
 * getters. Dates cross between the program's TDateTime and Qt through DecodeDateTime and
 * EncodeDateTime, to whole seconds. The print colours go out and come back by position in one
 * seven-entry array, so the constructor's row order and Colours() must stay in step.
 */
#include "views/reportdialogs.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "views/colourbutton.h"
#include "views/dialogbuttons.h"

namespace silotherm {

namespace {

// Takes the date and the time of day down to the second only.
QDateTime ToQDateTime(TDateTime t) {
    const DateTimeParts p = DecodeDateTime(t);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

}  // namespace

TfmSelTemperature::TfmSelTemperature(int minimum, int maximum, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmSelTemperature"));
    setWindowTitle(QStringLiteral("Диапазон температур"));
    auto* form = new QFormLayout;
    edMin_ = new QSpinBox(this);
    edMin_->setObjectName(QStringLiteral("edMin"));
    edMax_ = new QSpinBox(this);
    edMax_->setObjectName(QStringLiteral("edMax"));
    // The range is set before the values, so a minimum or maximum passed in outside 0..100 is
    // clamped into it. The two boxes are independent of each other.
    for (QSpinBox* e : {edMin_, edMax_}) e->setRange(0, 100);
    edMin_->setValue(minimum);
    edMax_->setValue(maximum);
    form->addRow(QStringLiteral("Минимальная температура"), edMin_);
    form->addRow(QStringLiteral("Максимальная температура"), edMax_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK"),
                                        QStringLiteral("Cancel")).row);
}

int TfmSelTemperature::Minimum() const { return edMin_->value(); }
int TfmSelTemperature::Maximum() const { return edMax_->value(); }

TfmReportTime::TfmReportTime(TDateTime time, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmReportTime"));
    setWindowTitle(QStringLiteral("Протокол температур на"));
    const QDateTime at = ToQDateTime(time);
    edDate_ = new QDateEdit(at.date(), this);
    edDate_->setObjectName(QStringLiteral("edDate"));
    // The 'г.' is quoted so the format shows it literally after the year.
    edDate_->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    edDate_->setCalendarPopup(true);
    edTime_ = new QTimeEdit(at.time(), this);
    edTime_->setObjectName(QStringLiteral("edTime"));
    edTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Дата"), edDate_);
    form->addRow(QStringLiteral("Время"), edTime_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK"),
                                        QStringLiteral("Cancel")).row);
}

TDateTime TfmReportTime::Time() const {
    const QDate d = edDate_->date();
    const QTime t = edTime_->time();
    // Milliseconds are always zero, so the result is the chosen day at the whole second shown in
    // "Время".
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0);
}

TfmPrintColor::TfmPrintColor(const PrintColours& c, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmPrintColor"));
    setWindowTitle(QStringLiteral("Цвета печати"));
    const std::array<std::pair<const char*, uint32_t>, 7> rows = {{
        {"Максимально допустимая температура", c.MaxT},
        {"Температурная уставка №1", c.CheckT1},
        {"Температурная уставка №2", c.CheckT2},
        {"Температурная уставка №3", c.CheckT3},
        {"Состояние \"Обрыв\"", c.X},
        {"Состояние КЗ", c.Kz},
        {"Превышение скорости изменения температуры", c.Speed},
    }};
    auto* form = new QFormLayout;
    // Index i is the position Colours() reads back, and it also names the button
    // btColor1..btColor7.
    for (size_t i = 0; i < rows.size(); ++i) {
        buttons_[i] = new TColourButton(rows[i].second, this);
        buttons_[i]->setObjectName(QStringLiteral("btColor%1").arg(i + 1));
        form->addRow(QString::fromUtf8(rows[i].first), buttons_[i]);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row);
}

// Positions here must match the constructor's rows: reordering one side without the other swaps
// colours between states.
PrintColours TfmPrintColor::Colours() const {
    PrintColours c;
    c.MaxT = buttons_[0]->Colour();
    c.CheckT1 = buttons_[1]->Colour();
    c.CheckT2 = buttons_[2]->Colour();
    c.CheckT3 = buttons_[3]->Colour();
    c.X = buttons_[4]->Colour();
    c.Kz = buttons_[5]->Colour();
    c.Speed = buttons_[6]->Colour();
    return c;
}

}  // namespace silotherm
