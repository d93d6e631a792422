#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/helpers.h"
#include "cli/inputfile.h"
#include "util/text.h"

namespace nolt::cli {

using api::draftFrom;
using api::DraftSummary;
using api::listField;
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct DraftSaveOpts {
  std::string input;
  std::string label;
  int64_t draft = 0;
};

// The bytes of the JSON object `text` begins with (after white space and a byte-order mark),
// up to and including its closing brace. `text` must be known to begin with a valid object.
std::string_view firstObject(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  int depth = 0;
  bool inString = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return text.substr(start, i + 1 - start);
    }
  }
  return text.substr(start);
}

std::string draftName(const DraftSummary& d) {
  for (const std::string* name : {&d.Label, &d.Subject, &d.CustomerName}) {
    if (!name->empty()) return *name;
  }
  return "(untitled)";
}

Status runList(app& a) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/drafts", &answer); !st) return st;
  auto list = listField(answer, "drafts", "draft list");
  if (!list) return failure(list.error());
  std::vector<DraftSummary> drafts;
  ordered_json rows = ordered_json::array();
  for (const auto& row : *list) {
    auto d = draftFrom(row);
    if (!d) return failure(d.error());
    rows.push_back(toJson(*d));
    drafts.push_back(std::move(*d));
  }
  if (auto st = a.emitJSON(ordered_json{{"count", drafts.size()}, {"drafts", rows}}); !st) {
    return st;
  }
  if (drafts.empty()) {
    a.line("No drafts.");
    return {};
  }
  std::vector<std::vector<std::string>> table;
  for (const auto& d : drafts) {
    table.push_back({std::to_string(d.ID), truncate(draftName(d), 44), d.CustomerName,
                     std::to_string(d.ItemCount), d.UpdatedAt});
  }
  a.table({"ID", "NAME", "CLIENT", "ITEMS", "SAVED"}, table);
  return {};
}

Status runSave(app& a, const DraftSaveOpts& opts) {
  if (auto st = a.requireArgs(0, ""); !st) return st;
  // An empty --input is the same usage error every command with an input file gives.
  if (opts.input.empty()) return failure(loadInputDoc(a, opts.input).error());
  // Read once, so standard input serves both the checks and the payload.
  auto bytes = readInputFile(opts.input, a.inFd);
  if (!bytes) return failure(bytes.error());
  auto doc = ParseInputDoc(*bytes, opts.input);
  if (!doc) return failure(doc.error());
  warnIgnoredPercents(a, *doc);
  // The payload is the file's own text, so the draft comes back exactly as it was written;
  // whatever follows the object in the file is not part of it.
  const std::string_view payload = firstObject(*bytes);
  json body = {{"customerId", doc->customerCode},
               {"customerName", ""},
               {"id", opts.draft},
               {"itemCount", doc->items.size()},
               {"label", opts.label.empty() ? doc->subject : opts.label},
               {"payload", nullptr},
               {"subject", doc->subject}};
  std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  // Keys are written in order and every quote inside a value is escaped, so this is the key.
  constexpr std::string_view kSlot = ",\"payload\":null,";
  const std::size_t slot = text.find(kSlot);
  if (slot == std::string::npos) return failure(Error("encode API request: no payload slot"));
  text.replace(slot, kSlot.size(), fmt::format(",\"payload\":{},", payload));
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Post("/v1/drafts", api::JsonBody::Text(std::move(text)), &answer); !st) {
    return st;
  }
  auto saved = draftFrom(answer);
  if (!saved) return failure(saved.error());
  // The server saved something, but without its id the user cannot name it again.
  if (saved->ID <= 0) {
    const bool given = answer.contains("id") && !answer["id"].is_null();
    return failure(
        errorf("read server response: {}; check 'nolt drafts list'",
               given ? fmt::format("the saved draft's id is {}, not a positive number", saved->ID)
                     : std::string("the answer gives the saved draft no id")));
  }
  if (auto st = a.emitJSON(
          json{{"id", saved->ID}, {"label", body["label"]}, {"updatedAt", saved->UpdatedAt}});
      !st) {
    return st;
  }
  a.line("Saved draft {}.", saved->ID);
  return {};
}

Status runShow(app& a) {
  if (auto st = a.requireArgs(1, "a draft id"); !st) return st;
  auto id = a.parseID("draft id", a.args[0]);
  if (!id) return failure(id.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  ordered_json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/drafts/{}", *id), &answer); !st) return st;
  if (!answer.is_object()) {
    return failure(Error("read server response: the draft is not an object"));
  }
  // The draft is a map, not a record: its keys come out sorted at every level, whatever order
  // the server sent them in.
  if (auto st = a.emitJSON(json(answer)); !st) return st;
  auto payload = answer.find("payload");
  if (payload == answer.end() || !payload->is_object()) {
    return failure(Error("read server response: the draft has no input document"));
  }
  // The input document alone, so the output can be saved and used as an input file again.
  a.line("{}", multiline(payload->dump(2, ' ', false, json::error_handler_t::replace)));
  return {};
}

// "draft 3 (Pumps for Cikarang)": ids are easy to mistype, labels are what people remember.
Result<std::string> draftSubject(app& a, int64_t id) {
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/drafts/{}", id), &answer); !st) {
    return failure(st.error());
  }
  std::string label;
  if (answer.is_object()) {
    for (const char* key : {"label", "subject"}) {
      auto it = answer.find(key);
      if (it != answer.end() && it->is_string() && !trimSpace(it->get<std::string>()).empty()) {
        label = truncate(it->get<std::string>(), 60);
        break;
      }
    }
  }
  if (label.empty()) return fmt::format("draft {} (no label)", id);
  return fmt::format("draft {} ({})", id, label);
}

Status runRemove(app& a) {
  if (auto st = a.requireArgs(1, "a draft id"); !st) return st;
  auto id = a.parseID("draft id", a.args[0]);
  if (!id) return failure(id.error());
  std::string subject = fmt::format("draft {}", *id);
  if (a.willAsk()) {
    auto named = draftSubject(a, *id);
    if (!named) return failure(named.error());
    subject = *named;
  }
  if (auto st = a.confirm(fmt::format("Delete {}?", subject)); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  if (auto st = (*c)->Delete(fmt::format("/v1/drafts/{}", *id)); !st) return st;
  if (auto st = a.emitJSON(json{{"removed", *id}}); !st) return st;
  a.line("Deleted draft {}.", *id);
  return {};
}

}  // namespace

std::vector<command> draftsCommands() {
  auto save = std::make_shared<DraftSaveOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "drafts", "Unfinished quotations, private to you.",
      {leaf("list", "List your drafts.", "nolt drafts list", nullptr, runList),
       leaf(
           "save", "Save an input file as a draft, or overwrite one.",
           "nolt drafts save --input quotation.json [--label \"...\" ] [--draft N]",
           [save](FlagSet& fs) {
             fs.String("input", &save->input, "", "the quotation JSON file, or - for stdin");
             fs.String("label", &save->label, "",
                       "a name to find it by later (defaults to the subject)");
             fs.Int64("draft", &save->draft, 0, "overwrite this draft instead of creating one");
           },
           [save](app& a) { return runSave(a, *save); }),
       leaf("show", "Print one draft, payload included.", "nolt drafts show <id>", nullptr,
            runShow),
       leaf("rm", "Delete one of your drafts.", "nolt drafts rm <id>", nullptr, runRemove)}));
  return out;
}

}  // namespace nolt::cli
