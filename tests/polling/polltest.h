// Helpers of the poll tests: a sink that records every call, the message
// lines posted meanwhile, and a rig with a plant, settings and a log folder
// that runs one poll to its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/logfile.h"
#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "polling/pollfactory.h"
#include "polling/pollsink.h"
#include "protocol/ft3frame.h"
#include "settings/appsettings.h"
#include "testutil.h"

namespace polltest {

using namespace silotherm;
using Clock = std::chrono::steady_clock;

// One sink call: its name ("status", "progress", "indicator", "busy",
// "taskbar", "taskbar-off", "ended"), its text or numbers.
struct SinkEvent {
    explicit SinkEvent(std::string w, std::string t = {}, int x = 0, int y = 0)
        : what(std::move(w)), text(std::move(t)), a(x), b(y) {}
    std::string what;
    std::string text;
    int a = 0, b = 0;
    Clock::time_point at = Clock::now();
};

class RecordingSink : public IPollSink {
public:
    // Called on the polling thread with each event, after it is recorded.
    std::function<void(const SinkEvent&)> onEvent;

    void SetStatus(const std::string& text) override { Add(SinkEvent("status", text)); }
    void SetProgress(int position, int maximum) override { Add(SinkEvent("progress", {}, position, maximum)); }
    void SetIndicator(int state) override { Add(SinkEvent("indicator", {}, state)); }
    void TaskbarProgressBusy() override { Add(SinkEvent("busy")); }
    void TaskbarProgressValue(int position, int maximum) override { Add(SinkEvent("taskbar", {}, position, maximum)); }
    void TaskbarProgressOff() override { Add(SinkEvent("taskbar-off")); }
    void PollEnded() override { Add(SinkEvent("ended")); }

    // Forgets what was recorded, for the next poll.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        ended_ = false;
    }
    bool WaitEnded(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return ended_; });
    }
    std::vector<SinkEvent> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::vector<SinkEvent> Of(const std::string& what) const {
        std::vector<SinkEvent> out;
        for (const SinkEvent& e : Events())
            if (e.what == what) out.push_back(e);
        return out;
    }

private:
    void Add(SinkEvent e) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(e);
            if (e.what == "ended") ended_ = true;
        }
        cv_.notify_all();
        if (onEvent) onEvent(e);
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<SinkEvent> events_;
    bool ended_ = false;
};

// The message lines posted while it exists.
class LineLog {
public:
    // Called on the posting thread with each line, after it is recorded.
    std::function<void(const MsgLine&)> onLine;

    LineLog() {
        SetMsgLineReceiver([this](const MsgLine& line) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            if (onLine) onLine(line);
        });
    }
    ~LineLog() { SetMsgLineReceiver({}); }
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    std::vector<MsgLine> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    std::vector<std::string> Texts(uint32_t colour) const {
        std::vector<std::string> out;
        for (const MsgLine& l : Lines())
            if (l.colour == colour) out.push_back(l.text);
        return out;
    }
    bool Has(const std::string& text) const {
        for (const MsgLine& l : Lines())
            if (l.text == text) return true;
        return false;
    }
    size_t CountStartingWith(uint32_t colour, const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& t : Texts(colour)) n += t.rfind(prefix, 0) == 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<MsgLine> lines_;
};

// The user data of a request frame posted as a hex line ("<-: " + HexDump,
// or the bare HexDump of a switch request).
inline ByteBuffer UserDataOfPostedFrame(const std::string& line) {
    ByteBuffer frame;
    unsigned v = 0;
    int digits = 0;
    for (char c : line) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) {
            digits = 0;
            continue;
        }
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            frame.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    if (frame.size() < 3 || frame[0] != kFT3Start0) return {};
    try {
        return CollectUserOctetsFT3(frame, frame[2]);
    } catch (...) {
        return {};
    }
}

// The requests the poll sent (blue lines that hold a request frame), in order.
inline std::vector<ByteBuffer> SentRequests(const LineLog& log) {
    std::vector<ByteBuffer> out;
    for (const std::string& t : log.Texts(msgcolour::kBlue)) {
        ByteBuffer user = UserDataOfPostedFrame(t);
        if (user.size() >= 6) out.push_back(std::move(user));
    }
    return out;
}

inline bool IsDataRequest(const ByteBuffer& r) { return r.size() >= 10 && r[5] == 0x14; }
inline bool IsSwitchRequest(const ByteBuffer& r) { return r.size() >= 9 && r[5] == 0x50 && r[6] != 0xE0; }
inline bool IsRelayRequest(const ByteBuffer& r) { return r.size() >= 9 && r[5] == 0x50 && r[6] == 0xE0; }
inline int ChannelOf(const ByteBuffer& r) { return r[7] | (r[8] << 8); }

// A plant and the settings of a poll with every pause 0, a log folder of its
// own, and the copper sensors the simulator plays (R0 53 Ω, 4.4084 °C/Ω).
class PollRig {
public:
    PollRig(int units, int silos, int sensors) : plant(units, silos, sensors) {
        SetLogDir(dir.path());
        settings.Timing.PauseModuleOn = 0;
        settings.Timing.PauseModuleOff = 0;
        settings.Timing.PauseBetweenRequests = 0;
        ForEachSensor([](TTIT& t) {
            t.Off = 53.0;
            t.Mult = 4.4084;
        });
    }
    ~PollRig() { SetLogDir(""); }

    void ForEachSensor(const std::function<void(TTIT&)>& fn) {
        for (const auto& u : plant.Units())
            for (const auto& s : u->Silos())
                for (const auto& t : s->Sensors()) fn(*t);
    }
    std::vector<TSilos*> AllSilos() const {
        std::vector<TSilos*> out;
        for (const auto& u : plant.Units())
            for (const auto& s : u->Silos()) out.push_back(s.get());
        return out;
    }
    TSilos& Silo(int unit, int no) const { return *plant.UnitAt(unit)->SilosAt(no); }
    TTIT& Sensor(int unit, int no, int sensor) const { return *Silo(unit, no).SensorAt(sensor); }

    // Creates the poll of settings.Controller on `port` (null: replay mode),
    // hands it the silos, starts it and waits (bounded) for its end.
    std::unique_ptr<TBaseSendTH> Run(TCommPort* port, const std::vector<TSilos*>& silos,
                                     std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_ptr<TBaseSendTH> poll = Prepare(port, silos);
        poll->Start();
        EXPECT_TRUE(sink.WaitEnded(limit)) << "the poll did not end";
        poll->Join();
        return poll;
    }
    std::unique_ptr<TBaseSendTH> Prepare(TCommPort* port, const std::vector<TSilos*>& silos) {
        settings.Modes.NoCom = port == nullptr;
        std::unique_ptr<TBaseSendTH> poll =
            CreatePoll(TPollContext{plant, settings, port, dir.path(), clock}, sink);
        current = poll.get();
        for (TSilos* s : silos) poll->AddSilos(s);
        return poll;
    }

    std::string AlarmLog() const { return testutil::ReadFile(dir.file("overlay.log")); }
    std::string ErrorLog() const { return testutil::ReadFile(dir.file("Error.log")); }

    testutil::TempDir dir;
    THardConfig plant;
    AppSettings settings;
    LineLog lines;
    RecordingSink sink;
    std::function<TDateTime()> clock;  // the poll's wall clock; empty: Now
    TBaseSendTH* current = nullptr;  // the poll of the last Prepare / Run
};

// Watches kind k at level `level` (and its relay).
inline void Watch(AppSettings& s, int kind, int level, bool relay = false) {
    auto& k = s.Notify.Kinds[static_cast<size_t>(kind - 1)];
    k.Watched = true;
    k.Level = level;
    k.Relay = relay;
}

}  // namespace polltest
