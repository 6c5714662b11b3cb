/*
 * Builds a publisher only when the section enables it, and turns a finished poll's board into
 * messages stamped with the current time. A null publisher makes PublishPoll do nothing, so
 * callers never need to check.
 */
#include "mqtt/publishpoll.h"

#include <ctime>

#include "settings/inifile.h"

namespace silotherm {

std::unique_ptr<TMqttPublisher> MakeMqttPublisher(const IniFile& ini, const AppSettings& settings,
                                                  const std::string& programDir, TMqttPublisher::LineSink sink) {
    TMqttSettings m = ReadMqttSettings(ini, settings, programDir);
    if (!m.Enabled) return nullptr;
    return std::make_unique<TMqttPublisher>(std::move(m), std::move(sink));
}

void PublishPoll(TMqttPublisher* publisher, const TSiloBoard& board, const SeriesSettings& series, int alarmLevel) {
    if (!publisher) return;
    publisher->Publish(PollMessages(publisher->Settings().Site, board, series, alarmLevel, std::time(nullptr)));
}

}  // namespace silotherm
