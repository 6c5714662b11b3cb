/*
 * Loads and saves the health-check and forecast thresholds. Each read falls back to the value
 * already in the struct, so calling it on defaults keeps them for any key that is not accepted.
 */
#include "settings/healthsettings.h"

#include "settings/inifile.h"

namespace silotherm {

namespace {

// Theil-Sen over n days looks at n(n-1)/2 pairs: two months keep it at a
// couple of thousand per silo.
constexpr int kMinForecastDays = 3;
// At 60 days the forecast compares 60*59/2 = 1770 pairs per silo.
constexpr int kMaxForecastDays = 60;
constexpr int kMaxHealthPolls = 10000;

int ReadBounded(const IniFile& ini, const char* section, const char* key, int def, int min, int max) {
    return static_cast<int>(ini.ReadRange(section, key, def, min, max));
}

}  // namespace

void ReadHealthSettings(const IniFile& ini, HealthSettings& h, ForecastSettings& f) {
    const char* s = kHealthSection;
    // Polls and StuckPolls accept 2..10000; the other counts accept 1..10000.
    h.Polls = ReadBounded(ini, s, "Опросов для анализа", h.Polls, 2, kMaxHealthPolls);
    h.NoAnswer = ReadBounded(ini, s, "Неответов", h.NoAnswer, 1, kMaxHealthPolls);
    h.OutOfRange = ReadBounded(ini, s, "Вне диапазона", h.OutOfRange, 1, kMaxHealthPolls);
    h.StuckPolls = ReadBounded(ini, s, "Залипание опросов", h.StuckPolls, 2, kMaxHealthPolls);
    const double jump = ini.ReadFloat(s, "Скачок", h.Jump);
    // Only a strictly positive jump is taken; 0 or a negative value keeps the previous one.
    if (jump > 0) h.Jump = jump;
    h.Flaps = ReadBounded(ini, s, "Переключений", h.Flaps, 1, kMaxHealthPolls);

    f.Days = ReadBounded(ini, kForecastSection, "Дней для прогноза", f.Days, kMinForecastDays, kMaxForecastDays);
    const double horizon = ini.ReadFloat(kForecastSection, "Горизонт прогноза", f.Horizon);
    // Unlike the jump, a horizon of 0 is accepted; only a negative value keeps the previous one.
    if (horizon >= 0) f.Horizon = horizon;
}

void WriteHealthSettings(IniFile& ini, const HealthSettings& h, const ForecastSettings& f) {
    const char* s = kHealthSection;
    ini.WriteInteger(s, "Опросов для анализа", h.Polls);
    ini.WriteInteger(s, "Неответов", h.NoAnswer);
    ini.WriteInteger(s, "Вне диапазона", h.OutOfRange);
    ini.WriteInteger(s, "Залипание опросов", h.StuckPolls);
    ini.WriteFloat(s, "Скачок", h.Jump);
    ini.WriteInteger(s, "Переключений", h.Flaps);
    ini.WriteInteger(kForecastSection, "Дней для прогноза", f.Days);
    ini.WriteFloat(kForecastSection, "Горизонт прогноза", f.Horizon);
}

}  // namespace silotherm
