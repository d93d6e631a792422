/*
 * Prints what a quotation input file looks like: its JSON Schema, or a sample document followed by
 * the field reference. The two flag values live behind shared pointers that both lambdas capture,
 * so the values set while flags are parsed are the ones runSchema receives later.
 */
#include <memory>

#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/commands.h"
#include "cli/inputfile.h"

namespace nolt::cli {
namespace {

Status runSchema(app& a, bool blank, bool jsonSchema) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  // The schema branch returns early, so --json-schema wins when --blank is given as well.
  if (jsonSchema) {
    const nlohmann::ordered_json schema = inputJSONSchema();
    if (auto st = a.emitJSON(schema); !st) return st;
    a.line("{}", multiline(schema.dump(2)));
    return {};
  }
  const std::string_view document = blank ? schemaSkeleton() : schemaExample();
  const std::string reference = inputReference();
  // The sample goes into the JSON as one string holding the whole document, not as a nested
  // object.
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
  auto jsonSchema = std::make_shared<bool>();
  std::vector<command> out;
  out.push_back(leaf(
      "schema", "Print an example quotation input file, and the field reference.",
      "nolt schema [--blank]",
      [blank, jsonSchema](FlagSet& fs) {
        fs.Bool("blank", blank.get(), false, "print an empty skeleton instead of a worked example");
        fs.Bool("json-schema", jsonSchema.get(), false,
                "print the input file's JSON Schema instead, for an editor to check the file as "
                "it is typed");
      },
      [blank, jsonSchema](app& a) { return runSchema(a, *blank, *jsonSchema); }));
  return out;
}

}  // namespace nolt::cli
