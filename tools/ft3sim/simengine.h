// The stations of the simulated line and what they answer: the commutator
// (address 0), the switched-on local unit (address 1) and the
// data-collection controller (a configurable address). No input or output:
// octets come in through Receive, the octets to send (with the time they
// are due) come out, and control lines change the faults and the plant.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ft3frame.h"
#include "protocol/ft3codes.h"
#include "simfaults.h"
#include "simplant.h"

namespace silotherm::ft3sim {

using SimClock = std::chrono::steady_clock;

// Records of 18 octets behind the 6-octet header must fit 255 user octets.
inline constexpr int kMaxArchiveRecordsPerReply = 13;
inline constexpr size_t kArchiveRecordSize = 18;

// Reply control octets: bit 7 (new layout) with the secondary station's
// function code.
inline constexpr uint8_t kFnAck = 0;          // confirmation without data
inline constexpr uint8_t kFnNotAccepted = 1;  // data not accepted
inline constexpr uint8_t kFnUserData = 8;     // reply with data
inline constexpr uint8_t kFnNoData = 9;       // requested data cannot be transmitted

// Input codes a station reports for a request it cannot carry out.
inline constexpr uint8_t kCodeUnknownObject = 55;  // unknown command or parameter
inline constexpr uint8_t kCodeBadFormat = 56;      // request data malformed
inline constexpr uint8_t kCodeNoChannel = 62;      // no such physical channel / unit

struct SimOptions {
    int pipAddress = 7;        // -1: no data-collection controller
    int archiveRounds = 3;     // hourly measurement rounds in the archive
    uint32_t seed = 1;         // of the noise
    uint32_t identifier = 0x05504C;  // "KB305C"
    // Gap after which an unfinished frame is dropped.
    std::chrono::milliseconds frameGap{500};
};

struct SimOutput {
    SimClock::time_point due;
    ByteBuffer octets;
};

struct SimStats {
    uint64_t requests = 0;   // complete, well-formed request frames
    uint64_t replies = 0;    // replies sent (also damaged ones)
    uint64_t badFrames = 0;  // frames dropped for their CRC
    uint64_t relayPulses = 0;
};

// One archive record as the controller stores it.
struct ArchiveRecord {
    int8_t temps[6] = {};
    uint32_t unit = 0;
    uint8_t silo = 0;
    uint8_t stamp[7] = {};
};

class SimEngine {
public:
    using Log = std::function<void(const std::string&)>;

    SimEngine(SimPlant plant, SimOptions options, SimClock::time_point start = SimClock::now());

    // Octets from the line; what goes back (echo, replies) is appended to
    // `out`, each with the time it is due.
    void Receive(const uint8_t* data, size_t n, SimClock::time_point now, std::vector<SimOutput>& out);

    // One control line (README.md); the lines to print, the last one "OK"
    // or "ERR <reason>".
    std::vector<std::string> Control(std::string_view line, SimClock::time_point now = SimClock::now());

    // Request and reply frames as hex lines, when set.
    void SetLog(Log log) { log_ = std::move(log); }

    const SimPlant& Plant() const { return plant_; }
    SimPlant& Plant() { return plant_; }
    const SimStats& Stats() const { return stats_; }
    int UnitOn() const { return unitOn_; }
    bool RelayOn() const { return relayOn_; }
    int PipAddress() const { return options_.pipAddress; }
    const std::vector<ArchiveRecord>& Archive() const { return archive_; }
    // Rebuilds the archive: `rounds` hourly rounds, the last one in the
    // present minute, their stamps msInMinute milliseconds into the minute.
    void RebuildArchive(int rounds, int msInMinute = 0);

    // The 7-octet stamp of a local date-time (day of week in the day octet).
    static void EncodeStamp(double dateTime, uint8_t out[7]);
    // False for a stamp that names no existing date and time.
    static bool DecodeStamp(const uint8_t in[7], double& dateTime);

private:
    struct Reply {
        uint8_t source = 0;
        uint8_t function = kFnAck;
        uint8_t command = 0;
        uint8_t inputCode = 0;
        uint8_t state = 0;
        ByteBuffer data;
    };

    void HandleFrame(ByteBuffer& frame, SimClock::time_point now, std::vector<SimOutput>& out);
    std::optional<Reply> Dispatch(const ByteBuffer& req, SimClock::time_point now);
    std::optional<Reply> Commutator(const ByteBuffer& req);
    std::optional<Reply> LocalUnit(const ByteBuffer& req, SimClock::time_point now);
    std::optional<Reply> DataController(const ByteBuffer& req);
    std::optional<Reply> WriteParameter(const ByteBuffer& req, Reply r);
    std::optional<Reply> ReadParameter(const ByteBuffer& req, Reply r);
    void Send(Reply reply, SimClock::time_point now, std::vector<SimOutput>& out);
    // `count` octets of noise to go before a reply of `replySize` octets,
    // with false starts among them when asked.
    ByteBuffer Noise(int count, bool falseStarts, size_t replySize);
    double MinutesSinceStart(SimClock::time_point now) const;
    double ControllerNow() const;

    std::vector<std::string> FaultCommand(const std::vector<std::string>& words);

    SimPlant plant_;
    SimOptions options_;
    SimClock::time_point start_;
    SimFaults faults_;
    SimStats stats_;
    Log log_;
    std::mt19937 noise_;

    ByteBuffer rx_;
    SimClock::time_point lastRx_{};
    SimClock::time_point lastDue_{};

    int unitOn_ = -1;
    bool relayOn_ = false;

    // The data-collection controller.
    double clockOffsetDays_ = 0.0;
    std::vector<ArchiveRecord> archive_;
    uint8_t thermistor_ = 100;               // 300
    uint16_t dividerR1_ = 1000;              // 301
    uint16_t dividerR2_ = 2000;              // 302
    uint16_t shunt_ = 51;                    // 303
    uint16_t coefA_ = 44084, coefB_ = 10000; // 304
    int8_t correction_[6] = {};              // 305, sub-index 1..6
    uint8_t portAddress_[8] = {};            // 332, sub-index 0..7

    // "dropout UNIT AFTER": that unit answers AFTER more data requests, then
    // none until "clear" (-1: no unit drops out).
    int dropoutUnit_ = -1;
    long dropoutLeft_ = 0;
};

}  // namespace silotherm::ft3sim
