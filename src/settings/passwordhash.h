// Salted, deliberately slow password hashes (libsodium's crypto_pwhash_str,
// Argon2id with the interactive limits: about 64 MiB and a fraction of a
// second per hash). The stored form is the text "$argon2id$v=19$m=...", ASCII
// without line breaks or blanks.
#pragma once

#include <string>
#include <string_view>

namespace silotherm {

// Throws Exception when the library cannot work (out of memory).
std::string HashPassword(std::string_view password);
// Exact, case-sensitive: true only when the password gives the stored hash.
bool VerifyPassword(std::string_view storedHash, std::string_view password);
// Whether a stored text is a hash of this kind.
bool LooksLikePasswordHash(std::string_view stored);

}  // namespace silotherm
