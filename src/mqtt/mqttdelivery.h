// One delivery of a poll's messages to the broker: connect, publish every
// message retained at QoS 1, wait for the broker's acknowledgements,
// disconnect. The connection is tried again within the time-out (a broker
// that restarts), so a broker that is down costs the time-out and no more.
//
// Threads: runs on the publisher's thread (mqttpublisher.h), blocking it; it
// touches nothing of the plant.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mqtt/mqttmessages.h"
#include "mqtt/mqttsettings.h"

namespace silotherm {

struct TMqttDeliveryResult {
    bool Delivered = false;
    bool Stopped = false;  // given up because `stopRequested` said so
    std::string Error;     // why not, for a red line (never holds the password)
};

// `stopRequested` is asked every 100 ms at the most.
TMqttDeliveryResult DeliverMqttMessages(const TMqttSettings& settings, const std::vector<TMqttMessage>& messages,
                                        const std::function<bool()>& stopRequested);

}  // namespace silotherm
