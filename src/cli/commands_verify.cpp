#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct VerifyOpts {
  std::string number;
  std::string amount;
};

}  // namespace

std::vector<command> verifyCommands() {
  auto opts = std::make_shared<VerifyOpts>();
  std::vector<command> out;
  out.push_back(leaf(
      "verify", "Check a printed document's verification code, as a customer would.",
      "nolt verify <short-id> [--number <quote-number>] [--amount <grand-total>]",
      [opts](FlagSet& fs) {
        fs.String("number", &opts->number, "",
                  "also assert the quotation number printed on the document");
        fs.String("amount", &opts->amount, "",
                  "also assert the grand total printed on the document");
      },
      notAvailable));
  return out;
}

}  // namespace nolt::cli
