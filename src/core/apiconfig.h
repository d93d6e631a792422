// The process-wide API client the quotation core talks to the server through.
#pragma once

#include <memory>

#include "api/client.h"
#include "util/error.h"

namespace nolt::core {

// Sets (or, with null, clears) the client every later server call of the core uses.
void ConfigureAPI(std::shared_ptr<api::Client> client);

// The configured client, or "API client is not configured".
[[nodiscard]] Result<std::shared_ptr<api::Client>> api();

}  // namespace nolt::core
