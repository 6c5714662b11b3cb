// API tokens for machines (SCADA, Grafana, scripts): a token is shown once
// when it is made; the folder keeps only its hash, beside its name, in
// `webtokens` (one "NAME<tab>HASH" line each, readable by its owner only).
//
// A token is 32 random bytes in hex, so a fast hash (BLAKE2b) is as safe as a
// slow one and a request pays microseconds for it.
//
// Threads: a TokenList is a plain value; the server reads a copy of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace silotherm::web {

inline constexpr char kTokenFileName[] = "webtokens";

struct ApiToken {
    std::string name;
    std::string hash;  // hex
};

class TokenList {
public:
    // A missing file is an empty list; a damaged line is skipped.
    static TokenList Load(const std::string& programDir);
    void Save(const std::string& programDir) const;

    // A new random token named `name`, stored by its hash; returns the token.
    // Throws Exception for a name that is taken or not a plain name.
    std::string Add(const std::string& name);
    bool Remove(const std::string& name);
    const std::vector<ApiToken>& Tokens() const { return tokens_; }
    // The token's name, or "" when no stored hash matches.
    std::string Match(std::string_view token) const;

private:
    std::vector<ApiToken> tokens_;
};

// Letters, digits, '-', '_' and '.', 1 to 64 of them.
bool IsTokenName(std::string_view name);
std::string TokenHash(std::string_view token);

}  // namespace silotherm::web
