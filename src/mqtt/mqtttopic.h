// Topic names of the MQTT publication:
//   silotherm/<site>/<building>/<silo>   one retained message per silo
//   silotherm/<site>/alarm_level         the plant's alarm level
// Site, building caption and silo name come from people, so each becomes one
// topic level by percent-encoding what a level cannot hold: the wildcards
// '+' and '#', the level separator '/', NUL and the other control characters,
// bytes that are not well-formed UTF-8, and '%' itself (so that the encoding
// can be undone): "Склад 1/2 #3" becomes "Склад 1%2F2 %233". Letters of any
// alphabet stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace silotherm {

inline constexpr char kMqttTopicRoot[] = "silotherm";

std::string EscapeTopicLevel(std::string_view text);

std::string SiloTopic(std::string_view site, std::string_view building, std::string_view silo);
std::string AlarmLevelTopic(std::string_view site);

}  // namespace silotherm
