// "/v1/app/...": what the server says about the client's releases. Anyone may ask, signed in
// or not: an outdated client must be able to learn that it is outdated.

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "routes.h"

namespace nolt::devserver {

namespace {

Result<Reply> latest(State& state, const httplib::Request&, const Account*) {
  const Release& r = state.release;
  return ok(fields::write<nlohmann::json>(
      api::ReleaseInfo{r.latest, r.minSupported, r.notesUrl, r.downloads}));
}

Result<Reply> changelog(State& state, const httplib::Request&, const Account*) {
  return ok(fields::write<nlohmann::json>(api::Changelog{state.release.changelog}));
}

constexpr Route kRoutes[] = {
    {Method::Get, "/v1/app/latest", Access::Public, latest},
    {Method::Get, "/v1/app/changelog", Access::Public, changelog},
};

}  // namespace

std::span<const Route> releaseRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
