// The messages one poll publishes: a retained JSON document per silo of the
// board and the plant's alarm level.
//
//   silotherm/<site>/<building>/<silo>
//   {"building":"СК 1","silo":"101","unit":1,"suspension":1,
//    "time":"2026-12-13T11:20:00+03:00","values":[14.5,null,15.25],
//    "alarms":[{"kind":2,"sensors":[2]}]}
//
// "values" holds every sensor of the silo in sensor order, null for no value
// (-999, or a sensor not in use); "alarms" every kind 2..9 that holds for a
// sensor in use (alarms.h), with the 1-based sensors that meet it, watched or
// not; unit and suspension are 1-based; "time" is when the messages were
// made, right after the poll. The alarm level's message is the bare number
// the CLI's last line gives: 0..2, or 3 when nothing was evaluated.
//
// Threads: made on the thread that owns the plant and the board (the main
// thread, once the poll is joined); the result is plain text for any thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace silotherm {

class TSiloBoard;
struct SeriesSettings;

struct TMqttMessage {
    std::string Topic;
    std::string Payload;
};

// Every silo on the board in board order (a silo placed twice once, under its
// first building), then the alarm level.
std::vector<TMqttMessage> PollMessages(std::string_view site, const TSiloBoard& board,
                                       const SeriesSettings& series, int alarmLevel, std::time_t now);

// JSON helpers, exposed for the tests.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same double; "null" for -999 and
// for what JSON cannot hold (NaN, infinities).
std::string JsonTemperature(double value);
// ISO 8601 in local time with the zone's offset: "2026-12-13T11:20:00+03:00".
std::string IsoLocalTime(std::time_t t);

}  // namespace silotherm
