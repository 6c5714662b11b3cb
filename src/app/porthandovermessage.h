// The lines the copies of the program exchange over a hand-over socket:
// "PORT <number>\n" asks a copy to give the port up, "RELEASED\n" or
// "KEPT\n" answers. Plain C++ so that the parsing of what a peer sends can
// be fuzzed without Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace silotherm {

// A request line longer than this is no request.
inline constexpr size_t kMaxHandOverLineBytes = 64;

std::string HandOverRequest(int port);
// The port a request line asks for (its line end and blanks around it
// allowed), or nothing when the line is no request.
std::optional<int> ParseHandOverRequest(std::string_view line);

std::string HandOverAnswer(bool released);
// Whether an answer line says the port was given up.
bool ParseHandOverAnswer(std::string_view line);

}  // namespace silotherm
