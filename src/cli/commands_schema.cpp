#include <memory>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/input.h"

namespace nolt::cli {
namespace {

Status runSchema(app& a, bool blank) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  const std::string_view document = blank ? schemaSkeleton() : schemaExample();
  const std::string reference = inputReference();
  nlohmann::json v = {{"example", document}, {"reference", reference}};
  if (auto st = a.emitJSON(v); !st) return st;
  a.line("{}", multiline(document));
  a.line("");
  a.line("{}", multiline(reference));
  return {};
}

}  // namespace

std::vector<command> schemaCommands() {
  auto blank = std::make_shared<bool>();
  std::vector<command> out;
  out.push_back(leaf(
      "schema", "Print an example quotation input file, and the field reference.",
      "nolt schema [--blank]",
      [blank](FlagSet& fs) {
        fs.Bool("blank", blank.get(), false, "print an empty skeleton instead of a worked example");
      },
      [blank](app& a) { return runSchema(a, *blank); }));
  return out;
}

}  // namespace nolt::cli
