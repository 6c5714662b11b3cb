// Sensor health: which sensors of a silo look like they lie, judged from
// their newest stored polls.
//
// Reasons, over the newest HealthSettings::Polls polls of the silo:
//   no answer     -999 at least "Неответов" times;
//   out of range  a value outside -36..70 (short or break) at least
//                 "Вне диапазона" times;
//   stuck         the same value to the hundredth for at least "Залипание
//                 опросов" polls in a row while a neighbour (the sensor above
//                 or below on the suspension) moved by 0.1 °C or more over
//                 those polls: a quiet silo where nothing moves is not a fault;
//   jump          a change of more than "Скачок" °C between two polls that no
//                 neighbour followed (a neighbour follows when it changed the
//                 same way by at least half as much); grain does not heat or
//                 cool a few degrees in one spot between two polls;
//   flapping      at least "Переключений" changes between a normal value and
//                 a short or break.
//
// The analysis is split in two: TakeHealthWindow copies the silo's newest
// polls into a small table (sensors x polls), and AnalyseHealthWindow judges
// the table, so that tests feed it series directly.
//
// Cost: per silo, sensors x Polls values found by binary search in the
// sensors' series: a board of hundreds of silos is a few milliseconds,
// whatever the length of the history.
//
// Threads: any thread that may read the series (the window calls it on the
// main thread after a poll; the series may be written meanwhile, which only
// means the newest poll may be partly seen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "settings/healthsettings.h"

namespace silotherm {

class TSilos;

namespace health {
inline constexpr unsigned kNoAnswer = 1u << 0;
inline constexpr unsigned kOutOfRange = 1u << 1;
inline constexpr unsigned kStuck = 1u << 2;
inline constexpr unsigned kJump = 1u << 3;
inline constexpr unsigned kFlapping = 1u << 4;
}  // namespace health

// A sensor's newest polls, oldest first; NaN where the sensor has no point of
// that poll (it was not polled then).
struct THealthWindow {
    std::vector<TDateTime> Times;             // the silo's poll times, oldest first
    std::vector<int> SensorNo;                // per row: the sensor's No
    std::vector<std::vector<double>> Values;  // [row][poll]
};

// What the analysis found for one sensor (also when nothing is wrong).
struct TSensorHealth {
    int Row = -1;              // row of the window
    int SensorNo = -1;         // the sensor's No, 0-based
    unsigned Reasons = 0;      // health:: flags; 0 = healthy
    int Polls = 0;             // polls of the window the sensor took part in
    int NoAnswer = 0;
    int OutOfRange = 0;
    int StuckRun = 0;          // longest run of one value (to the hundredth)
    double StuckValue = 0;
    int Jumps = 0;             // jumps no neighbour followed
    double WorstJump = 0;      // signed, the largest in size
    int Flaps = 0;

    bool Suspicious() const { return Reasons != 0; }
};

// The newest polls of the silo's sensors in use and set up (a sensor with
// Off = 0 is not polled). Empty when none has points.
THealthWindow TakeHealthWindow(const TSilos& silo, int polls);

// One entry per row of the window.
std::vector<TSensorHealth> AnalyseHealthWindow(const THealthWindow& window, const HealthSettings& settings);

// The reasons in words for the operator, one text per reason, e.g.
// "нет ответа в 5 из 24 опросов", "залипание: 21,35 °C 8 опросов подряд".
std::vector<std::string> HealthReasonTexts(const TSensorHealth& h);
// The texts joined with "; ".
std::string HealthReasonText(const TSensorHealth& h);

// A suspicious sensor of a board.
struct TSuspiciousSensor {
    TSilos* Silo = nullptr;  // not owned
    TSensorHealth Health;
};

// Every suspicious sensor of the silos, in their order, sensors in order.
std::vector<TSuspiciousSensor> FindSuspiciousSensors(const std::vector<TSilos*>& silos,
                                                     const HealthSettings& settings);

}  // namespace silotherm
