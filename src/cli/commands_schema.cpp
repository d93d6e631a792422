#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {

std::vector<command> schemaCommands() {
  auto blank = std::make_shared<bool>();
  std::vector<command> out;
  out.push_back(leaf(
      "schema", "Print an example quotation input file, and the field reference.",
      "nolt schema [--blank]",
      [blank](FlagSet& fs) {
        fs.Bool("blank", blank.get(), false, "print an empty skeleton instead of a worked example");
      },
      notAvailable));
  return out;
}

}  // namespace nolt::cli
