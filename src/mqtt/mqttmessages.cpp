/*
 * Builds the text of the MQTT messages for one poll: a JSON document per silo and the plant's
 * alarm level. PollMessages walks the board, skips silos it has already seen and calls SiloPayload
 * for each new one. SiloPayload relies on JsonString and JsonTemperature, and all messages of the
 * poll share one IsoLocalTime stamp.
 */
#include "mqtt/mqttmessages.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "mqtt/mqtttopic.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "polling/alarms.h"

namespace silotherm {

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Quotes, backslashes and control characters are escaped. Bytes from 0x80 up pass through,
        // so UTF-8 names stay as they are in the JSON.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonTemperature(double value) {
    if (value == kNoValue || !std::isfinite(value)) return "null";
    char buf[32];
    // to_chars without a format writes the shortest form that reads back exactly, so 15.25 stays
    // "15.25" and 14.5 stays "14.5".
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string IsoLocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string s(buf, n);
    // strftime gives +0300; ISO 8601's extended form is +03:00.
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
}

namespace {

std::string SiloPayload(const std::string& building, const TSilos& silo, const SeriesSettings& series,
                        const std::string& time) {
    // UnitAddr and No are 0-based and written 1-based: unit address 0 and suspension 0 give unit 1
    // and suspension 1.
    std::string p = "{\"building\":" + JsonString(building) + ",\"silo\":" + JsonString(silo.DisplayName()) +
                    ",\"unit\":" + std::to_string(silo.UnitAddr() + 1) +
                    ",\"suspension\":" + std::to_string(silo.No + 1) + ",\"time\":\"" + time + "\",\"values\":[";
    for (int i = 0; i < silo.SensorCount(); ++i) {
        if (i) p += ',';
        p += JsonTemperature(silo.SensorAt(i)->CurrentValue());
    }
    p += "],\"alarms\":[";
    bool firstKind = true;
    // Each kind from 2 up to kNotificationKindCount gets an entry only when some sensor in use
    // meets it. Sensors 2 and 5 meeting kind 3 give {"kind":3,"sensors":[2,5]}.
    for (int kind = 2; kind <= kNotificationKindCount; ++kind) {
        std::string sensors;
        for (int i = 0; i < silo.SensorCount(); ++i) {
            const TTIT& t = *silo.SensorAt(i);
            if (!t.InUse || !AlarmKindHolds(kind, t, series)) continue;
            if (!sensors.empty()) sensors += ',';
            sensors += std::to_string(i + 1);
        }
        if (sensors.empty()) continue;
        if (!firstKind) p += ',';
        firstKind = false;
        p += "{\"kind\":" + std::to_string(kind) + ",\"sensors\":[" + sensors + "]}";
    }
    p += "]}";
    return p;
}

}  // namespace

std::vector<TMqttMessage> PollMessages(std::string_view site, const TSiloBoard& board,
                                       const SeriesSettings& series, int alarmLevel, std::time_t now) {
    const std::string time = IsoLocalTime(now);
    std::vector<TMqttMessage> messages;
    std::unordered_set<const TSilos*> seen;
    for (const auto& bin : board.Bins()) {
        bin->ForEachSilo([&](int, int, TSilos& silo) {
            // Silos are compared by address, so a silo placed in two bins is published once, under
            // the first bin met.
            if (!seen.insert(&silo).second) return;
            messages.push_back({SiloTopic(site, bin->Caption, silo.DisplayName()),
                                SiloPayload(bin->Caption, silo, series, time)});
        });
    }
    // The alarm level comes last, after every silo message.
    messages.push_back({AlarmLevelTopic(site), std::to_string(alarmLevel)});
    return messages;
}

}  // namespace silotherm
