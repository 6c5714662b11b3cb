// Message lines: a colour and a text of at most 250 characters that any thread
// posts for the operator's message list. Whoever shows the lines registers a
// receiver; lines posted before that wait, in order, and are delivered first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace silotherm {

// Colours are 0x00BBGGRR.
namespace msgcolour {
inline constexpr uint32_t kBlue = 0xff0000;   // requests sent, progress notes
inline constexpr uint32_t kGreen = 0x008000;  // replies received by the polls
inline constexpr uint32_t kRed = 255;         // errors; also go to the error list
inline constexpr uint32_t kBlack = 0;         // information
inline constexpr uint32_t kReading = 1;       // a computed reading
inline constexpr uint32_t kSpeed = 4;         // a rate-of-change alarm
}  // namespace msgcolour

inline constexpr size_t kMsgLineMaxChars = 250;

struct MsgLine {
    uint32_t colour = 0;
    std::string text;
};

// Called on the posting thread, one line at a time and never twice at once; it
// must not block (a GUI hands the line on as a queued event).
using MsgLineReceiver = std::function<void(const MsgLine&)>;

// Thread-safe; never waits for the receiver. Cuts the text to 250 characters.
void PostMsgLine(std::string_view text, uint32_t colour);

// Registers (or, with an empty function, removes) the receiver. Lines that
// waited are delivered to the new receiver before this returns.
void SetMsgLineReceiver(MsgLineReceiver receiver);

// Lines waiting for a receiver (they are kept up to a large bound, oldest
// dropped first, so that a process that never shows them does not grow).
size_t PendingMsgLineCount();

}  // namespace silotherm
