// One request/reply exchange with a controller over the serial port: send
// the request frame, find the reply's start in the incoming octets, read the
// rest of the frame by its length, verify it, bring an old-layout reply into
// the new layout, check the reported status, and leave the reply's user data
// in the caller's buffer.
//
// Every exchange holds GlobalFT3Lock() from the first octet sent to the last
// octet read, so exchanges from the polling thread and from the dialogs never
// interleave on the line. Unwrapping runs outside the lock. No function here
// retries a request: the caller keeps a copy of the request if it retries.
// The reply's source address and command are deliberately not compared with
// the request (the identifier request goes to the broadcast address 254).
//
// Failures: ENoReply, EErrCRC, EDevState, and the port's EPortException where
// noted; every message names the controller's address. After a failure the
// buffer's content is unspecified.
#pragma once

#include <cstdint>
#include <functional>

#include "protocol/ft3frame.h"

namespace silotherm {

class TCommPort;

// The caller's clock for ExchangeFT3Ex; the unit is the caller's.
using FT3Clock = std::function<int64_t()>;

// Search limit every caller uses: A0 26 L must arrive within the first 256 octets.
inline constexpr uint8_t kFT3SearchLimit = 255;

// Sends the request frame in `buffer` and replaces it by the reply's user data
// (new layout). The reply is searched for again, afresh, until `waitMs` have
// passed since the send ended (at least once); a send or search failure
// becomes ENoReply "<inner> для контроллера с адресом N\r". Within the wait:
// - a frame equal octet for octet to the request is its echo (a line that
//   echoes while the port's Echo is off) and is skipped; when nothing else
//   comes the failure says that only the echo came back and to switch Echo on;
// - the rest of a frame is read within its time on the wire at the port's
//   speed plus the port's reply time-out (a one-octet read's); what came of a
//   frame that did not come whole goes back to the search, which goes on
//   behind its start octets. When nothing better comes, that read's port
//   message ("Принято … ожидалось …") stands, unchanged.
void ExchangeFT3Wait(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs);

// As ExchangeFT3Wait with a single search (a skipped echo aside), whose own
// message ("Нет ответа ...", "Нет лидера ...") reaches the caller unwrapped;
// a frame that does not come whole fails at once.
void ExchangeFT3(TCommPort& port, ByteBuffer& buffer);

// As ExchangeFT3Wait; returns the clock's difference between the end of the
// send and the end of the reply, or -1 without a clock (or when the first
// reading is negative).
// A plain function pointer converts to FT3Clock; a null one means no clock.
int64_t ExchangeFT3Ex(TCommPort& port, ByteBuffer& buffer, uint16_t waitMs, const FT3Clock& clock);

// Reads single octets until A0 26 and the length octet have been seen, at
// most limit + 1 octets; `buffer` becomes A0 26 L. `address` is only for the
// messages: ENoReply "Нет ответа от контроллера с адресом N" when a read
// fails, "Нет лидера в ответе от контроллера с адресом N" when the limit is
// reached.
void FindMessageFT3(TCommPort& port, uint8_t address, ByteBuffer& buffer, uint8_t limit);

// Checks a complete reply frame (either layout) and replaces it by its user
// data in the new layout: control, destination, source, input code, state,
// command, data. The status check runs when bit 7 of the command is set and
// then also refuses function code 9 ("data cannot be transmitted"). A buffer
// too short for the link header (under 9 octets), or longer than
// kFT3MaxPosition, is refused before any of it is read: ENoReply "Выход за
// границы массива при ответе от контроллера с адресом N", N being 0 when even
// the source octet is missing.
void ExtractPackageFT31(ByteBuffer& buffer);

// Checks a complete old-layout reply frame and replaces it by its user data,
// unordered. The status check always runs, without the function-code check.
void ExtractPackageFT3(ByteBuffer& buffer);

}  // namespace silotherm
