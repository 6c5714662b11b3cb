/*
 * Copies each board silo's display name and numbers into job records with 1-based numbering,
 * keeping the plant's sensor pointers; CountPoints then sums the point counts of those sensors.
 */
#include "archive/archivejob.h"

#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm {

std::vector<TArchiveSilo> ArchiveSilos(const std::vector<TSilos*>& boardSilos) {
    std::vector<TArchiveSilo> silos;
    silos.reserve(boardSilos.size());
    for (const TSilos* silo : boardSilos) {
        TArchiveSilo s;
        s.Name = silo->DisplayName();
        // The archive numbers from 1. For example, unit address 0 and suspension 2 are stored as
        // DevAddr 1 and DevNo 3.
        s.DevAddr = silo->UnitAddr() + 1;
        s.DevNo = silo->No + 1;
        for (const auto& sensor : silo->Sensors()) s.Sensors.push_back(sensor.get());
        silos.push_back(std::move(s));
    }
    return silos;
}

int64_t CountPoints(const std::vector<TArchiveSilo>& silos) {
    int64_t total = 0;
    for (const TArchiveSilo& silo : silos)
        for (const TTIT* sensor : silo.Sensors) total += sensor->PointCount();
    return total;
}

}  // namespace silotherm
