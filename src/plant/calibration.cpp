/*
 * Converts between a sensor's Tk, Off, Mult and InUse fields and the dialog's calibration, and
 * copies those fields from one silo to others. Off holds the zero resistance in ohms. The enum's
 * values are 50 and 53, so ApplyCalibration stores R0 by a plain cast, and CalibrationOf reads 50
 * back as Ohm50 and anything else as Ohm53.
 */
#include "plant/calibration.h"

#include "plant/silos.h"
#include "plant/tit.h"

namespace silotherm {

SensorCalibration CalibrationOf(const TTIT& sensor) {
    SensorCalibration c;
    c.Tk = sensor.Tk;
    c.R0 = sensor.Off == 50 ? ZeroResistance::Ohm50 : ZeroResistance::Ohm53;
    c.Excluded = !sensor.InUse;
    return c;
}

double MultiplierFor(ZeroResistance r0) { return r0 == ZeroResistance::Ohm50 ? kMult50 : kMult53; }

void ApplyCalibration(TTIT& sensor, const SensorCalibration& c) {
    sensor.Tk = c.Tk;
    sensor.Off = static_cast<int>(c.R0);
    sensor.Mult = MultiplierFor(c.R0);
    sensor.InUse = !c.Excluded;
}

std::optional<double> CorrectionForChoice(ZeroResistance r0, int rows) {
    if (rows <= kRowsWithoutDefault) return std::nullopt;
    return r0 == ZeroResistance::Ohm50 ? kTk50 : kTk53;
}

void CopyCalibration(const TSilos& from, const std::vector<TSilos*>& to) {
    for (TSilos* silo : to) {
        // The source silo, when it appears in `to`, is skipped.
        if (silo == &from) continue;
        for (int i = 0; i < from.SensorCount(); ++i) {
            TTIT* target = silo->SensorAt(i);
            // The first index the target silo lacks ends the copy for that silo; later indices are
            // not tried.
            if (!target) break;
            const TTIT& source = *from.SensorAt(i);
            target->Mult = source.Mult;
            target->Off = source.Off;
            target->Tk = source.Tk;
            target->InUse = source.InUse;
        }
    }
}

}  // namespace silotherm
