// The replay mode ("no_com"): a sensor poll without the line takes the
// replies to its data requests from "nocom.log", a copy of earlier message
// lines, in the program's folder.
//
// For channel c the search takes the first line, from the line where the
// previous search of the process succeeded on (the first line at first), that
// contains "94 10 <lo> <hi>" (the channel's octets, two upper-case hex digits
// each). The reply is the octets behind the first "->:  " in that line, pairs
// of hex digits each followed by one blank, at most 18. When no line matches,
// the next search starts at the first line again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ft3frame.h"

namespace silotherm {

inline constexpr char kNoComFileName[] = "nocom.log";
// A log copy larger than this is not read (the debug log rotates at 1 MB).
inline constexpr uint64_t kMaxNoComFileBytes = 64ull << 20;

class TNoComReplay {
public:
    // The file is read at the first search.
    explicit TNoComReplay(std::string path);

    // The reply user data for a data request on `channel`; false when no line
    // holds one (the file missing or unreadable included: the reason is
    // posted once as a red line).
    bool Find(uint16_t channel, ByteBuffer& reply);

    // Where the next search of the process starts (tests).
    static void ResetPosition();

private:
    void Load();

    std::string path_;
    bool loaded_ = false;
    std::vector<std::string> lines_;
};

}  // namespace silotherm
