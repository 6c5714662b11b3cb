// The process-wide values the measurement series read: the maximum
// temperature, the set-points, the rate-of-change check, the display colours,
// texts and precision, and the averaging period.
//
// A plain record with the program's defaults. The application settings hold
// one (and load it from the settings file); the series operations take it by
// reference, so tests and tools can use their own. Changed only on the main
// thread while no poll runs; the polling thread reads it without a lock.
#pragma once

#include <cstdint>
#include <string>

namespace silotherm {

struct SeriesSettings {
    int MaxT = 30;  // "Тмах", whole degrees
    // Set-points "CheckT1".."CheckT3", whole degrees; 0 = not used.
    int CheckT1 = 0;
    int CheckT2 = 0;
    int CheckT3 = 0;

    // Display colours, 0x00BBGGRR.
    uint32_t ColorMaxT = 255;
    uint32_t ColorCheckT1 = 0;
    uint32_t ColorCheckT2 = 0;
    uint32_t ColorCheckT3 = 0;
    uint32_t ColorX = 8421504;  // line break
    uint32_t ColorKz = 128;     // short circuit
    uint32_t ColorSpeed = 255;  // rate-of-change alarm

    bool UseCheckSpeed = false;  // "UseCheckSpeed"
    double CheckSpeed = 0.5;     // "CheckSpeed", degrees per day

    std::string KzText = "КЗ";    // "КЗ": shown for a short circuit
    std::string BreakText = "X";  // "Обрыв": shown for a line break

    // "Температура число знаков": 0..3 decimals, 5 = whole and half degrees.
    int TempDigits = 1;

    // Averaging period P in minutes (0 = none). Not read from the settings
    // file: every run starts with 0.
    int AveragingPeriod = 0;
};

}  // namespace silotherm
