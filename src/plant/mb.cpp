/*
 * Builds a unit's suspensions, each numbered by its index, and finds them by index or number, both
 * bounds-checked to give null or -1.
 */
#include "plant/mb.h"

namespace silotherm {

TMB::TMB(THardConfig* owner, int addr, int silosCount, int sensorsPerSilos)
    : Owner(owner), Addr(addr) {
    // A negative count gives a unit with no suspensions.
    if (silosCount < 0) silosCount = 0;
    silos_.reserve(static_cast<size_t>(silosCount));
    for (int i = 0; i < silosCount; ++i)
        silos_.push_back(std::make_unique<TSilos>(this, i, sensorsPerSilos));
}

TSilos* TMB::SilosAt(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(silos_.size())) return nullptr;
    return silos_[static_cast<size_t>(index)].get();
}

int TMB::FindSilos(int64_t no) const {
    // No equals the index by construction and cannot change.
    return SilosAt(no) ? static_cast<int>(no) : -1;
}

}  // namespace silotherm
