/*
 * Builds the "Конфигурация" dialog on two tabs: spin boxes for the building, unit, suspension and
 * sensor counts, and a page that picks the outside-air sensor by unit, suspension and sensor from
 * three lists. Each change of the suspension count re-caps the sensor count through SensorLimit.
 * The air lists are refilled from the first page's counts each time their tab is opened, and the
 * check box enables or clears them. Store reads the widgets back and writes -1 for each air index
 * when the box is unchecked.
 */
#include "views/hardcfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

QComboBox* MakeList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

// "№ 1" .. "№ count"; the entry `chosen` stays chosen while it exists.
void Fill(QComboBox* list, int count, int chosen) {
    list->clear();
    for (int i = 1; i <= count; ++i) list->addItem(QStringLiteral("№ %1").arg(i));
    // A negative index or one past the new count (chosen 5 with count 4) leaves nothing chosen, so
    // the list reads -1.
    list->setCurrentIndex(chosen >= 0 && chosen < count ? chosen : -1);
}

// Example: with 8 suspensions, 72 / 8 = 9 is below 12, so 9 sensors; with 4, 72 / 4 = 18 is capped
// to 12. std::max keeps a count of 0 from dividing by zero.
int SensorLimit(int silos) { return std::min(kMaxSensorsPerSilos, kMaxSensorsPerUnit / std::max(silos, 1)); }

}  // namespace

TfmHardCfg::TfmHardCfg(const PlantSettings& plant, int buildings, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmHardCfg"));
    setWindowTitle(QStringLiteral("Конфигурация"));

    pages_ = new QTabWidget(this);
    auto* hardware = new QWidget(pages_);
    edBins_ = MakeSpin(hardware, "edBins", 1, kMaxSiloBuildings, buildings);
    edUnits_ = MakeSpin(hardware, "edUnits", 1, kMaxUnits, plant.Units);
    edSilos_ = MakeSpin(hardware, "edSilos", 1, kMaxSilosPerUnit, plant.SilosPerUnit);
    // A plant set up before the limit existed keeps its sensors until the
    // operator changes the suspensions: opening and saving must not cut them.
    edSensors_ = MakeSpin(hardware, "edSensors", 1,
                          std::max(SensorLimit(edSilos_->value()), plant.SensorsPerSilos),
                          plant.SensorsPerSilos);
    auto* form = new QFormLayout(hardware);
    form->addRow(QStringLiteral("Число силкорпусов"), edBins_);
    form->addRow(QStringLiteral("Общее число местных блоков"), edUnits_);
    form->addRow(QStringLiteral("Число подвесок в местном блоке"), edSilos_);
    form->addRow(QStringLiteral("Число термодатчиков в подвеске"), edSensors_);
    pages_->addTab(hardware, QStringLiteral("Оборудование"));

    auto* air = new QWidget(pages_);
    chAir_ = new QCheckBox(QStringLiteral("Измеряющий температуру датчик"), air);
    chAir_->setObjectName(QStringLiteral("chAir"));
    cbAirUnit_ = MakeList(air, "cbAirUnit");
    cbAirSilos_ = MakeList(air, "cbAirSilos");
    cbAirSensor_ = MakeList(air, "cbAirSensor");
    Fill(cbAirUnit_, plant.Units, plant.AirUnit);
    Fill(cbAirSilos_, plant.SilosPerUnit, plant.AirSilos);
    Fill(cbAirSensor_, plant.SensorsPerSilos, plant.AirSensor);
    // True only if all three stored indexes still fit the current counts; a partly chosen or
    // out-of-range air sensor therefore opens unchecked.
    const bool measured = cbAirUnit_->currentIndex() >= 0 && cbAirSilos_->currentIndex() >= 0 &&
                          cbAirSensor_->currentIndex() >= 0;
    auto* airForm = new QFormLayout(air);
    airForm->addRow(chAir_);
    airForm->addRow(QStringLiteral("Местный блок"), cbAirUnit_);
    airForm->addRow(QStringLiteral("Подвеска"), cbAirSilos_);
    airForm->addRow(QStringLiteral("Датчик"), cbAirSensor_);
    pages_->addTab(air, QStringLiteral("Датчик температуры"));
    // toggled is connected only further down, so AirToggled is called by hand to set the lists'
    // enabled state and, when unchecked, clear them.
    chAir_->setChecked(measured);
    AirToggled(measured);

    // From here on, any change of the suspension count replaces the wider maximum set above.
    // QSpinBox pulls a value above the new maximum down to it.
    connect(edSilos_, &QSpinBox::valueChanged, this, &TfmHardCfg::SilosChanged);
    connect(chAir_, &QCheckBox::toggled, this, &TfmHardCfg::AirToggled);
    // The lists catch up with counts changed on the first page only when their tab is opened.
    connect(pages_, &QTabWidget::currentChanged, this, [this, air](int index) {
        if (pages_->widget(index) == air) FillAirLists();
    });

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    FitTitle(this);
}

// Example: raising the suspensions from 6 to 8 lowers the sensor maximum from 12 to 9, and a value
// of 12 drops to 9.
void TfmHardCfg::SilosChanged(int silos) { edSensors_->setMaximum(SensorLimit(silos)); }

void TfmHardCfg::FillAirLists() {
    // The lists follow the counts as they stand on the first page.
    Fill(cbAirUnit_, edUnits_->value(), cbAirUnit_->currentIndex());
    Fill(cbAirSilos_, edSilos_->value(), cbAirSilos_->currentIndex());
    Fill(cbAirSensor_, edSensors_->value(), cbAirSensor_->currentIndex());
}

// Unchecking drops each list's choice, so checking again starts with nothing chosen rather than
// the old choice.
void TfmHardCfg::AirToggled(bool on) {
    for (QComboBox* list : {cbAirUnit_, cbAirSilos_, cbAirSensor_}) {
        if (!on) list->setCurrentIndex(-1);
        list->setEnabled(on);
    }
}

// The building count is written separately because it is not part of PlantSettings.
void TfmHardCfg::Store(PlantSettings& plant, int& buildings) const {
    buildings = edBins_->value();
    plant.Units = edUnits_->value();
    plant.SilosPerUnit = edSilos_->value();
    plant.SensorsPerSilos = edSensors_->value();
    const bool measured = chAir_->isChecked();
    plant.AirUnit = measured ? cbAirUnit_->currentIndex() : -1;
    plant.AirSilos = measured ? cbAirSilos_->currentIndex() : -1;
    plant.AirSensor = measured ? cbAirSensor_->currentIndex() : -1;
}

}  // namespace silotherm
