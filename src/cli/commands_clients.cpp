#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct ClientAddOpts {
  int64_t code = 0;
  std::string name;
  std::string address;
};

struct ClientEditOpts {
  std::string name;
  std::string address;
};

}  // namespace

std::vector<command> clientsCommands() {
  auto add = std::make_shared<ClientAddOpts>();
  auto edit = std::make_shared<ClientEditOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "clients", "The client directory.",
      {leaf("list", "List the clients you can quote.", "nolt clients list", nullptr, notAvailable),
       leaf(
           "add", "Add a client to the directory (admin).",
           "nolt clients add --code 7 --name \"PT Example\" --address \"Jl. Example 1, Jakarta\"",
           [add](FlagSet& fs) {
             fs.Int("code", &add->code, 0,
                    "two-digit client code, unique and permanent (required)");
             fs.String("name", &add->name, "", "legal name as it should print (required)");
             fs.String("address", &add->address, "", "address as it should print (required)");
           },
           notAvailable),
       leaf(
           "edit", "Change a client's name or address (admin).",
           "nolt clients edit <id> [--name \"...\"] [--address \"...\"]",
           [edit](FlagSet& fs) {
             fs.String("name", &edit->name, "", "new legal name");
             fs.String("address", &edit->address, "", "new address");
           },
           notAvailable),
       leaf("rm", "Remove a client from the directory (admin).", "nolt clients rm <id>", nullptr,
            notAvailableWithID("a client id", "client id"))}));
  return out;
}

}  // namespace nolt::cli
