// The verification code's QR picture.
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::core {

// The QR picture's side in pixels.
inline constexpr int verificationQRSize = 320;

// `url` encoded at error-correction level M as a 320 × 320 PNG, in standard base64. Fails with
// "verification URL is required" or "encode verification QR: ...".
[[nodiscard]] Result<std::string> BuildVerificationQR(std::string_view url);

}  // namespace nolt::core
