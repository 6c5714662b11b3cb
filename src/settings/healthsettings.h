// Thresholds of the sensor health check and of the warming forecast, with
// their keys in the settings file (sections "Состояние датчиков" and
// "Прогноз").
//
// Threads: read on the main thread (the health view and the forecast are
// computed there after a poll); changed only by editing the settings file.
#pragma once

namespace silotherm {

class IniFile;

inline constexpr char kHealthSection[] = "Состояние датчиков";
inline constexpr char kForecastSection[] = "Прогноз";

struct HealthSettings {
    int Polls = 24;          // "Опросов для анализа": the newest polls looked at
    int NoAnswer = 3;        // "Неответов": this many -999 values make a sensor suspicious
    int OutOfRange = 3;      // "Вне диапазона": this many values outside -36..70
    int StuckPolls = 6;      // "Залипание опросов": the same value to the hundredth this many polls in a row
    double Jump = 5.0;       // "Скачок": a change of more than this, °C, between two polls
    int Flaps = 3;           // "Переключений": changes between a normal value and a short or break
};

struct ForecastSettings {
    int Days = 14;           // "Дней для прогноза": daily maxima looked at (3..60)
    double Horizon = 7.0;    // "Горизонт прогноза": a forecast nearer than this many days is a warning
};

// A key missing, unreadable or out of its bounds keeps the default (the
// window of days is bounded so that the forecast's pairwise slopes stay
// cheap; a jump or horizon must be positive).
void ReadHealthSettings(const IniFile& ini, HealthSettings& health, ForecastSettings& forecast);
void WriteHealthSettings(IniFile& ini, const HealthSettings& health, const ForecastSettings& forecast);

}  // namespace silotherm
