/*
 * Makes random tokens, SHA-256 digests and salted PBKDF2 password records with OpenSSL.
 * hashPassword draws a salt, derives a key and joins both with the scheme and round count into one
 * text. verifyPassword takes that text apart, derives again with the salt and count found in it
 * and compares the results. No function keeps state between calls.
 */
#include "crypto.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace nolt::devserver {

namespace {

// Every login pays for this many rounds; the figure is kept in each record, so raising it later
// leaves existing hashes readable.
constexpr int kIterations = 100'000;
// Applies to new records only; verifyPassword takes any salt that is not empty.
constexpr size_t kSaltBytes = 16;
// verifyPassword insists on this length, so changing it would make existing records match nothing.
constexpr size_t kHashBytes = 32;
constexpr std::string_view kScheme = "pbkdf2-sha256";

std::string toHex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first, and leading zeros stay: 0x05 becomes "05", so each byte takes two digits.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::optional<std::vector<uint8_t>> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, out[i], 16);
    // The end check catches a pair that is only half valid: "1g" parses as 1 but stops before the
    // g.
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
  }
  return out;
}

Status randomBytes(std::span<uint8_t> out) {
  // RAND_bytes signals success with 1 only; other results must not pass as random data.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    return failure(Error("the random generator failed"));
  }
  return {};
}

Result<std::array<uint8_t, kHashBytes>> derive(std::string_view password,
                                               std::span<const uint8_t> salt, int iterations) {
  std::array<uint8_t, kHashBytes> out{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1) {
    return failure(Error("password key derivation failed"));
  }
  return out;
}

// Splits "a$b$c$d" into its four fields.
std::optional<std::array<std::string_view, 4>> splitRecord(std::string_view record) {
  std::array<std::string_view, 4> parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    size_t dollar = record.find('$');
    // The first three fields each end at a '$' and the last may not contain one, so "a$b$c" and
    // "a$b$c$d$e" are both refused. Empty fields pass here and are left to the caller.
    if (i + 1 < parts.size()) {
      if (dollar == std::string_view::npos) return std::nullopt;
      parts[i] = record.substr(0, dollar);
      record.remove_prefix(dollar + 1);
    } else {
      if (dollar != std::string_view::npos) return std::nullopt;
      parts[i] = record;
    }
  }
  return parts;
}

}  // namespace

Result<std::string> randomToken() {
  std::array<uint8_t, 32> bytes{};
  if (auto st = randomBytes(bytes); !st) return failure(st.error());
  return toHex(bytes);
}

std::string sha256Hex(std::string_view text) {
  std::array<uint8_t, 32> digest{};
  unsigned int size = 0;
  // EVP_Digest with SHA-256 cannot fail on in-memory input short of memory exhaustion; an
  // all-zero digest would then simply match no stored token.
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return toHex(digest);
}

Result<std::string> hashPassword(std::string_view password) {
  std::array<uint8_t, kSaltBytes> salt{};
  if (auto st = randomBytes(salt); !st) return failure(st.error());
  auto hash = derive(password, salt, kIterations);
  if (!hash) return failure(hash.error());
  return fmt::format("{}${}${}${}", kScheme, kIterations, toHex(salt), toHex(*hash));
}

bool verifyPassword(std::string_view password, std::string_view record) {
  auto parts = splitRecord(record);
  if (!parts || (*parts)[0] != kScheme) return false;
  int iterations = 0;
  std::string_view count = (*parts)[1];
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
  // Refuses trailing text such as "100000x", a count too large for int, and counts below 1.
  if (ec != std::errc() || end != count.data() + count.size() || iterations < 1) return false;
  auto salt = fromHex((*parts)[2]);
  auto want = fromHex((*parts)[3]);
  // The length check has to come before the comparison, which reads kHashBytes from both buffers.
  if (!salt || salt->empty() || !want || want->size() != kHashBytes) return false;
  auto got = derive(password, *salt, iterations);
  if (!got) return false;
  return CRYPTO_memcmp(got->data(), want->data(), kHashBytes) == 0;
}

void spendVerification(std::string_view password) {
  // Has the length of a real salt, and the round count is the one hashPassword uses, so the work
  // equals that for a new record.
  static constexpr std::array<uint8_t, kSaltBytes> kSalt{};
  (void)derive(password, kSalt, kIterations);
}

}  // namespace nolt::devserver
