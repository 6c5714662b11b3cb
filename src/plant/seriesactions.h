// The main window's actions on the measurement series, without the window:
// the averaging period, clearing the archive, deleting one poll and the
// manual rate-of-change check. All run on the main thread while no poll runs
// (the window keeps their menus disabled during a poll; the operations that
// remove points also refuse with EPollRunning).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "plant/seriessettings.h"

namespace silotherm {

class THardConfig;
class TSilos;

// "Период усреднения": a period outside 0..1439 minutes throws EConvertError
// and changes nothing; otherwise settings.AveragingPeriod becomes `minutes` and
// the averaged series of every sensor of the plant is rebuilt (all of them,
// so that no averaged series is left built with another period).
void ApplyAveragingPeriod(THardConfig& plant, SeriesSettings& settings, int minutes);

// "Очистить архив": every sensor of the given silos (the board's) loses its
// points, averaged points and readings.
void ClearArchive(const std::vector<TSilos*>& silos);

// "Удалить из архива" for the poll with unix time u: removes from every
// sensor of the plant every point with u - P*60 + 1 <= UnixTime <= u (exactly
// u when P is 0). Returns the number of points removed (the data is modified
// when it is not 0).
int64_t DeletePoll(THardConfig& plant, int64_t u, const SeriesSettings& settings);

// "Проверить скорость изменения температуры" for the time t: one line per
// sensor of the given silos whose change over the five days up to t exceeds
// "CheckSpeed": "Силос \"<name>\" датчик <n> за период времени с <date> по
// <date> температура изменилась на <d>" (sensor 1-based). Writes the "speed"
// log as ChangeSpeed does.
std::vector<std::string> SpeedCheckLines(const std::vector<TSilos*>& silos, TDateTime t,
                                         const SeriesSettings& settings);

// After a poll has ended (main thread): frees series storage that readers
// held while the poll replaced it.
void ReclaimRetiredSeries(THardConfig& plant);

}  // namespace silotherm
