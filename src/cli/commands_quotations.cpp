#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct InputOpts {
  std::string input;
};

struct RenderOpts {
  std::string input;
  std::string out;
  int64_t draft = 0;
};

struct ListOpts {
  int64_t limit = 20;
  std::string customer;
};

struct ShowOpts {
  int64_t revision = -1;
  bool html = false;
};

void inputFlag(FlagSet& fs, std::string* target) {
  fs.String("input", target, "", "the quotation JSON file, or - for stdin");
}

}  // namespace

std::vector<command> quotationsCommands() {
  auto validate = std::make_shared<InputOpts>();
  auto preview = std::make_shared<InputOpts>();
  auto render = std::make_shared<RenderOpts>();
  auto exportOpts = std::make_shared<RenderOpts>();
  auto nextNumber = std::make_shared<int64_t>();
  auto list = std::make_shared<ListOpts>();
  auto show = std::make_shared<ShowOpts>();
  auto attach = std::make_shared<std::string>();

  std::vector<command> sub;
  sub.push_back(leaf(
      "validate", "Price an input file locally and print the totals, without filing anything.",
      "nolt quotations validate --input quotation.json",
      [validate](FlagSet& fs) { inputFlag(fs, &validate->input); }, notAvailable));
  sub.push_back(leaf(
      "preview", "Ask the server to price the input and show both views it would produce.",
      "nolt quotations preview --input quotation.json",
      [preview](FlagSet& fs) { inputFlag(fs, &preview->input); }, notAvailable));
  sub.push_back(leaf(
      "render", "Render the PDF locally, filing nothing and using no quote number.",
      "nolt quotations render --input quotation.json --out quote.pdf",
      [render](FlagSet& fs) {
        inputFlag(fs, &render->input);
        fs.String("out", &render->out, "", "where to write the PDF (required)");
      },
      notAvailable));
  sub.push_back(leaf(
      "export",
      "Export: allocate the quote number, store a signed revision, render the PDF, and attach it.",
      "nolt quotations export --input quotation.json --out quote.pdf [--draft N]",
      [exportOpts](FlagSet& fs) {
        inputFlag(fs, &exportOpts->input);
        fs.String("out", &exportOpts->out, "", "where to write the PDF (required)");
        fs.Int64("draft", &exportOpts->draft, 0,
                 "also consume this draft, which the server deletes only after the revision is "
                 "stored");
      },
      notAvailable));
  sub.push_back(leaf(
      "next-number", "Preview the next quote number for a client, without allocating it.",
      "nolt quotations next-number --client 2",
      [nextNumber](FlagSet& fs) {
        fs.Int("client", nextNumber.get(), 0, "the client code (required)");
      },
      notAvailable));
  sub.push_back(leaf(
      "list", "List filed quotations, newest first.",
      "nolt quotations list [--limit 20] [--customer N]",
      [list](FlagSet& fs) {
        fs.Int("limit", &list->limit, 20, "how many to show (0 for all)");
        fs.String("customer", &list->customer, "",
                  "only quotations for this client name or quote-number prefix");
      },
      notAvailable));
  sub.push_back(leaf(
      "show", "Show one filed quotation, or one of its revisions.",
      "nolt quotations show <id> [--revision N] [--html]",
      [show](FlagSet& fs) {
        fs.Int("revision", &show->revision, -1, "a specific revision (default: the latest)");
        fs.Bool("html", &show->html, false, "print the stored customer document as HTML");
      },
      notAvailable));
  sub.push_back(leaf("revisions", "List the revisions of one quotation.",
                     "nolt quotations revisions <id>", nullptr,
                     notAvailableWithID("a quotation id", "quotation id")));
  sub.push_back(leaf(
      "attach", "Attach a PDF to an existing revision (when the file was rendered elsewhere).",
      "nolt quotations attach <id> <revision> --pdf quote.pdf",
      [attach](FlagSet& fs) {
        fs.String("pdf", attach.get(), "", "the PDF file to attach (required)");
      },
      notAvailable));
  sub.push_back(leaf("rm", "Delete a quotation and every revision of it (admin).",
                     "nolt quotations rm <id>", nullptr,
                     notAvailableWithID("a quotation id", "quotation id")));

  std::vector<command> out;
  out.push_back(commandGroup("quotations",
                             "Quotations: check, preview, render, export, and the archive.",
                             std::move(sub)));
  return out;
}

}  // namespace nolt::cli
