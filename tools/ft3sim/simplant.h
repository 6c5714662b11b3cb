// The simulated elevator: units × suspensions × sensors, each sensor with a
// temperature that is fixed or drifts with time, or a fault of its line.
// Read from a small XML file (see README.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace silotherm::ft3sim {

enum class SensorState { Ok, Short, Break, Missing };

// Text of a state as the plant file writes it; false for an unknown word.
bool ParseSensorState(const std::string& text, SensorState& out);

struct SimSensor {
    double t = 0.0;      // °C at the simulator's start
    double drift = 0.0;  // °C per minute
    SensorState state = SensorState::Ok;
};

// The four raw values of one reading, as the local unit sends them.
using RawReading = std::array<int16_t, 4>;

// The copper sensor the plant is wired with: R = T / kSensorMult + kSensorR0.
inline constexpr double kSensorR0 = 53.0;
inline constexpr double kSensorMult = 4.4084;
// The measuring resistor the default calculation procedure divides by.
inline constexpr int kMeasuringResistor = 51;
// A short circuit leaves next to nothing of the sensor's resistance.
inline constexpr double kShortResistance = 0.5;

double ResistanceOfTemperature(double t);
// U1..U4 that the default procedure, I = (U1 − U2) / 51, R = (U4 − 2·U3) / I,
// turns into `resistance` within 0.0025 Ω; `jitter` (any value) varies the
// common-mode parts so that readings of different channels differ. A broken
// line (`broken`) carries no current: U1 = U2.
RawReading EncodeReading(double resistance, bool broken, uint32_t jitter);

class SimPlant {
public:
    SimPlant(int units, int silos, int sensors, double defaultT);

    // Throw std::runtime_error with the reason; Load refuses what is not a
    // regular file or is larger than kMaxPlantFileBytes.
    static SimPlant Parse(const std::string& xml);
    static SimPlant Load(const std::string& path);

    int Units() const { return units_; }
    int Silos() const { return silos_; }        // suspensions per unit
    int Sensors() const { return sensors_; }    // sensors per suspension
    bool Contains(int unit, int silo, int no) const;

    SimSensor& At(int unit, int silo, int no);
    const SimSensor& At(int unit, int silo, int no) const;

    // Temperature of a sensor `minutes` after the start (negative: before).
    double TemperatureAt(int unit, int silo, int no, double minutes) const;
    // What the local unit measures on that sensor's line now.
    RawReading ReadingAt(int unit, int silo, int no, double minutes) const;
    // Whole degrees as a data-collection controller stores them: a short
    // circuit -128, a break or a sensor that gave nothing 127.
    int8_t ArchiveTemperatureAt(int unit, int silo, int no, double minutes) const;

private:
    size_t Index(int unit, int silo, int no) const;

    int units_, silos_, sensors_;
    std::vector<SimSensor> sensorsData_;
};

}  // namespace silotherm::ft3sim
