// TSendTH: the sensor poll ("Контроллер" = 0). The silos are walked grouped
// by local unit: the commutator (address 0) switches a unit on, the unit
// (address 1) is asked for each sensor of each of its silos as many times as
// configured, every reply goes through the procedure into a reading, each
// sensor stores one point at the poll's start time, the unit is switched
// off; then the alarms, the relay pulse and the end.
//
// Requests (user data, wrapped with MakePackageFT31 and exchanged with the
// configured reply wait of the data request):
//   switch  DB 00 FA 00 00 50 <unit Addr> <1 on / 0 off> <attempt>
//   relay   DB 00 FA 00 00 50 E0 <1 on / 0 off> <attempt>
//   data    DB 01 FA 00 00 14 10 <channel lo> <channel hi> 02
// with channel = suspension No x sensors per suspension + sensor No.
#pragma once

#include <optional>
#include <string>

#include "polling/basesendth.h"
#include "procedure/psexpress.h"

namespace silotherm {

class TTIT;

class TSendTH final : public TBaseSendTH {
public:
    TSendTH(const TPollContext& context, IPollSink& sink);
    ~TSendTH() override;

    // The user data of the requests above (before framing).
    static ByteBuffer SwitchRequest(int unitAddr, bool on, uint8_t attempt);
    static ByteBuffer RelayRequest(bool on, uint8_t attempt);
    static ByteBuffer DataRequest(uint16_t channel);

protected:
    void Execute() override;
    void SwitchRelay(bool on) override;

private:
    // Switches the unit with up to 15 attempts, then waits the matching
    // pause; false after the last failure (red line, kind 1) or when a stop
    // request ended the attempts to switch on.
    bool SwitchUnit(int unitAddr, bool on);
    // Sensor i of silo s: its readings and its point.
    void PollSensor(TSilos& s, int i);
    // One data request and the reading it brings.
    void RequestData(TSilos& s, int i);
    // The exchange of a switch or relay request, or its replay.
    void ExchangeSwitch(ByteBuffer& buffer);

    // The procedure, compiled once per poll.
    std::optional<TProcedure> procedure_;
    int silosIndex_ = 0;
    int sensorIndex_ = 0;
    // Polling thread: a reply of another suspension was told in this poll.
    bool otherChannelTold_ = false;
};

}  // namespace silotherm
