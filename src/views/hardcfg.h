// The hardware configuration dialog "Конфигурация" (TfmHardCfg): the number
// of buildings, the plant counts (units, suspensions per unit, sensors per
// suspension) and the outside-air sensor. It edits a copy; the main window
// stores it after "Сохранить" and rebuilds the plant and the board, whether
// or not the dialog was confirmed.
#pragma once

#include <QDialog>

#include "settings/appsettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTabWidget;

namespace silotherm {

inline constexpr int kMaxSiloBuildings = 32;
inline constexpr int kMaxUnits = 256;
inline constexpr int kMaxSilosPerUnit = 72;
inline constexpr int kMaxSensorsPerSilos = 12;
// Sensors per suspension x suspensions per unit: what one unit can address.
inline constexpr int kMaxSensorsPerUnit = 72;

class TfmHardCfg : public QDialog {
    Q_OBJECT
public:
    // Opens with the counts of the current plant (PlantSettingsOf) and the
    // building count ("Силкорпусов").
    TfmHardCfg(const PlantSettings& plant, int buildings, QWidget* parent = nullptr);

    // The counts, the air sensor (-1 each when none is measured) and the
    // building count. "Период" is left as it was.
    void Store(PlantSettings& plant, int& buildings) const;

private:
    void SilosChanged(int silos);
    void FillAirLists();
    void AirToggled(bool on);

    QTabWidget* pages_;
    QSpinBox* edBins_;
    QSpinBox* edUnits_;
    QSpinBox* edSilos_;
    QSpinBox* edSensors_;
    QCheckBox* chAir_;
    QComboBox* cbAirUnit_;
    QComboBox* cbAirSilos_;
    QComboBox* cbAirSensor_;
};

}  // namespace silotherm
