#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct DraftSaveOpts {
  std::string input;
  std::string label;
  int64_t draft = 0;
};

}  // namespace

std::vector<command> draftsCommands() {
  auto save = std::make_shared<DraftSaveOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "drafts", "Unfinished quotations, private to you.",
      {leaf("list", "List your drafts.", "nolt drafts list", nullptr, notAvailable),
       leaf(
           "save", "Save an input file as a draft, or overwrite one.",
           "nolt drafts save --input quotation.json [--label \"...\" ] [--draft N]",
           [save](FlagSet& fs) {
             fs.String("input", &save->input, "", "the quotation JSON file, or - for stdin");
             fs.String("label", &save->label, "",
                       "a name to find it by later (defaults to the subject)");
             fs.Int64("draft", &save->draft, 0, "overwrite this draft instead of creating one");
           },
           notAvailable),
       leaf("show", "Print one draft, payload included.", "nolt drafts show <id>", nullptr,
            notAvailableWithID("a draft id", "draft id")),
       leaf("rm", "Delete one of your drafts.", "nolt drafts rm <id>", nullptr,
            notAvailableWithID("a draft id", "draft id"))}));
  return out;
}

}  // namespace nolt::cli
