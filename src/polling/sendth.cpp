/*
 * Runs the sensor poll. The commutator switches each silo's unit on, each enabled sensor is asked
 * for readings on a channel derived from its suspension, and the unit goes off after its last
 * silo. Execute walks the silos with silosIndex_ and sensorIndex_, one sensor per pass. PollSensor
 * repeats RequestData, which stores each reply in the sensor the reply names. A lost line ends the
 * walk at once, other failures are retried, reported and raised as alarms, and the closing steps
 * always run.
 */
#include "polling/sendth.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <span>

#include "common/hexdump.h"
#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "protocol/ft3codes.h"
#include "protocol/ft3data14.h"
#include "settings/appsettings.h"

namespace silotherm {

namespace {

// Tries per command, shared by SwitchUnit and SwitchRelay.
constexpr int kSwitchAttempts = 15;
constexpr uint8_t kRequestControl = 0xDB;  // with the new-layout bit already set
constexpr uint8_t kDataFormatCode = 0x10;
constexpr uint8_t kDataRequestTail = 0x02;
// The most octets of one reply handed to a sensor as a reading.
constexpr size_t kReadingOctets = 8;

TPollFailure FailureOf(const std::exception& e) {
    return dynamic_cast<const ELineGone*>(&e) ? TPollFailure::LineLost : TPollFailure::PollError;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Both lines of a failed exchange go to the "Error" log; a log that cannot be
// written is reported, and the exchange's own failure still stands.
void LogExchangeFailure(const ByteBuffer& request, const ByteBuffer& buffer) {
    try {
        WriteLog("Error", "<-: " + HexDump(request));
        WriteLog("Error", "->: " + HexDump(buffer));
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
    }
}

}  // namespace

TSendTH::TSendTH(const TPollContext& context, IPollSink& sink) : TBaseSendTH(context, sink) {}

TSendTH::~TSendTH() { StopAndJoin(); }

// The attempt octet is the last, at index 8; SwitchUnit and SwitchRelay overwrite it on every try.
ByteBuffer TSendTH::SwitchRequest(int unitAddr, bool on, uint8_t attempt) {
    return {kRequestControl, kCommutatorAddress, kSystemAddress, 0, 0, ft3cmd::kSwitchUnit,
            static_cast<uint8_t>(unitAddr), static_cast<uint8_t>(on ? 1 : 0), attempt};
}

ByteBuffer TSendTH::RelayRequest(bool on, uint8_t attempt) {
    return {kRequestControl, kCommutatorAddress, kSystemAddress, 0, 0, ft3cmd::kSwitchUnit,
            kRelayTarget, static_cast<uint8_t>(on ? 1 : 0), attempt};
}

// The channel goes low octet first: channel 0x0105 gives 0x05, then 0x01.
ByteBuffer TSendTH::DataRequest(uint16_t channel) {
    return {kRequestControl, kLocalUnitAddress, kSystemAddress, 0, 0, ft3cmd::kDataRequest, kDataFormatCode,
            static_cast<uint8_t>(channel & 0xFF), static_cast<uint8_t>(channel >> 8), kDataRequestTail};
}

void TSendTH::Execute() {
    BeginPoll();
    silosIndex_ = 0;
    sensorIndex_ = 0;
    bool unitOn = false;
    int currentUnit = -1;
    SetPollTime(StartTime());
    const std::vector<TSilos*>& silos = Silos();
    const int silosCount = static_cast<int>(silos.size());
    // Computed in 64 bits and clamped to INT_MAX; a negative poll count counts as 0. Example: 8
    // sensors per silo, 10 silos and 3 polls give 240.
    const int64_t maximum = int64_t{Plant().SensorsPerSilos()} * silosCount *
                            std::max(Settings().Timing.PollsPerMeasurement, 0);
    SetProgress(0, static_cast<int>(std::min<int64_t>(maximum, INT_MAX)));

    const bool anythingToAsk = std::any_of(silos.begin(), silos.end(), [](const TSilos* s) {
        if (!s->IsPolled()) return false;
        for (const auto& sensor : s->Sensors())
            if (sensor->Off != 0) return true;
        return false;
    });
    // The walk still runs: units are switched and silos passed, only no sensor is asked.
    if (!anythingToAsk) ReportNothingToPoll();

    // When the port does not open, the whole silo walk is skipped and only the closing steps run.
    bool ready = OpenLine();
    if (ready) {
        // A procedure that does not compile would turn every reading of the
        // poll into an error and every point into -999, one the settings file
        // lost lines of into plausible but wrong temperatures: nothing is asked.
        try {
            // A recorded damage message refuses the poll the same way as a procedure whose
            // construction throws.
            if (!Settings().ProcedureDamage.empty()) throw Exception(Settings().ProcedureDamage);
            procedure_.emplace(Settings().Procedure.empty() ? DefaultProcedure() : Settings().Procedure);
        } catch (const std::exception& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
            RaiseCommutatorAlarm(TPollFailure::ProcedureRefused, -1, e.what());
            ready = false;
        }
    }
    if (ready) {
        try {
            // Each pass handles one sensor. sensorIndex_ wraps to 0 after a silo's last sensor,
            // and only then does silosIndex_ advance, so a stop between passes leaves a silo
            // partly polled.
            while (!StopRequested() && silosIndex_ < silosCount) {
                TSilos& s = *silos[static_cast<size_t>(silosIndex_)];
                const int unit = s.UnitAddr();
                // BeginPoll sorted the silos by unit address, so each unit is switched on once for
                // its run of silos.
                if (unit != currentUnit) {
                    currentUnit = unit;
                    SetStatus("Включение местного блока №" + std::to_string(unit + 1));
                    unitOn = SwitchUnit(unit, true);
                }
                if (!StopRequested() && !unitOn && unit == currentUnit) {
                    // The unit did not come on: its silos are skipped.
                    for (const auto& sensor : s.Sensors()) sensor->Stale.store(true);
                    ++silosIndex_;
                    // The bar moves SensorsPerSilos steps for the skipped silo.
                    for (int k = 0; k < Plant().SensorsPerSilos(); ++k) StepProgress();
                    continue;
                }
                if (!StopRequested() && unitOn) {
                    if (s.SensorCount() > 0)
                        PollSensor(s, sensorIndex_);
                    else
                        sensorIndex_ = 0;
                } else {
                    sensorIndex_ = 0;
                }
                if (!StopRequested() && unitOn && sensorIndex_ == 0) {
                    // The unit goes off after its last silo: the end of the list, or a next silo
                    // on another unit.
                    const bool lastOfUnit = silosIndex_ + 1 >= silosCount ||
                                            silos[static_cast<size_t>(silosIndex_) + 1]->UnitAddr() != unit;
                    if (lastOfUnit) {
                        SetStatus("Отключение местного блока №" + std::to_string(unit + 1));
                        SwitchUnit(unit, false);
                        unitOn = false;
                    }
                }
                if (sensorIndex_ == 0) ++silosIndex_;
            }
        } catch (const std::exception& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
            RaiseCommutatorAlarm(FailureOf(e), -1, Trimmed(e.what()));
            // A lost line has closed the port, so no switch-off is tried; any other failure leaves
            // unitOn set for the attempt below.
            if (Line().Gone()) unitOn = false;
        }
        // Also after a stop: the unit is never left connected to the line.
        if (unitOn) {
            try {
                SwitchUnit(currentUnit, false);
            } catch (const std::exception& e) {
                PostMsgLine(e.what(), msgcolour::kRed);
                RaiseCommutatorAlarm(FailureOf(e), -1, Trimmed(e.what()));
            }
        }
    }

    // Reached on every path, after a stop or a failure too.
    TaskbarProgressOff();
    EvaluateAlarms();
    PulseRelay();
    PostMsgLine("Опрос завершен", msgcolour::kBlue);
}

void TSendTH::ExchangeSwitch(ByteBuffer& buffer) {
    // In the replay mode a switch command gets the fixed reply of SwitchUnitNoComReply instead of
    // an exchange.
    if (Line().NoCom())
        buffer = SwitchUnitNoComReply();
    else
        Line().Exchange(buffer, Settings().Timing.TimeoutGetData);
}

bool TSendTH::SwitchUnit(int unitAddr, bool on) {
    const ByteBuffer request = SwitchRequest(unitAddr, on, 0);
    std::string error;
    // Example: a unit that never answers gets 15 commands with attempt octets 0 to 14. Then one
    // red line shows the last error and a kind 1 alarm is raised for that unit.
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        // A stop ends the attempts to switch on; switching off always runs
        // to the end, so that no unit is left on the line.
        if (on && StopRequested()) return false;
        ByteBuffer buffer = request;
        buffer[8] = static_cast<uint8_t>(attempt);
        // Framed again on every try, because the attempt octet has changed.
        MakePackageFT31(buffer, 0);
        PostMsgLine(HexDump(buffer), msgcolour::kBlue);
        try {
            ExchangeSwitch(buffer);
        } catch (const ELineGone&) {
            // A lost line is not retried; it ends the walk through Execute's handler.
            throw;
        } catch (const std::exception& e) {
            error = e.what();
            continue;
        }
        PostMsgLine(HexDump(buffer), msgcolour::kGreen);
        const PollTiming& t = Settings().Timing;
        // A successful switch waits PauseModuleOn or PauseModuleOff. A stop cuts the wait short,
        // but the switch still counts as done.
        Pause(on ? t.PauseModuleOn : t.PauseModuleOff);
        return true;
    }
    PostMsgLine(error, msgcolour::kRed);
    RaiseCommutatorAlarm(TPollFailure::UnitNotSwitched, unitAddr, "Местный блок №" + std::to_string(unitAddr + 1) +
                                       (on ? " не включен: " : " не отключен: ") + Trimmed(error));
    return false;
}

void TSendTH::PollSensor(TSilos& s, int i) {
    const int count = s.SensorCount();
    // Advanced first, so every early return below still moves on: with 8 sensors, i = 7 gives 0
    // and the silo is finished.
    sensorIndex_ = (i + 1) % count;
    TTIT* sensor = s.SensorAt(i);
    if (!sensor || !s.IsPolled() || sensor->Off == 0) return;
    // A stop that came just now leaves the sensor as it was, without a
    // point of a reading never asked for.
    if (StopRequested()) return;

    const PollTiming& t = Settings().Timing;
    const std::string status = "Опрос ТД №" + std::to_string(i + 1) + " в термоподвеске " + s.DisplayName() +
                               " (" + std::to_string(s.UnitAddr() + 1) + ":" + std::to_string(s.No + 1) + ")";
    sensor->ClearReadings();
    int done = 0, retries = 0;
    // A failed request is retried up to RetriesOnNoAnswer times, then counts as done and marks the
    // sensor stale; each request steps the bar. Example: 3 polls and 2 retries give 9 requests and
    // 3 red lines for a sensor that never answers.
    while (!StopRequested() && done < t.PollsPerMeasurement) {
        SetStatus(status);
        std::string error;
        bool ok = false;
        try {
            RequestData(s, i);
            ok = true;
        } catch (const ELineGone&) {
            throw;
        } catch (const std::exception& e) {
            error = e.what();
        }
        StepProgress();
        if (ok) {
            ++done;
            retries = 0;
        } else if (retries < t.RetriesOnNoAnswer) {
            ++retries;
        } else {
            PostMsgLine(error, msgcolour::kRed);
            sensor->Stale.store(true);
            ++done;
            retries = 0;
        }
    }
    // Stored also when a stop ended the loop early, with the readings gathered so far, at the
    // poll's common start time.
    sensor->StorePoint(PollTime(), Settings().Series);
}

void TSendTH::RequestData(TSilos& s, int i) {
    const int count = s.SensorCount();
    // Example: suspension 2 with 8 sensors, sensor 3 asks on channel 19.
    const auto channel = static_cast<uint16_t>(s.No * count + i);
    ByteBuffer buffer = DataRequest(channel);
    MakePackageFT31(buffer, 0);
    PostMsgLine("<-: " + HexDump(buffer), msgcolour::kBlue);
    // Kept because the exchange overwrites buffer with the reply, and a failure logs both.
    const ByteBuffer request = buffer;
    try {
        if (Line().NoCom())
            Line().Replay(channel, buffer);
        else
            Line().Exchange(buffer, Settings().Timing.TimeoutGetData);
    } catch (...) {
        LogExchangeFailure(request, buffer);
        throw;
    }
    PostMsgLine("->: " + HexDump(buffer), msgcolour::kGreen);

    // The reply names its channel; one of another suspension is not ours. A
    // unit wired to the wrong suspensions answers so at every request: the
    // first such reply of the poll is told, so that it shows at once without
    // burying the line under one red line per request.
    const uint16_t replied = GetAddrCH_14(buffer);
    if (replied / count != s.No && !otherChannelTold_) {
        otherChannelTold_ = true;
        PostMsgLine("На запрос ТД №" + std::to_string(i + 1) + " в термоподвеске " + s.DisplayName() + " (канал " +
                        std::to_string(channel) + ") ответил канал " + std::to_string(replied) +
                        ": ответ отброшен",
                    msgcolour::kRed);
    }
    // The reading goes to the sensor the reply names, which may differ from i: reply channel 21
    // with 8 sensors lands in sensor 5 of suspension 2.
    if (replied / count == s.No) {
        if (TTIT* target = s.SensorAt(replied % count)) {
            const size_t pos = GetPosDT_14(buffer);
            // At most 8 octets from the data position, fewer near the end of the reply, none when
            // the position lies beyond it.
            const std::span<const uint8_t> data =
                pos < buffer.size() ? std::span<const uint8_t>(buffer).subspan(pos, std::min(kReadingOctets, buffer.size() - pos))
                                    : std::span<const uint8_t>();
            target->AddReading(data, PollTime(), *procedure_, Settings().Series);
        }
    }
    // Only after a reply; a failed request throws before reaching this pause.
    Pause(Settings().Timing.PauseBetweenRequests);
}

void TSendTH::SwitchRelay(bool on) {
    // Nothing is sent once the line is lost, and a stop does not cut the tries short.
    if (Line().Gone()) return;
    const ByteBuffer request = RelayRequest(on, 0);
    // Failures only post red lines and raise no alarm. After 15 failed tries the pulse gives up,
    // and a lost line ends the tries at once.
    for (int attempt = 0; attempt < kSwitchAttempts; ++attempt) {
        ByteBuffer buffer = request;
        buffer[8] = static_cast<uint8_t>(attempt);
        MakePackageFT31(buffer, 0);
        PostMsgLine("<-: " + HexDump(buffer), msgcolour::kBlue);
        try {
            ExchangeSwitch(buffer);
        } catch (const ELineGone& e) {
            PostMsgLine(e.what(), msgcolour::kRed);
            return;
        } catch (const std::exception& e) {
            PostMsgLine("->: " + HexDump(buffer), msgcolour::kGreen);
            PostMsgLine(std::string("Error: ") + e.what(), msgcolour::kRed);
            continue;
        }
        PostMsgLine("->: " + HexDump(buffer), msgcolour::kGreen);
        return;
    }
}

}  // namespace silotherm
