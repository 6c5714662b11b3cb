/*
 * Builds the simulated plant from XML and turns each sensor's temperature or line state into the
 * raw U1..U4 values a unit sends, or into an archive byte. Parse checks the counts, gives every
 * sensor the default temperature and drift plus a repeatable spread, then applies the per-sensor
 * elements on top. All sensors live in one vector indexed unit-major, then suspension, then sensor
 * number. ReadingAt and ArchiveTemperatureAt both take the time in minutes since the start and go
 * through TemperatureAt for a sensor in order.
 */
#include "simplant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <pugixml.hpp>

#include "common/fileio.h"

namespace silotherm::ft3sim {

namespace {

// Octet 6 of a switch request is the unit's address; 0xE0 is the relay.
constexpr int kMaxUnits = 0xE0;
// Channel numbers are 16-bit.
constexpr long kMaxChannels = 65536;
// Bounds units × silos × sensors, which is the length of the vector the constructor allocates.
constexpr long kMaxSensorsTotal = 4'000'000;

// A small integer hash, so that the per-sensor variation is the same at
// every start.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Takes only a whole decimal value: a missing or empty attribute, trailing text or a value outside
// lo..hi throws; a strtol overflow saturates to LONG_MIN or LONG_MAX and so fails the bound check
// too.
int RequiredInt(const pugi::xml_node& node, const char* name, int lo, int hi) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) throw std::runtime_error(std::string("plant: attribute \"") + name + "\" is missing");
    std::string text = a.value();
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi)
        throw std::runtime_error("plant: attribute \"" + std::string(name) + "\" = \"" + text +
                                 "\" is not a number from " + std::to_string(lo) + " to " +
                                 std::to_string(hi));
    return static_cast<int>(v);
}

// The fallback is used only when the attribute is absent; a present value that is empty, partly
// numeric, infinite or NaN throws.
double OptionalDouble(const pugi::xml_node& node, const char* name, double fallback) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return fallback;
    std::string text = a.value();
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw std::runtime_error("plant: attribute \"" + std::string(name) + "\" = \"" + text +
                                 "\" is not a number");
    return v;
}

}  // namespace

bool ParseSensorState(const std::string& text, SensorState& out) {
    if (text == "ok") out = SensorState::Ok;
    else if (text == "short") out = SensorState::Short;
    else if (text == "break") out = SensorState::Break;
    else if (text == "missing") out = SensorState::Missing;
    else return false;
    return true;
}

// For example, 20 °C gives 20 / 4.4084 + 53 ≈ 57.537 Ω.
double ResistanceOfTemperature(double t) { return t / kSensorMult + kSensorR0; }

// With u1 − u2 = 51·200, the current comes out as exactly 200, so R = (u4 − 2·u3) / 200 = ui /
// 200.
RawReading EncodeReading(double resistance, bool broken, uint32_t jitter) {
    // A current of k units makes one unit of Ui worth 1/k Ω; k = 200 keeps
    // the rounding error at 0.0025 Ω and U4 within 16 bits up to about 150 Ω.
    constexpr int k = 200;
    const uint32_t h = Mix(jitter);
    // u2 falls in 900..1099 and u3 in 400..599, both taken from different bits of one hash.
    const int u2 = 900 + static_cast<int>(h % 200);
    const int u3 = 400 + static_cast<int>((h >> 8) % 200);
    const int u1 = broken ? u2 : u2 + kMeasuringResistor * k;
    // The clamp keeps u4 within int16: 150 Ω gives ui = 30000 and u4 at most 31198, and −100 Ω
    // gives ui = −20000 and u4 at least −19200.
    const double r = std::clamp(resistance, -100.0, 150.0);
    // For example, 57.537 Ω gives ui = lround(11507.4) = 11507; with u3 = 500, u4 = 12507 and the
    // procedure reads 11507 / 200 = 57.535 Ω.
    const long ui = std::lround(r * k);
    const long u4 = ui + 2L * u3;
    return {static_cast<int16_t>(u1), static_cast<int16_t>(u2), static_cast<int16_t>(u3),
            static_cast<int16_t>(u4)};
}

SimPlant::SimPlant(int units, int silos, int sensors, double defaultT)
    : units_(units), silos_(silos), sensors_(sensors) {
    // These are the same limits Parse checks, so a plant built directly is refused in the same
    // way; every sensor then starts at defaultT with zero drift and state Ok.
    if (units < 1 || units > kMaxUnits || silos < 1 || sensors < 1 ||
        static_cast<long>(silos) * sensors > kMaxChannels ||
        static_cast<long>(units) * silos * sensors > kMaxSensorsTotal)
        throw std::runtime_error("plant: counts out of range");
    SimSensor s;
    s.t = defaultT;
    sensorsData_.assign(static_cast<size_t>(units) * silos * sensors, s);
}

SimPlant SimPlant::Parse(const std::string& xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result res = doc.load_string(xml.c_str());
    if (!res) throw std::runtime_error(std::string("plant: ") + res.description());
    pugi::xml_node root = doc.child("plant");
    if (!root) throw std::runtime_error("plant: the root element \"plant\" is missing");

    // silos and sensors are first bounded one by one so that the products below cannot overflow
    // long; the separate checks give each limit its own message.
    const int units = RequiredInt(root, "units", 1, kMaxUnits);
    const int silos = RequiredInt(root, "silos", 1, static_cast<int>(kMaxChannels));
    const int sensors = RequiredInt(root, "sensors", 1, static_cast<int>(kMaxChannels));
    if (static_cast<long>(silos) * sensors > kMaxChannels)
        throw std::runtime_error("plant: silos × sensors exceeds 65536 channels");
    if (static_cast<long>(units) * silos * sensors > kMaxSensorsTotal)
        throw std::runtime_error("plant: too many sensors");
    const double defaultT = OptionalDouble(root, "default", 15.0);
    const double spread = OptionalDouble(root, "spread", 0.0);
    const double defaultDrift = OptionalDouble(root, "drift", 0.0);

    SimPlant plant(units, silos, sensors, defaultT);
    for (int u = 0; u < units; ++u)
        for (int s = 0; s < silos; ++s)
            for (int n = 0; n < sensors; ++n) {
                SimSensor& x = plant.At(u, s, n);
                x.drift = defaultDrift;
                // h % 2001 / 1000 − 1 runs from −1.000 to +1.000 in steps of 0.001; with spread 2
                // and h % 2001 = 1500 the offset is 2 × 0.5 = +1.0 °C. Since it hashes the flat
                // index, the result is the same at every start.
                if (spread != 0.0) {
                    const uint32_t h = Mix(static_cast<uint32_t>(plant.Index(u, s, n)) + 0x9e3779b9U);
                    x.t += spread * ((h % 2001) / 1000.0 - 1.0);
                }
            }

    // Each element is range-checked against the plant's own counts; t and drift fall back to the
    // sensor's current value, spread included. A later element for the same sensor overrides an
    // earlier one, and a missing state leaves Ok.
    for (pugi::xml_node n : root.children("sensor")) {
        const int u = RequiredInt(n, "unit", 0, units - 1);
        const int s = RequiredInt(n, "silo", 0, silos - 1);
        const int no = RequiredInt(n, "no", 0, sensors - 1);
        SimSensor& x = plant.At(u, s, no);
        x.t = OptionalDouble(n, "t", x.t);
        x.drift = OptionalDouble(n, "drift", x.drift);
        if (pugi::xml_attribute st = n.attribute("state")) {
            if (!ParseSensorState(st.value(), x.state))
                throw std::runtime_error(std::string("plant: unknown sensor state \"") + st.value() + "\"");
        }
    }
    return plant;
}

SimPlant SimPlant::Load(const std::string& path) {
    // A device, a pipe or a huge file is refused instead of read without end.
    return Parse(ReadFileLimited(path, kMaxPlantFileBytes));
}

bool SimPlant::Contains(int unit, int silo, int no) const {
    return unit >= 0 && unit < units_ && silo >= 0 && silo < silos_ && no >= 0 && no < sensors_;
}

// With 4 suspensions of 10 sensors, (1, 2, 3) maps to (1·4 + 2)·10 + 3 = 63; vector::at in At
// throws std::out_of_range only when this flat index passes the end, so checking each coordinate
// is left to Contains.
size_t SimPlant::Index(int unit, int silo, int no) const {
    return (static_cast<size_t>(unit) * silos_ + silo) * sensors_ + no;
}

SimSensor& SimPlant::At(int unit, int silo, int no) { return sensorsData_.at(Index(unit, silo, no)); }
const SimSensor& SimPlant::At(int unit, int silo, int no) const {
    return sensorsData_.at(Index(unit, silo, no));
}

double SimPlant::TemperatureAt(int unit, int silo, int no, double minutes) const {
    const SimSensor& s = At(unit, silo, no);
    // A linear change over time: t = 15, drift 0.1 and 30 minutes give 18 °C.
    return s.t + s.drift * minutes;
}

RawReading SimPlant::ReadingAt(int unit, int silo, int no, double minutes) const {
    const SimSensor& s = At(unit, silo, no);
    // The flat index as jitter makes each channel's common-mode values different but the same on
    // every read.
    const auto jitter = static_cast<uint32_t>(Index(unit, silo, no));
    // A Missing sensor falls to the default branch and reads like an Ok one; Short reads 0.5 Ω and
    // Break carries no current.
    switch (s.state) {
        case SensorState::Short: return EncodeReading(kShortResistance, false, jitter);
        case SensorState::Break: return EncodeReading(0.0, true, jitter);
        default: return EncodeReading(ResistanceOfTemperature(TemperatureAt(unit, silo, no, minutes)), false, jitter);
    }
}

int8_t SimPlant::ArchiveTemperatureAt(int unit, int silo, int no, double minutes) const {
    const SimSensor& s = At(unit, silo, no);
    // Short gives −128, Break and Missing give 127, and an Ok sensor is rounded and clamped, so
    // 18.5 °C gives 19 and anything from 126.5 °C up also gives 127.
    if (s.state == SensorState::Short) return -128;
    if (s.state != SensorState::Ok) return 127;
    const long t = std::lround(TemperatureAt(unit, silo, no, minutes));
    return static_cast<int8_t>(std::clamp(t, -128L, 127L));
}

}  // namespace silotherm::ft3sim
