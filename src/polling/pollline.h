// The line as a poll uses it: the exchanges of a poll on the serial port,
// with the loss of the line told apart from a station that does not answer,
// or, in the replay mode ("no_com"), no port at all.
//
// A line is lost when, after a failed exchange, the port is no longer open or
// its device reports a hang-up or an error (an adapter pulled out, the far
// end of a pseudo-terminal gone: the port reports an input/output error).
// Then the port is closed, ELineGone is thrown, and every later exchange of
// this poll fails at once with it; the next poll opens the port again.
//
// Threads: the polling thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "polling/nocomreplay.h"
#include "protocol/ft3frame.h"
#include "protocol/rcontrol.h"
#include "serial/commport.h"

namespace silotherm {

// The line is gone and the port closed. The message says so for the operator
// and names the failure that showed it.
class ELineGone : public Exception {
public:
    using Exception::Exception;
};

// True when the port is closed, or its open device reports a hang-up or an
// error now (without waiting).
bool PortLineGone(const TCommPort& port);

class TPollLine {
public:
    // `port` may be null only in the replay mode; `replayPath` is the
    // "nocom.log" that mode reads.
    TPollLine(TCommPort* port, bool noCom, std::string replayPath);

    bool NoCom() const { return noCom_; }
    bool Gone() const { return gone_; }

    // Opens the port when it is closed (a line lost in an earlier poll).
    // False, with the port's reason in `why`, when it does not open. Always
    // true in the replay mode.
    bool Open(std::string& why);

    // ExchangeFT3Wait on the port; the exchange's own failures pass through,
    // a lost line becomes ELineGone. Not for the replay mode.
    void Exchange(ByteBuffer& buffer, uint16_t waitMs);

    // The read-archive command (in the replay mode its built-in sample).
    void ReadArchive(uint16_t first, uint8_t address, std::vector<TArchRecord>& records, uint8_t perRequest);

    // The replay mode's reply to a data request on `channel`; ENoReply like a
    // missing reply when "nocom.log" holds none.
    void Replay(uint16_t channel, ByteBuffer& buffer);

    // The port's device name, for messages.
    std::string DeviceName() const;

private:
    // Runs an exchange; a failure that left the line lost becomes ELineGone.
    template <class F>
    void Guarded(F&& exchange);
    [[noreturn]] void ThrowGone() const;

    TCommPort* port_;
    std::unique_ptr<TCommPort> unopened_;  // stands in for the port in the replay mode; never opened
    bool noCom_;
    bool gone_ = false;
    std::string goneMessage_;
    TNoComReplay replay_;
};

}  // namespace silotherm
