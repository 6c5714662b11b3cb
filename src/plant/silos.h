// A thermal suspension of a local unit, shown to the operator as one silo.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/tit.h"

namespace silotherm {

class TMB;

class TSilos {
public:
    // Creates sensors 0..sensorCount-1 with their defaults.
    TSilos(TMB* owner, int no, int sensorCount);
    TSilos(const TSilos&) = delete;
    TSilos& operator=(const TSilos&) = delete;

    TMB* const Owner;  // not owned
    const int No;      // 0-based; equals the index in the unit

    std::string SilosName;   // empty = the default name
    int SilosLabel = 255;
    std::string TypeCorn;    // "Наименование культуры"
    std::string ClassCorn;   // "Класс культуры"
    std::string OperName;    // "Оператор"
    TDateTime LoadData = 0.0;
    double Moisture = 0.0;   // per cent
    double Mass = 0.0;       // tonnes
    bool Selected = false;   // chosen on the silo board; not stored

    int UnitAddr() const;

    const std::vector<std::unique_ptr<TTIT>>& Sensors() const { return sensors_; }
    int SensorCount() const { return static_cast<int>(sensors_.size()); }
    // None for any index outside 0..count-1.
    TTIT* SensorAt(int64_t index) const;

    // "unit-suspension", both 1-based.
    std::string DefaultName() const;
    // The operator's name, or the default name when none is set.
    std::string DisplayName() const;
    // A silo named exactly "0" is a placeholder the poll skips.
    bool IsPolled() const { return SilosName != "0"; }

    // "building-unit-suspension", unit and suspension 1-based
    // ("Технологический адрес").
    std::string TechAddr(int buildingNo) const;
    // Sort key of the technical address: building * 1000000 + unit Addr * 1000
    // + No, all 0-based.
    int64_t IntHardAddr(int buildingNo) const;

private:
    std::vector<std::unique_ptr<TTIT>> sensors_;
};

}  // namespace silotherm
