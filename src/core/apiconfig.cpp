/*
 * Keeps one client for the whole process behind a mutex, handing out shared pointers so that
 * replacing it does not destroy a client still in use.
 */
#include "core/apiconfig.h"

#include <mutex>

namespace nolt::core {
namespace {

std::mutex apiMu;
std::shared_ptr<api::Client> apiClient;  // guarded by apiMu

}  // namespace

void ConfigureAPI(std::shared_ptr<api::Client> client) {
  std::lock_guard lock(apiMu);
  apiClient = std::move(client);
}

Result<std::shared_ptr<api::Client>> api() {
  std::lock_guard lock(apiMu);
  if (!apiClient) return failure(Error("API client is not configured"));
  return apiClient;
}

}  // namespace nolt::core
