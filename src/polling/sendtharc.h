// TSendTHArc: the archive read-out ("Контроллер" = 1). The data-collection
// controller's archive is read block by block with the read-archive command,
// first record numbers 0, n, 2n ... (n = "Силосов в одном запросе ПИПа"),
// until a block shorter than n, a stop request or an error. Each record goes
// to the polled silo with its unit address and suspension number; its six
// temperatures become points of sensors 0..5 at the record's time. The
// alarms are evaluated after every block; the relay is never pulsed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "polling/basesendth.h"
#include "protocol/rcontrol.h"

namespace silotherm {

class TSendTHArc final : public TBaseSendTH {
public:
    TSendTHArc(const TPollContext& context, IPollSink& sink);
    ~TSendTHArc() override;

protected:
    void Execute() override;

private:
    // The records of the block just read into points.
    void ApplyRecords();
    // The first polled silo (in poll order) with that unit address and
    // suspension number; none when no silo of the poll has them.
    TSilos* FindRecordSilos(uint32_t unit, uint32_t silos) const;

    std::vector<TArchRecord> records_;
    std::unordered_map<uint64_t, TSilos*> silosByAddress_;
};

}  // namespace silotherm
