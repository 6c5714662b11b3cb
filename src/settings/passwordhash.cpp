/*
 * Wraps libsodium's password hashing. Each entry point initialises the library through a
 * function-local static before calling into it.
 */
#include "passwordhash.h"

#include <sodium.h>

#include "common/errors.h"

namespace silotherm {

namespace {

void InitSodium() {
    // Thread-safe and idempotent; fails only without a source of randomness.
    static const int rc = sodium_init();
    // The result is kept in the static, so a failed initialisation throws again on every later
    // call instead of being retried.
    if (rc < 0) throw Exception("Не удалось запустить библиотеку libsodium");
}

}  // namespace

std::string HashPassword(std::string_view password) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Exception("Недостаточно памяти для вычисления хэша пароля");
    // crypto_pwhash_str writes a NUL-terminated text into out, so the returned string ends where
    // the hash ends.
    return out;
}

bool VerifyPassword(std::string_view storedHash, std::string_view password) {
    InitSodium();
    const std::string hash(storedHash);  // NUL-terminated
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool LooksLikePasswordHash(std::string_view stored) {
    return stored.rfind("$argon2id$", 0) == 0 || stored.rfind("$argon2i$", 0) == 0;
}

}  // namespace silotherm
