// Arbitrary bytes as the stored session and the settings file: reading must never crash or
// throw, a session read back must hold a token a request may carry, and a failure must name
// the file without quoting what it holds (a file cut short inside the token would show it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/transport.h"
#include "cli/local.h"

namespace {

bool wordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `message` repeats a run of the input that looks like a secret: ten bytes without a
// space that mix letters and digits (a token, a password), which no message of our own holds.
bool quotesInput(std::string_view message, std::string_view input) {
  constexpr std::size_t kRun = 10;
  for (std::size_t i = 0; i + kRun <= input.size(); ++i) {
    const std::string_view run = input.substr(i, kRun);
    bool letter = false, digit = false, plain = true;
    for (char c : run) {
      if (!wordChar(c)) plain = false;
      letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      digit = digit || (c >= '0' && c <= '9');
    }
    if (plain && letter && digit && message.find(run) != std::string_view::npos) return true;
  }
  return false;
}

void checkMessage(const std::string& message, std::string_view input) {
  if (message.size() > 300 || quotesInput(message, input)) std::abort();
  if (message.find("last read") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path path = "/home/user/.config/nolt/session.json";
  auto session = nolt::cli::ParseSession(text, path);
  if (session) {
    if (!nolt::api::CheckToken(session->token)) std::abort();
  } else {
    checkMessage(session.error().message(), text);
  }
  auto config = nolt::cli::ParseConfig(text, path);
  if (!config) checkMessage(config.error().message(), text);
  return 0;
}
