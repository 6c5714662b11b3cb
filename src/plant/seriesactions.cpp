/*
 * Carries out each series action by walking sensors and calling the sensor's own series method,
 * then adds up or collects what those calls return. ApplyAveragingPeriod and DeletePoll call
 * RequireNoPoll before they touch any sensor, so those two stop with nothing changed while a poll
 * runs.
 */
#include "plant/seriesactions.h"

#include <cmath>

#include "common/notation.h"
#include "plant/averaging.h"
#include "plant/hardconfig.h"

namespace silotherm {

namespace {

// Visits sensors in the plant's own list order (unit, silo, sensor), not in board order.
template <class Fn>
void ForEachSensor(THardConfig& plant, Fn fn) {
    for (const auto& unit : plant.Units())
        for (const auto& silo : unit->Silos())
            for (const auto& tit : silo->Sensors()) fn(*tit);
}

}  // namespace

void ApplyAveragingPeriod(THardConfig& plant, SeriesSettings& settings, int minutes) {
    // Checked first, so a rejected period leaves the settings as they were.
    CheckAveragingPeriod(minutes);
    plant.RequireNoPoll();
    // Stored before the rebuild, because each sensor is rebuilt from these settings.
    settings.AveragingPeriod = minutes;
    ForEachSensor(plant, [&](TTIT& tit) { tit.RecalcAveraged(settings); });
}

void ClearArchive(const std::vector<TSilos*>& silos) {
    for (TSilos* silo : silos)
        for (const auto& tit : silo->Sensors()) tit->ClearSeries();
}

int64_t DeletePoll(THardConfig& plant, int64_t u, const SeriesSettings& settings) {
    plant.RequireNoPoll();
    // P minutes span P*60 seconds, and the range u - window..u is inclusive at both ends; for
    // example, P = 5 gives 299, so u = 1000 removes 701..1000.
    const int64_t window = settings.AveragingPeriod > 0 ? int64_t{settings.AveragingPeriod} * 60 - 1 : 0;
    // Starts at INT64_MIN rather than underflowing when u lies within the window of the lowest
    // value.
    const int64_t from = u < INT64_MIN + window ? INT64_MIN : u - window;
    int64_t removed = 0;
    ForEachSensor(plant, [&](TTIT& tit) { removed += tit.DeleteUnixRange(from, u, settings); });
    return removed;
}

std::vector<std::string> SpeedCheckLines(const std::vector<TSilos*>& silos, TDateTime t,
                                         const SeriesSettings& settings) {
    std::vector<std::string> lines;
    for (TSilos* silo : silos)
        for (const auto& tit : silo->Sensors()) {
            const double d = tit->ChangeSpeed(t);
            // Compares the magnitude, so a fall trips the check like a rise; a change exactly
            // equal to CheckSpeed is not listed.
            if (std::fabs(d) > settings.CheckSpeed)
                lines.push_back("Силос \"" + silo->DisplayName() + "\" датчик " +
                                std::to_string(tit->No + 1) + " за период времени с " +
                                FormatDateTime("ddddd", t - 4) + " по " + FormatDateTime("ddddd", t) +
                                " температура изменилась на " +
                                FormatFixed(d, 3, 0, ProgramNotation()));
        }
    return lines;
}

void ReclaimRetiredSeries(THardConfig& plant) {
    ForEachSensor(plant, [](TTIT& tit) { tit.ReclaimRetired(); });
}

}  // namespace silotherm
