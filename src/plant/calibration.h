// The calibration of a sensor as the correction dialog edits it: the zero
// resistance R0 (a 50 or a 53 ohm sensor, each with its degrees per ohm),
// the additive correction and the exclusion; and the copy of a silo's
// calibration to other silos.
//
// Main thread, while no poll runs (the corrections of TTIT).
#pragma once

#include <optional>
#include <vector>

namespace silotherm {

class TSilos;
class TTIT;

enum class ZeroResistance { Ohm50 = 50, Ohm53 = 53 };

// Degrees per ohm of the two sensor kinds.
inline constexpr double kMult50 = 4.6729;
inline constexpr double kMult53 = 4.4084;
// The usual correction of each kind, brought in when the kind is chosen in
// a dialog of more than kRowsWithoutDefault rows.
inline constexpr double kTk50 = -11.94;
inline constexpr double kTk53 = -11.24;
inline constexpr int kRowsWithoutDefault = 6;

struct SensorCalibration {
    double Tk = 0.0;
    ZeroResistance R0 = ZeroResistance::Ohm53;
    bool Excluded = false;
};

// What the dialog shows for a sensor: its Tk, 50 ohms when Off is 50 and 53
// for any other Off (also 0, a sensor not set up), excluded when not InUse.
SensorCalibration CalibrationOf(const TTIT& sensor);

// Tk, Off (50 or 53), Mult of that kind, InUse = not excluded.
void ApplyCalibration(TTIT& sensor, const SensorCalibration& calibration);

double MultiplierFor(ZeroResistance r0);

// The correction that choosing `r0` brings into a dialog of `rows` rows;
// none when the dialog has kRowsWithoutDefault rows or fewer (the typed
// correction stays).
std::optional<double> CorrectionForChoice(ZeroResistance r0, int rows);

// Mult, Off, Tk and InUse of each sensor of `from` go to the sensor with the
// same index in every silo of `to` (a silo with fewer sensors takes what it
// has room for).
void CopyCalibration(const TSilos& from, const std::vector<TSilos*>& to);

}  // namespace silotherm
