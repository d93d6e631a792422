#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/commands.h"
#include "render/renderer.h"

namespace nolt::cli {
namespace {

Status runVersion(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  const std::string_view renderer = render::kEngineName;
  nlohmann::json v = {{"renderer", renderer}, {"version", NOLT_APP_VERSION}};
  if (auto st = a.emitJSON(v); !st) return st;
  a.line("{} ({})", NOLT_APP_VERSION, renderer);
  return {};
}

}  // namespace

std::vector<command> releaseCommands() {
  std::vector<command> out;
  out.push_back(leaf("version", "Print the CLI's version.", "nolt version", nullptr, runVersion));
  out.push_back(commandGroup("updates", "What the server says the current release is.",
                             {leaf("check", "Compare this build with the published release.",
                                   "nolt updates check", nullptr, notAvailable)}));
  out.push_back(leaf("changelog", "Print the release notes the server serves.", "nolt changelog",
                     nullptr, notAvailable));
  return out;
}

}  // namespace nolt::cli
