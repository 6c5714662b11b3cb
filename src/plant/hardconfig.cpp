/*
 * Builds the plant's unit tree, answers lookups into it and counts active polls. The constructor
 * creates each TMB with its index and a pointer back to this configuration. UnitAt, FindUnit and
 * AirSensorObj return null or -1 for any index outside the built ranges. Each TPollActivity raises
 * activePolls_ for its lifetime, and RequireNoPoll throws while the count is above zero.
 */
#include "plant/hardconfig.h"

namespace silotherm {

THardConfig::THardConfig(int unitCount, int silosPerUnit, int sensorsPerSilos) {
    if (unitCount < 0) unitCount = 0;
    units_.reserve(static_cast<size_t>(unitCount));
    for (int i = 0; i < unitCount; ++i)
        units_.push_back(std::make_unique<TMB>(this, i, silosPerUnit, sensorsPerSilos));
}

// The constructor gives every unit the same counts, so the first unit stands for all of them.
int THardConfig::SilosPerUnit() const { return units_.empty() ? 0 : units_.front()->SilosCount(); }

int THardConfig::SensorsPerSilos() const {
    const TSilos* first = units_.empty() ? nullptr : units_.front()->SilosAt(0);
    return first ? first->SensorCount() : 0;
}

TMB* THardConfig::UnitAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(units_.size())) return nullptr;
    return units_[static_cast<size_t>(index)].get();
}

int THardConfig::FindUnit(int64_t addr) const {
    // Addr equals the index by construction and cannot change.
    return UnitAt(addr) ? static_cast<int>(addr) : -1;
}

TTIT* THardConfig::AirSensorObj() const {
    TMB* unit = UnitAt(AirUnit);
    TSilos* silos = unit ? unit->SilosAt(AirSilos) : nullptr;
    return silos ? silos->SensorAt(AirSensor) : nullptr;
}

void THardConfig::RequireNoPoll() const {
    if (PollActive()) throw EPollRunning();
}

EPollRunning::EPollRunning() : Exception("Сначала нужно остановить опрос") {}

TPollActivity::TPollActivity(THardConfig& config) : config_(config) {
    // Acquire-release order pairs with the acquire load in PollActive.
    config_.activePolls_.fetch_add(1, std::memory_order_acq_rel);
}

TPollActivity::~TPollActivity() { config_.activePolls_.fetch_sub(1, std::memory_order_acq_rel); }

}  // namespace silotherm
