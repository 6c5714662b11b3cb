// A local unit (МБ): the suspensions wired to one switch of the commutator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plant/silos.h"

namespace silotherm {

class THardConfig;

class TMB {
public:
    // Creates suspensions 0..silosCount-1, each with sensorsPerSilos sensors.
    TMB(THardConfig* owner, int addr, int silosCount, int sensorsPerSilos);
    TMB(const TMB&) = delete;
    TMB& operator=(const TMB&) = delete;

    THardConfig* const Owner;  // not owned
    const int Addr;            // 0-based; equals the index in the configuration

    const std::vector<std::unique_ptr<TSilos>>& Silos() const { return silos_; }
    int SilosCount() const { return static_cast<int>(silos_.size()); }
    // None for any index outside 0..count-1.
    TSilos* SilosAt(int64_t index) const;
    // Index of the suspension with that No, or -1.
    int FindSilos(int64_t no) const;

private:
    std::vector<std::unique_ptr<TSilos>> silos_;
};

}  // namespace silotherm
