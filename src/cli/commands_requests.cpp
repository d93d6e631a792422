#include <fmt/format.h>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

// The three commands of one account-request queue ("deletions" or "emails").
std::vector<command> requestsQueue(std::string_view queue) {
  return {
      leaf("list", "Show what is waiting.", fmt::format("nolt requests {} list", queue), nullptr,
           notAvailable),
      leaf("approve", "Carry the request out.", fmt::format("nolt requests {} approve <id>", queue),
           nullptr, notAvailable),
      leaf("reject", "Turn the request down, leaving things as they are.",
           fmt::format("nolt requests {} reject <id>", queue), nullptr, notAvailable),
  };
}

}  // namespace

std::vector<command> requestsCommands() {
  std::vector<command> out;
  out.push_back(commandGroup(
      "requests", "Account requests waiting for an admin's decision (admin).",
      {commandGroup("deletions", "Accounts asking to be deleted.", requestsQueue("deletions")),
       commandGroup("emails", "Email address changes waiting to be approved.",
                    requestsQueue("emails"))}));
  return out;
}

}  // namespace nolt::cli
