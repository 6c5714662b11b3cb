/*
 * Builds the silo dialog from one TSilos and writes the fields back in Store. The address group
 * shows read-only numbers: the building number as given, and the unit and suspension as their
 * zero-based values plus one. Name and label are editable only when namesEditable is set. In that
 * case the name takes the first focus; otherwise the grain type does. The arrival timestamp is
 * split into a date picker and a time picker through DecodeDateTime, and Store joins them again
 * with EncodeDate plus EncodeTime.
 */
#include "views/silosparam.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "common/datetime.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// A stored label outside 1..256 opens clamped and is saved clamped.
constexpr int kMinLabel = 1;
constexpr int kMaxLabel = 256;
constexpr double kMaxMass = 1e9;  // tonnes; no silo holds that much
// Moisture and mass both show three decimals.
constexpr int kDecimals = 3;

// The number is shown as text, not as a spin box, so it cannot be stepped.
QLineEdit* ReadOnlyField(QWidget* parent, const char* name, int value) {
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    ShowReadOnly(field);
    field->setMaximumWidth(60);
    return field;
}

QLineEdit* TextField(QWidget* parent, const char* name, const std::string& value) {
    auto* field = new QLineEdit(QString::fromStdString(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QDoubleSpinBox* NumberField(QWidget* parent, const char* name, double min, double max, double value) {
    auto* field = new QDoubleSpinBox(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setDecimals(kDecimals);
    field->setRange(min, max);
    field->setValue(value);
    return field;
}

}  // namespace

TfmSilosParam::TfmSilosParam(const TSilos& silo, int buildingNumber, bool namesEditable, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfmSilosParam"));
    setWindowTitle(QStringLiteral("Парамеры силоса"));

    auto* address = new QGroupBox(QStringLiteral("Технологический адрес"), this);
    auto* addressRow = new QHBoxLayout(address);
    addressRow->addWidget(new QLabel(QStringLiteral("СК"), address));
    addressRow->addWidget(ReadOnlyField(address, "edBin", buildingNumber));
    addressRow->addWidget(new QLabel(QStringLiteral("МБ №"), address));
    // A unit address of 0 shows as "1", and the same holds for the suspension number below.
    addressRow->addWidget(ReadOnlyField(address, "edUnit", silo.UnitAddr() + 1));
    addressRow->addWidget(new QLabel(QStringLiteral("ТП №"), address));
    addressRow->addWidget(ReadOnlyField(address, "edSilos", silo.No + 1));
    addressRow->addStretch();

    edName_ = TextField(this, "edName", silo.DisplayName());
    // The field is only made read-only, so Store still writes it back, unchanged.
    edName_->setReadOnly(!namesEditable);
    edLabel_ = new QSpinBox(this);
    edLabel_->setObjectName(QStringLiteral("edLabel"));
    edLabel_->setRange(kMinLabel, kMaxLabel);
    edLabel_->setValue(silo.SilosLabel);
    edLabel_->setReadOnly(!namesEditable);
    if (!namesEditable) {
        // A read-only label loses its arrows so it no longer looks adjustable.
        edLabel_->setButtonSymbols(QAbstractSpinBox::NoButtons);
        ShowReadOnly(edName_);
        ShowReadOnly(edLabel_);
    }

    edTypeCorn_ = TextField(this, "edTypeCorn", silo.TypeCorn);
    edClassCorn_ = TextField(this, "edClassCorn", silo.ClassCorn);

    // No arrival date yet: the pickers offer now.
    const DateTimeParts loaded = DecodeDateTime(silo.LoadData != 0 ? silo.LoadData : Now());
    edLoadDate_ = new QDateEdit(QDate(loaded.year, loaded.month, loaded.day), this);
    edLoadDate_->setObjectName(QStringLiteral("edLoadDate"));
    edLoadDate_->setCalendarPopup(true);
    // The earliest date the picker accepts is 1900-01-01.
    edLoadDate_->setMinimumDate(QDate(1900, 1, 1));
    edLoadTime_ = new QTimeEdit(QTime(loaded.hour, loaded.minute, loaded.second), this);
    edLoadTime_->setObjectName(QStringLiteral("edLoadTime"));
    // Seconds are shown, so Store keeps them; milliseconds are written as 0.
    edLoadTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    edMoisture_ = NumberField(this, "edMoisture", 0.0, 100.0, silo.Moisture);
    edMass_ = NumberField(this, "edMass", 0.0, kMaxMass, silo.Mass);
    edOperName_ = TextField(this, "edOperName", silo.OperName);

    auto* grid = new QGridLayout;
    int row = 0;
    // The lambda captures row by reference and advances it after each row. The unit label appears
    // only when one is given, as for "%" and "тон".
    auto addRow = [&](const QString& caption, QWidget* field, const QString& unit = {}) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(field, row, 1);
        if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, this), row, 2);
        ++row;
    };
    addRow(QStringLiteral("Название силоса"), edName_);
    addRow(QStringLiteral("Метка силоса"), edLabel_);
    addRow(QStringLiteral("Наименование культуры"), edTypeCorn_);
    addRow(QStringLiteral("Класс культуры"), edClassCorn_);
    // Date and time share the field cell of one row through a nested layout, so the row is
    // advanced by hand.
    auto* when = new QHBoxLayout;
    when->addWidget(edLoadDate_);
    when->addWidget(edLoadTime_);
    grid->addWidget(new QLabel(QStringLiteral("Дата поступления"), this), row, 0);
    grid->addLayout(when, row, 1);
    ++row;
    addRow(QStringLiteral("Влажность"), edMoisture_, QStringLiteral("%"));
    addRow(QStringLiteral("Вес"), edMass_, QStringLiteral("тон"));
    addRow(QStringLiteral("Оператор"), edOperName_);

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(address);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
    FitTitle(this);
    (namesEditable ? edName_ : edTypeCorn_)->setFocus();
}

// LoadData is always written. Because empty pickers start at the current time, saving a silo that
// had no arrival date gives it the time the dialog opened.
void TfmSilosParam::Store(TSilos& silo) const {
    silo.SilosName = edName_->text().toStdString();
    silo.SilosLabel = edLabel_->value();
    silo.TypeCorn = edTypeCorn_->text().toStdString();
    silo.ClassCorn = edClassCorn_->text().toStdString();
    const QDate date = edLoadDate_->date();
    const QTime time = edLoadTime_->time();
    // The encoded time is added to the encoded date, joining date and time of day into one value.
    silo.LoadData = EncodeDate(date.year(), date.month(), date.day()) +
                    EncodeTime(time.hour(), time.minute(), time.second(), 0);
    silo.Moisture = edMoisture_->value();
    silo.Mass = edMass_->value();
    silo.OperName = edOperName_->text().toStdString();
}

}  // namespace silotherm
