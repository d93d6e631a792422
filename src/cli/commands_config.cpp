#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct ConfigSetOpts {
  std::string defaultAPI;
  bool jsonOutput = false;
};

}  // namespace

std::vector<command> configCommands() {
  auto set = std::make_shared<ConfigSetOpts>();
  std::vector<command> out;
  out.push_back(
      commandGroup("config", "Local settings for this machine.",
                   {leaf("show", "Show the settings, the session, and which server they point at.",
                         "nolt config show", nullptr, notAvailable),
                    leaf(
                        "set", "Set the default API address, or the default output mode.",
                        "nolt config set [--default-api URL] [--json-output]",
                        [set](FlagSet& fs) {
                          fs.String("default-api", &set->defaultAPI, "",
                                    "API base URL to use when none is given");
                          fs.Bool("json-output", &set->jsonOutput, false,
                                  "make --json the default for this machine");
                        },
                        notAvailable),
                    leaf("clear", "Remove the saved default API address.", "nolt config clear",
                         nullptr, notAvailable)}));
  return out;
}

}  // namespace nolt::cli
