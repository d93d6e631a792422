// Secrets of the development server: random tokens and salted password hashes.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::devserver {

// 32 bytes from the system's random generator as 64 lower-case hex digits. Fails only when the
// generator does.
[[nodiscard]] Result<std::string> randomToken();

// Lower-case hex SHA-256 of `text`. Tokens are kept under this digest, so the state never holds
// a secret that could be replayed.
std::string sha256Hex(std::string_view text);

// A self-describing record "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" made with a fresh
// random salt. Fails only when the random generator or the key derivation does.
[[nodiscard]] Result<std::string> hashPassword(std::string_view password);

// Whether `password` matches `record` (made by hashPassword). The digests are compared in
// constant time; a malformed record matches nothing.
bool verifyPassword(std::string_view password, std::string_view record);

// Spends the time of one verification and matches nothing, so that a sign-in with an unknown
// address takes as long as one with a wrong password.
void spendVerification(std::string_view password);

}  // namespace nolt::devserver
