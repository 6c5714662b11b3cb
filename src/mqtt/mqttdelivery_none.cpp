// The delivery of a build without libmosquitto: every publication fails with
// one line that says why, so that a site that switched MQTT on learns it.
#include "mqtt/mqttdelivery.h"

namespace silotherm {

TMqttDeliveryResult DeliverMqttMessages(const TMqttSettings&, const std::vector<TMqttMessage>&,
                                        const std::function<bool()>&) {
    TMqttDeliveryResult r;
    r.Error = "программа собрана без libmosquitto";
    return r;
}

}  // namespace silotherm
