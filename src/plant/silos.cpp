/*
 * Builds a silo's sensors at construction and derives its names and addresses from the owning
 * unit's Addr and its own No. Each name and address call reads through Owner, so the unit must
 * outlive the silo.
 */
#include "plant/silos.h"

#include "plant/mb.h"

namespace silotherm {

TSilos::TSilos(TMB* owner, int no, int sensorCount) : Owner(owner), No(no) {
    // A negative count gives a silo with no sensors instead of an invalid reserve.
    if (sensorCount < 0) sensorCount = 0;
    sensors_.reserve(static_cast<size_t>(sensorCount));
    for (int i = 0; i < sensorCount; ++i) sensors_.push_back(std::make_unique<TTIT>(this, i));
}

int TSilos::UnitAddr() const { return Owner->Addr; }

TTIT* TSilos::SensorAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(sensors_.size())) return nullptr;
    return sensors_[static_cast<size_t>(index)].get();
}

std::string TSilos::DefaultName() const {
    return std::to_string(UnitAddr() + 1) + "-" + std::to_string(No + 1);
}

std::string TSilos::DisplayName() const {
    return SilosName.empty() ? DefaultName() : SilosName;
}

std::string TSilos::TechAddr(int buildingNo) const {
    return std::to_string(buildingNo) + "-" + DefaultName();
}

int64_t TSilos::IntHardAddr(int buildingNo) const {
    // Example: building 2, unit Addr 3, No 4 gives 2003004. The order holds only while Addr and No
    // stay below 1000.
    return static_cast<int64_t>(buildingNo) * 1000000 + static_cast<int64_t>(UnitAddr()) * 1000 +
           No;
}

}  // namespace silotherm
