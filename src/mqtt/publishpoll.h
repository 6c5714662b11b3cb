// What a program that polls calls to publish over MQTT: the window after its
// finished poll, `silotherm-cli poll`, the service after each of its polls.
//
//   auto mqtt = MakeMqttPublisher(ini, settings, dir);   // null while off
//   ... a poll ends, its thread joined ...
//   PublishPoll(mqtt.get(), board, settings.Series, summary.IndicatorState);
//
// Threads: both on the thread that owns the plant and the board; PublishPoll
// only reads the sensors' current values there and returns at once.
#pragma once

#include <memory>
#include <string>

#include "mqtt/mqttpublisher.h"

namespace silotherm {

class IniFile;
class TSiloBoard;
struct AppSettings;
struct SeriesSettings;

// The publisher of the section "MQTT", or none when "Включено" is off.
std::unique_ptr<TMqttPublisher> MakeMqttPublisher(const IniFile& ini, const AppSettings& settings,
                                                  const std::string& programDir,
                                                  TMqttPublisher::LineSink sink = {});

// The board's silos and the alarm level (0..2, 3 when nothing was evaluated)
// queued for the broker. Nothing without a publisher.
void PublishPoll(TMqttPublisher* publisher, const TSiloBoard& board, const SeriesSettings& series, int alarmLevel);

}  // namespace silotherm
