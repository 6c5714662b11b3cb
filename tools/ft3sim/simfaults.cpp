/*
 * Keeps one slot per fault kind, where Arm replaces the whole slot, Pending only looks at it, and
 * Take spends one count and hands back the value and option.
 */
#include "simfaults.h"

namespace silotherm::ft3sim {

void SimFaults::Arm(FaultKind kind, int count, int value, int addr, bool option) {
    slots_[static_cast<size_t>(kind)] = Slot{count, value, addr, option};
}

bool SimFaults::Pending(FaultKind kind, int addr) const {
    const Slot& s = slots_[static_cast<size_t>(kind)];
    return s.remaining > 0 && (s.addr < 0 || s.addr == addr);
}

bool SimFaults::Take(FaultKind kind, int addr, int* value, bool* option) {
    if (!Pending(kind, addr)) return false;
    Slot& s = slots_[static_cast<size_t>(kind)];
    // A fault armed with kFaultForever never counts down, so it stays until Clear or a new Arm of
    // the same kind.
    if (s.remaining != kFaultForever) --s.remaining;
    if (value) *value = s.value;
    if (option) *option = s.option;
    return true;
}

void SimFaults::Clear() {
    slots_ = {};
    echo_ = false;
    deadUnits_.clear();
}

}  // namespace silotherm::ft3sim
