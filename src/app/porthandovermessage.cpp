/*
 * Builds and parses the hand-over lines. A request is the word and a decimal port number. An
 * answer is one of two words, and anything that is not the released word counts as kept. Both
 * parsers tolerate blanks and the line end around the text.
 */
#include "app/porthandovermessage.h"

#include <charconv>

namespace silotherm {

namespace {

constexpr std::string_view kRequestWord = "PORT ";
constexpr std::string_view kReleased = "RELEASED";
constexpr std::string_view kKept = "KEPT";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string HandOverRequest(int port) { return std::string(kRequestWord) + std::to_string(port) + '\n'; }

std::optional<int> ParseHandOverRequest(std::string_view line) {
    // The length is checked before trimming, so padding counts towards the limit.
    if (line.size() > kMaxHandOverLineBytes) return std::nullopt;
    line = Trimmed(line);
    if (line.substr(0, kRequestWord.size()) != kRequestWord) return std::nullopt;
    std::string_view number = Trimmed(line.substr(kRequestWord.size()));
    // A sign is taken as a number's sign, once.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-') number.remove_prefix(1);
    int port = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), port);
    // An empty number also fails here, as in "PORT " with nothing after it. So does trailing text,
    // as in "PORT 8x".
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return port;
}

std::string HandOverAnswer(bool released) { return std::string(released ? kReleased : kKept) + '\n'; }

// Any other answer, including "KEPT", an empty line or garbage, is read as the port being kept.
bool ParseHandOverAnswer(std::string_view line) { return Trimmed(line) == kReleased; }

}  // namespace silotherm
