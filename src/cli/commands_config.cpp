/*
 * Builds the "config" command group, whose handlers show, change and clear the settings kept on
 * this machine. Each handler checks its arguments, loads the stored Config, and returns the first
 * failure it meets. The two that write start from the loaded values, so a setting they do not
 * touch survives the save. For "set", the flag lambda and the run lambda hold the same options
 * object through a shared pointer, so parsed flags reach the handler.
 */
#include <memory>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/local.h"

namespace nolt::cli {
namespace {

using nlohmann::json;

struct ConfigSetOpts {
  std::string defaultAPI;
  bool jsonOutput = false;
};

Status runConfigShow(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto config = LoadConfig();
  if (!config) return failure(config.error());
  const std::string base = a.apiBase();
  const Session* session = a.loadSession();
  auto path = sessionPath();
  const std::string sessionFile = path ? path->string() : std::string();
  // A session without a token counts as signed out, yet its address and email still go into the
  // JSON below, because that block tests only the pointer.
  const bool signedIn = session != nullptr && !session->token.empty();
  json v = {{"api", base},
            {"configApi", config->api},
            {"defaultJsonOutput", config->json},
            {"hasSession", signedIn},
            {"sessionFile", sessionFile}};
  if (session != nullptr) {
    v["sessionAPI"] = session->api;
    v["sessionEmail"] = session->email;
    v["sessionSavedAt"] = session->signedInAt;
  }
  if (auto st = a.emitJSON(v); !st) return st;
  a.field("API", base);
  if (!config->api.empty()) a.field("Config API", config->api);
  if (signedIn) {
    a.field("Signed in as", session->email);
  } else {
    a.line("Not signed in.");
  }
  if (!sessionFile.empty()) a.field("Session file", sessionFile);
  return {};
}

Status runConfigSet(app& a, const ConfigSetOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  // A false --json-output looks the same as one not given, so it alone is refused here, before
  // anything is loaded or saved.
  if (opts.defaultAPI.empty() && !opts.jsonOutput) {
    return failure(usagef(a.cmd, "nothing to set; pass --default-api and/or --json-output"));
  }
  auto config = LoadConfig();
  if (!config) return failure(config.error());
  Config next = *config;
  if (!opts.defaultAPI.empty()) next.api = opts.defaultAPI;
  // The flag can only turn the mode on: a stored true stays true when just --default-api is
  // passed.
  next.json = config->json || opts.jsonOutput;
  if (auto st = SaveConfig(next); !st) return st;
  auto path = configPath();
  // The settings are already saved, so an unknown path leaves this text empty instead of failing
  // the command.
  const std::string where = path ? path->string() : std::string();
  if (auto st = a.emitJSON(json{{"api", next.api}, {"json", next.json}, {"path", where}}); !st) {
    return st;
  }
  a.line("Saved to {}", where);
  return {};
}

Status runConfigClear(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto config = LoadConfig();
  if (!config) return failure(config.error());
  // Only the address is emptied; the output mode is carried over.
  if (auto st = SaveConfig(Config{"", config->json}); !st) return st;
  if (auto st = a.emitJSON(json{{"api", ""}}); !st) return st;
  a.line("Cleared the saved API address.");
  return {};
}

}  // namespace

std::vector<command> configCommands() {
  auto set = std::make_shared<ConfigSetOpts>();
  std::vector<command> out;
  out.push_back(
      commandGroup("config", "Local settings for this machine.",
                   {leaf("show", "Show the settings, the session, and which server they point at.",
                         "nolt config show", nullptr, runConfigShow),
                    leaf(
                        "set", "Set the default API address, or the default output mode.",
                        "nolt config set [--default-api URL] [--json-output]",
                        [set](FlagSet& fs) {
                          fs.String("default-api", &set->defaultAPI, "",
                                    "API base URL to use when none is given");
                          fs.Bool("json-output", &set->jsonOutput, false,
                                  "make --json the default for this machine");
                        },
                        [set](app& a) { return runConfigSet(a, *set); }),
                    leaf("clear", "Remove the saved default API address.", "nolt config clear",
                         nullptr, runConfigClear)}));
  return out;
}

}  // namespace nolt::cli
