/*
 * Builds the "quotations" command group and runs its subcommands. Validate, render and export
 * price the input through a core::Quotation held on this machine, while preview, next-number,
 * list, show, revisions and rm send requests through the client. Flag values travel in small
 * option structs: a registration closure binds the fields, and the run closure reads them once the
 * flags are parsed. Handlers check arguments first, then gather what they need, and return early
 * with the failed status, so most bad input stops before any output. Export has the strictest
 * order, because once the server has filed a quotation a later failure must still report it.
 */
#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/errors.h"
#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "cli/attach.h"
#include "cli/command.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "cli/prepare.h"
#include "cli/quotationref.h"
#include "cli/revise.h"
#include "cli/userfiles.h"
#include "core/companyrecords.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/watch.h"
#include "post/pdfobject.h"
#include "util/fields.h"
#include "util/hint.h"
#include "util/json.h"
#include "util/localtime.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {
namespace {

struct InputOpts {
  std::string input;
};

// Shared by two subcommands that register different flags: render binds watch, export binds draft
// and revise, and both bind input and out. A field whose flag is not registered keeps the default
// given here.
struct RenderOpts {
  std::string input;
  std::string out;
  // 0 means no draft; runExport sets the draft context for values above 0.
  int64_t draft = 0;
  std::string revise;  // the filed quotation the export is the next revision of
  bool watch = false;
};

struct ListOpts {
  // 0 turns the limit off, because runList cuts the rows only for a value above 0.
  int64_t limit = 20;
  std::string customer;
};

struct ShowOpts {
  // -1 stands for the latest revision. It cannot be 0, since runShow sends any value from 0 up to
  // the server as a request for that revision.
  int64_t revision = -1;
  bool html = false;
};

// The flag set writes through this pointer when the flags are parsed, so the target must outlive
// this call. Callers pass a field of a struct that the command's closures keep alive.
void inputFlag(FlagSet& fs, std::string* target) {
  fs.String("input", target, "", "the quotation JSON file, or - for stdin");
}

using nlohmann::json;
using nlohmann::ordered_json;

using api::QuotationDetail;
using api::QuotationSummary;
using fields::keyOf;

// The rows whose customer name, quote number or subject holds `needle`, case aside.
std::vector<QuotationSummary> filterQuotations(const std::vector<QuotationSummary>& rows,
                                               std::string_view needle) {
  std::vector<QuotationSummary> out;
  // Matching rows are copied in the order they came, so the list order survives the filter. One
  // matching field is enough, and a row is added once even when several match.
  for (const auto& r : rows) {
    if (containsFold(r.CustomerName, needle) || containsFold(r.QuoteNumber, needle) ||
        containsFold(r.Subject, needle)) {
      out.push_back(r);
    }
  }
  return out;
}

Status runValidate(app& a, const std::string& input) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto prepared = prepare(a, input);
  if (!prepared) return failure(prepared.error());
  // Both views are computed before either is printed, so a failure in the customer view does not
  // leave the internal totals already on screen.
  auto internal = prepared->quotation.GetInternalBreakdown();
  if (!internal) return failure(internal.error());
  auto customer = prepared->quotation.GetCustomerPreview();
  if (!customer) return failure(customer.error());
  ordered_json out;
  out["customer"] = core::toJson(*customer);
  out["customerCode"] = prepared->doc.customerCode;
  out["internal"] = core::toJson(*internal);
  if (auto st = a.emitJSON(out); !st) return st;
  a.line("The input prices cleanly.");
  a.blank();
  printInternalTotals(a, *internal);
  return {};
}

// The server's refusal of the input, with the hints this machine's own pricing gives for the
// same finding: the server sends only its message. Pricing here reads the company record and
// the clients (nothing changes on the server), and its hints are added only when it refuses
// the input with the very message the server gave, so a hint never speaks of another fault.
Error withLocalHints(app& a, const Error& refused, const core::QuotationInput& in) {
  // The cast gives null for an error that is not an HTTP status, such as a failed connection. Of
  // the statuses, 400 and 422 are taken as a refusal of the input; a 500, for example, goes back
  // unchanged and no local pricing is tried.
  const auto* status = as<api::StatusError>(refused);
  if (status == nullptr || (status->StatusCode != 400 && status->StatusCode != 422)) {
    return refused;
  }
  // Local pricing is an extra here, so when it cannot be set up its own error is dropped and the
  // caller still gets the server's refusal.
  auto q = localQuotation(a);
  if (!q) return refused;
  auto local = q->Prepare(in);
  // A local success has no error to compare, so it is tested first. The messages must be equal
  // character for character; a different wording counts as a different fault and adds no hint.
  if (local || local.error().message() != status->Message) return refused;
  Error out = refused;
  for (std::string& h : hintsOf(local.error()))
    out = withHint(out, std::move(h));
  return out;
}

// A view's display text by its field name, as the server wrote it.
std::string display(const ordered_json& view, const char* key) {
  // On a view that is not an object, such as the null that runPreview uses for a missing one, find
  // returns end, so the result is an empty string rather than an exception.
  auto it = view.find(key);
  return it != view.end() && it->is_string() ? it->get<std::string>() : "";
}

Status runPreview(app& a, const std::string& input) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto doc = loadInputDoc(a, input);
  if (!doc) return failure(doc.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  // The input is converted here before it is sent, so a document that cannot be turned into a
  // QuotationInput fails without a pricing request.
  auto in = toQuotationInput(*doc);
  if (!in) return failure(in.error());
  ordered_json answer;
  if (auto st = (*c)->Post("/v1/quotations/prepare", core::toJson(*in), &answer); !st) {
    return failure(withLocalHints(a, st.error(), *in));
  }
  // The views carry no currency; the company record names it. Without it the note is left out,
  // as the note only explains what the views already show.
  json company;
  // A failed request for the company record is passed over on purpose: the priced answer is
  // already in hand and is worth showing without the note.
  if ((*c)->Get("/v1/company", &company)) {
    noteMinorUnits(a, *doc, stringField(company, keyOf(&core::CompanyProfile::Currency)));
  }
  // A view missing from the answer becomes null. It is then emitted as null in the JSON, and its
  // rows in the text output are blank.
  const ordered_json customer =
      answer.is_object() && answer.contains("customer") ? answer["customer"] : ordered_json();
  const ordered_json internal =
      answer.is_object() && answer.contains("internal") ? answer["internal"] : ordered_json();
  ordered_json out;
  out["customer"] = customer;
  out["internal"] = internal;
  if (auto st = a.emitJSON(out); !st) return st;
  a.line("Customer view");
  a.table({}, {{"Subtotal", display(customer, "DisplaySubTotal")},
               {"Discount", display(customer, "DisplayDiscountAmount")},
               {"Grand total", display(customer, "DisplayGrandTotal")}});
  a.blank();
  a.line("Internal view");
  // Only the display strings are filled in, copied from the server's answer, so that
  // printInternalTotals can lay out this view just as it does for runValidate. No amount is
  // recalculated here.
  core::InternalBreakdown view;
  view.DisplayOriginalSubtotal = display(internal, "DisplayOriginalSubtotal");
  view.DisplayMarginalizedSubtotal = display(internal, "DisplayMarginalizedSubtotal");
  view.DisplayRowDiscountTotal = display(internal, "DisplayRowDiscountTotal");
  view.DisplayMarginalizedDiscount = display(internal, "DisplayMarginalizedDiscount");
  view.DisplayGrand = display(internal, "DisplayGrand");
  view.DisplayPpn = display(internal, "DisplayPpn");
  view.DisplayTax = display(internal, "DisplayTax");
  view.DisplayMarginalizedAfterTax = display(internal, "DisplayMarginalizedAfterTax");
  view.DisplayProfit = display(internal, "DisplayProfit");
  printInternalTotals(a, view);
  return {};
}

Status runNextNumber(app& a, int64_t code) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  // The flag defaults to 0, so a missing --client is caught here as well: 0 and 100 are refused, 1
  // and 99 pass. The check comes before the client is created, so a bad code makes no request.
  if (code < 1 || code > 99) {
    return failure(usagef(a.cmd, "--client must be a client code between 1 and 99"));
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/quotations/next-sequence?customerId={}", code), &answer);
      !st) {
    return st;
  }
  const std::string number = stringField(answer, keyOf(&api::NextSequence::Number));
  if (auto st = a.emitJSON(json{{"customerCode", code}, {"quoteNumber", number}}); !st) return st;
  a.line("{}", number);
  a.note("Peeking does not consume it: the next export still gets this number.");
  return {};
}

Status runList(app& a, const ListOpts& o) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/quotations", &answer); !st) return st;
  std::vector<QuotationSummary> rows;
  // An answer without a "quotations" array leaves the rows empty and ends as "No quotations."
  // Inside an array the reading is strict: one row that cannot be converted fails the whole
  // command instead of being skipped.
  if (answer.is_object() && answer.contains("quotations") && answer["quotations"].is_array()) {
    for (const auto& row : answer["quotations"]) {
      auto s = api::quotationFrom(row);
      if (!s) return failure(s.error());
      rows.push_back(std::move(*s));
    }
  }
  // Filtering comes before the limit, so the limit counts matches. With 50 rows, 30 of them
  // matching, and a limit of 20, the user sees 20 matches; cutting first could show far fewer.
  if (!o.customer.empty()) rows = filterQuotations(rows, o.customer);
  // Without the test for a value above 0, a limit of 0 would shrink the list to nothing instead of
  // showing all of it. A limit larger than the row count must not reach resize, which would add
  // blank rows.
  if (o.limit > 0 && static_cast<std::size_t>(o.limit) < rows.size()) {
    rows.resize(static_cast<std::size_t>(o.limit));
  }
  ordered_json out;
  out["count"] = rows.size();
  // The first push_back turns this null into an array. With no rows it stays null, so the JSON
  // then reads count 0 with quotations null, not an empty array.
  out["quotations"] = nullptr;
  for (const auto& r : rows)
    out["quotations"].push_back(fields::write(r));
  if (auto st = a.emitJSON(out); !st) return st;
  if (rows.empty()) {
    a.line("No quotations.");
    return {};
  }
  std::vector<std::vector<std::string>> table;
  for (const auto& r : rows) {
    // The revision is padded to two digits, so 3 prints as "03". The subject is shortened here for
    // the table only; the JSON rows above carry it whole.
    table.push_back({std::to_string(r.ID), r.QuoteNumber, fmt::format("{:02}", r.RevisionNumber),
                     r.CustomerName, r.DisplayGrand, truncate(r.Subject, 40)});
  }
  a.table({"ID", "NUMBER", "REV", "CLIENT", "GRAND TOTAL", "SUBJECT"}, table);
  return {};
}

Status runShow(app& a, const ShowOpts& o) {
  if (auto st = a.requireArgs(1, "a quotation id (see 'nolt quotations list')"); !st) return st;
  auto ref = quotationRef(a, a.args[0]);
  if (!ref) return failure(ref.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  // The reference may hold an id or a quote number. Resolving it to an id comes first, because the
  // request path below is built from the id.
  auto id = quotationID(**c, *ref);
  if (!id) return failure(id.error());
  std::string path = fmt::format("/v1/quotations/{}", *id);
  // Revision 0 is a valid request and gives "?revision=0"; with the default of -1 the query is
  // left off.
  if (o.revision >= 0) path += fmt::format("?revision={}", o.revision);
  json answer;
  if (auto st = (*c)->Get(path, &answer); !st) return st;
  if (o.html) {
    // Only a string: a number would otherwise be shown as its digits.
    auto it =
        answer.is_object() ? answer.find(keyOf(&QuotationDetail::HTMLSnapshot)) : answer.end();
    // The order of the tests matters: the iterator may be end, and the value may be read as a
    // string only once its type is known.
    if (it == answer.end() || !it->is_string() || it->get<std::string>().empty()) {
      return failure(Error("this revision has no stored document"));
    }
    // Returns before emitJSON and the field lines, so the HTML is written alone and can be
    // redirected to a file.
    return a.writeAll(it->get<std::string>());
  }
  // Shown field by field, a missing field blank, and passed on whole: nothing in the answer is
  // refused but a revision that is not a whole number.
  auto revision = wholeField(answer, keyOf(&QuotationSummary::RevisionNumber));
  // The result has two layers: the outer one fails when the field is present but not a whole
  // number, the inner one is empty when there is no value. That is why the line below tests
  // *revision and prints **revision. This check comes before any output.
  if (!revision) return failure(revision.error());
  if (auto st = a.emitJSON(answer); !st) return st;
  a.field("Number", stringField(answer, keyOf(&QuotationSummary::QuoteNumber)));
  a.field("Revision", *revision ? fmt::format("{}", **revision) : "");
  a.field("Customer", stringField(answer, keyOf(&QuotationSummary::CustomerName)));
  a.field("Subject", stringField(answer, keyOf(&QuotationSummary::Subject)));
  a.field("Grand total", stringField(answer, keyOf(&QuotationSummary::DisplayGrand)));
  a.field("Issued", stringField(answer, keyOf(&QuotationSummary::CreatedAt)));
  return {};
}

Status runRevisions(app& a) {
  if (auto st = a.requireArgs(1, "a quotation id"); !st) return st;
  auto ref = quotationRef(a, a.args[0]);
  if (!ref) return failure(ref.error());
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = quotationID(**c, *ref);
  if (!id) return failure(id.error());
  json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/quotations/{}/revisions", *id), &answer); !st) {
    return st;
  }
  const std::string key(keyOf(&api::RevisionList::Revisions));
  // A missing list becomes null. It then skips the loop, is emitted as null in the JSON, and ends
  // in the "No revisions." line.
  json revisions = answer.is_object() && answer.contains(key) ? answer[key] : json();
  std::vector<std::vector<std::string>> table;
  if (revisions.is_array()) {
    for (const auto& r : revisions) {
      // Every entry is checked while the table is built, before the JSON is emitted, so one
      // malformed revision stops the command with no partial output. The JSON itself passes on the
      // server's list unchanged.
      const std::optional<int64_t> n = exactInt64(r);
      if (!n) {
        return failure(errorf("read server response: a revision must be a whole number, got {}",
                              describeJSON(r)));
      }
      table.push_back({fmt::format("{:02}", *n)});
    }
  }
  ordered_json out;
  out["id"] = *id;
  out["revisions"] = revisions;
  if (auto st = a.emitJSON(out); !st) return st;
  if (table.empty()) {
    a.line("No revisions.");
    return {};
  }
  a.table({"REVISION"}, table);
  a.note("Each revision is immutable: an edit adds the next one rather than changing this.");
  return {};
}

// "--out" is the caller's choice of file and must be given; blanks count as missing.
Status requireOut(app& a, const std::string& out) {
  // Trimming serves the test alone. The path is used later exactly as given, so a name with a
  // space at either end keeps it.
  if (trimSpace(out).empty()) {
    return failure(usagef(a.cmd, "--out is required; naming the file is the caller's job here"));
  }
  return {};
}

// A character as the warning shows it: itself, or U+XXXX when it would not be seen (a format
// or bidirectional control, a combining mark on nothing, a non-character).
std::string showCharacter(char32_t c) {
  // The ranges are inclusive at both ends. U+200B is shown as "U+200B" and U+0301 as "U+0301",
  // padded to at least four digits, while an ordinary letter such as U+00E9 falls through and is
  // appended as UTF-8.
  const bool invisible = (c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) ||
                         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
                         c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF) || c == 0x180E;
  if (invisible) return fmt::format("U+{:04X}", static_cast<uint32_t>(c));
  std::string out;
  utf8::append(out, c);
  return out;
}

// What the document the customer gets differs from the input: said on standard error, once
// per render.
void warnDocument(app& a, const core::Quotation& q) {
  if (q.UsedBuiltInLogo()) {
    a.warn(
        "the company logo is not a PNG picture the document can show; it shows the built-in "
        "logo instead");
  }
  for (const render::UnshowableText& u : q.Unshowable()) {
    // Caps the list, not the count: with 12 unshowable characters in a field the warning says 12,
    // names the first ten and ends with an ellipsis. With exactly ten there is no ellipsis.
    constexpr std::size_t kShown = 10;
    std::string list;
    for (std::size_t i = 0; i < u.characters.size() && i < kShown; ++i)
      list += (i > 0 ? ", " : "") + showCharacter(u.characters[i]);
    if (u.characters.size() > kShown) list += ", …";
    a.warn("the document cannot show {} character{} in \"{}\" ({}); they print as empty boxes",
           u.characters.size(), u.characters.size() == 1 ? "" : "s", u.field, list);
  }
}

Status runWatch(app& a, const RenderOpts& o);

Status runRender(app& a, const RenderOpts& o) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  if (auto st = requireOut(a, o.out); !st) return st;
  // The watch branches off before anything is loaded, because runWatch makes its own checks and
  // reads the input again on every turn.
  if (o.watch) return runWatch(a, o);
  auto prepared = prepare(a, o.input);
  if (!prepared) return failure(prepared.error());
  // The whole document is built in memory before the output file is touched, so a rendering
  // failure leaves a PDF already at that path as it was.
  auto pdf = prepared->quotation.RenderPDF();
  if (!pdf) return failure(wrap(pdf.error(), "render the quotation"));
  warnDocument(a, prepared->quotation);
  if (auto st = writeFile(o.out, *pdf); !st) return st;
  ordered_json out;
  out["bytes"] = pdf->size();
  out["filed"] = false;
  out["out"] = o.out;
  if (auto st = a.emitJSON(out); !st) return st;
  // Written to standard output, the document is all that may go there.
  if (platform::namesStandardOutput(o.out)) {
    a.note("Wrote {} ({} bytes). Nothing was filed; use 'export' to file it.", o.out, pdf->size());
  } else {
    a.line("Wrote {} ({} bytes). Nothing was filed; use 'export' to file it.", o.out, pdf->size());
  }
  return {};
}

// The clock time of a watch line, local.
std::string clockNow() {
  const std::tm local =
      localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

// How many pages the document has, read back from the bytes the writer produced; 0 when they
// do not read, which only the line that reports it would show.
std::size_t pageCount(std::string_view pdf) {
  // Takes the object offsets from the cross-reference data, then counts the page objects found
  // through them.
  auto offsets = post::parseXrefOffsets(pdf);
  return offsets ? post::pageObjectNumbers(pdf, *offsets).size() : 0;
}

// One turn of the watch: the input read again and priced with the session's server data, the
// PDF written in place of the last one. Nothing here ends the watch.
void renderTurn(app& a, core::Quotation& q, const RenderOpts& o, bool& unitsNoted) {
  // Reports the error and its hints and returns nothing, so "return fail(...)" ends this turn
  // while the loop in runWatch goes on. A half-edited input therefore costs one warning, and the
  // next save is tried afresh.
  auto fail = [&](const Error& err) {
    a.warn("{}  {}", clockNow(), err);
    printHints(a, err);
  };
  auto doc = loadInputDoc(a, o.input);
  if (!doc) return fail(doc.error());
  auto in = toQuotationInput(*doc);
  if (!in) return fail(in.error());
  // The same Quotation is prepared again on each turn, which is what lets the watch reuse the
  // server data read at its start.
  if (auto st = q.Prepare(*in); !st) return fail(st.error());
  // Once per watch: the company's currency does not change while it runs.
  if (!unitsNoted) noteMinorUnits(a, *doc, q.Data.Currency);
  // Set only after a turn has loaded and priced its input. If the first save is invalid the flag
  // stays false, and the note comes with the first input that does price.
  unitsNoted = true;
  auto pdf = q.RenderPDF();
  if (!pdf) return fail(wrap(pdf.error(), "render the quotation"));
  warnDocument(a, q);
  // Reached only when pricing and rendering both worked, so a turn that fails earlier leaves the
  // last good PDF in place.
  if (auto st = writeFile(o.out, *pdf); !st) return fail(st.error());
  const std::size_t pages = pageCount(*pdf);
  if (platform::namesStandardOutput(o.out)) {
    a.note("{}  {}: {} page{}, grand total {} {}", clockNow(), o.out, pages, pages == 1 ? "" : "s",
           q.Data.Currency, q.Data.DisplayGrandTotal);
  } else {
    a.line("{}  {}: {} page{}, grand total {} {}", clockNow(), o.out, pages, pages == 1 ? "" : "s",
           q.Data.Currency, q.Data.DisplayGrandTotal);
    // Whoever reads the lines (a terminal, a pipe to another tool) sees each render as it ends.
    a.out.flush();
  }
}

// Renders, then renders again each time the input is saved, until interrupted: Ctrl-C ends the
// process as it ends any command, and the writer leaves no temporary file behind.
Status runWatch(app& a, const RenderOpts& o) {
  // Standard input has no file whose saves could be watched, so it is refused before the watch is
  // opened.
  if (o.input == "-") {
    return failure(usagef(a.cmd, "--watch needs --input to name a file, not standard input"));
  }
  if (a.wantsJSON()) {
    return failure(
        usagef(a.cmd, "--watch prints a line per render and cannot be used with --json"));
  }
  // The missing --input fails as it does without --watch.
  if (o.input.empty()) return failure(loadInputDoc(a, o.input).error());
  // Watching starts first, so a save made during the first render is not missed.
  auto watch = platform::FileWatch::open(platform::pathFromUtf8(o.input));
  if (!watch) return failure(wrap(watch.error(), fmt::format("watch {}", o.input)));
  auto q = localQuotation(a);
  if (!q) return failure(q.error());
  a.note(
      "Watching {} until Ctrl-C. The company record, units, labels and clients were read from "
      "the server once; start the watch again to read them anew.",
      o.input);
  bool unitsNoted = false;
  // The first turn comes before the first wait, so a PDF is produced at once without a save. The
  // loop has no successful exit: it leaves this function only when waiting for the next change
  // fails.
  for (;;) {
    renderTurn(a, *q, o, unitsNoted);
    if (auto st = watch->next(); !st) {
      return failure(wrap(st.error(), fmt::format("watch {}", o.input)));
    }
  }
}

// The text after the last "/" of the URL; empty when there is none after it.
std::string shortIDFromVerifyURL(std::string_view url) {
  // "a/b/xyz" gives "xyz" and "a/b/" gives an empty string. Text with no slash at all is returned
  // whole.
  std::size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// After the server filed the quotation, a later failure must not hide what exists now.
void warnFiled(app& a, const core::Quotation& q, const RenderOpts& o) {
  const auto& d = q.Data;
  // The message pads the revision to two digits, while the suggested command uses the plain
  // number: revision 3 reads "revision 03" here and "3" as the argument to attach.
  std::string what = fmt::format("the server filed quotation {} (id {}, revision {:02})",
                                 d.QuoteNumber.empty() ? "without a number" : d.QuoteNumber,
                                 q.ExportedID(), d.RevisionID);
  const std::string id = std::to_string(q.ExportedID());
  const std::string revision = std::to_string(d.RevisionID);
  // The PDF at the path the user chose is preferred, then the recovery copy. Both commands need a
  // positive id, so without one the last branch merely states that the PDF was not attached.
  if (q.PDFWritten() && q.ExportedID() > 0) {
    a.warn("{}; finish it with: {}", what,
           commandLine({"nolt", "quotations", "attach", id, revision, "--pdf", o.out}));
  } else if (!q.RecoveryPath().empty() && q.ExportedID() > 0) {
    a.warn("{}; its PDF is kept in {}; finish it with: {}", what, q.RecoveryPath(),
           commandLine({"nolt", "quotations", "attach", id, revision, "--pdf", q.RecoveryPath()}));
  } else {
    a.warn("{}; its PDF was not attached", what);
  }
}

Status runExport(app& a, const RenderOpts& o) {
  if (auto st = a.requireArgs(0, "no arguments"); !st) return st;
  if (auto st = requireOut(a, o.out); !st) return st;
  // The reference is parsed before the input is priced, so a malformed --revise fails early. It is
  // applied further down, once there is a Quotation to apply it to.
  std::optional<QuotationRef> revised;
  if (!o.revise.empty()) {
    auto ref = quotationRef(a, o.revise);
    if (!ref) return failure(ref.error());
    revised = std::move(*ref);
  }
  auto prepared = prepare(a, o.input);
  if (!prepared) return failure(prepared.error());
  core::Quotation& q = prepared->quotation;
  // The draft and the revision must both be set before ExportTo, which does the filing. If either
  // step fails, the command ends with nothing exported.
  if (o.draft > 0) {
    if (auto st = q.SetDraftContext(o.draft); !st) return st;
  }
  if (revised) {
    if (auto st = reviseContext(a, q, *revised); !st) return st;
  }
  if (auto st = q.ExportTo(o.out); !st) {
    // A failed export is sorted into three cases, the surest first. If the server is known to have
    // filed it, the user is told how to finish. If it may have, the user is told to check the list
    // before retrying, as a blind retry could file it twice. Otherwise the error goes back as it
    // is.
    if (q.Exported()) {
      warnDocument(a, q);
      warnFiled(a, q, o);
      return failure(toldAnswerLost(st.error()));
    }
    if (q.MaybeFiled()) {
      // Whatever number the answer did show helps find the record in the list.
      const std::string& shown = q.AnsweredNumber();
      a.warn("the quotation may have been filed{}; check 'nolt quotations list' before retrying",
             shown.empty() ? "" : fmt::format(" (the answer named {})", quote(shown)));
      return failure(toldAnswerLost(st.error()));
    }
    return st;
  }
  warnDocument(a, q);
  // Makes sense only after a successful export that asked for a revision; a plain export has
  // nothing to compare.
  if (revised) warnNotRevised(a, q);
  const std::string url = q.VerifyURL();
  const std::string shortID = shortIDFromVerifyURL(url);
  ordered_json out;
  out["customerCode"] = prepared->doc.customerCode;
  out["grandTotal"] = q.Data.DisplayGrandTotal;
  out["out"] = o.out;
  out["quoteNumber"] = q.Data.QuoteNumber;
  out["revision"] = q.Data.RevisionID;
  out["shortId"] = shortID;
  out["verifyUrl"] = url;
  if (auto st = a.emitJSON(out); !st) return st;
  a.field("Quotation", q.Data.QuoteNumber);
  a.field("Revision", fmt::format("{:02}", q.Data.RevisionID));
  a.field("Grand total", q.Data.DisplayGrandTotal);
  a.field("PDF", o.out);
  // Without a short id there is nothing to pass to the verify command, so the field and the note
  // are left out. The JSON above still carries both keys, empty or not.
  if (!shortID.empty()) {
    a.field("Verify", url);
    a.note("Check it with: {}", commandLine({"nolt", "verify", shortID}));
  }
  return {};
}

// "quotation 5 (Q-02-2026-0011, revision 03)": the number is the one printed on the documents.
Result<std::string> quotationSubject(app& a, int64_t id) {
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/quotations/{}", id), &answer); !st) {
    return failure(st.error());
  }
  const std::string number = stringField(answer, keyOf(&QuotationSummary::QuoteNumber));
  auto revision = wholeField(answer, keyOf(&QuotationSummary::RevisionNumber));
  if (!revision) return failure(revision.error());
  // The wording falls back step by step: with no number just the id is named, and with a number
  // but no revision the revision is left out. A revision of the wrong type is an error instead,
  // which stops runRemove before it asks.
  if (number.empty()) return fmt::format("quotation {}", id);
  if (!*revision) return fmt::format("quotation {} ({})", id, number);
  return fmt::format("quotation {} ({}, revision {:02})", id, number, **revision);
}

Status runRemove(app& a) {
  if (auto st = a.requireArgs(1, "a quotation id"); !st) return st;
  auto ref = quotationRef(a, a.args[0]);
  if (!ref) return failure(ref.error());
  // A number is looked up only when the question can be put or is skipped, so a run that will
  // be refused makes no request.
  std::string subject = describeRef(*ref);
  // When the argument was a quote number, this id is not yet the one to delete; the lookup below
  // replaces it. Both conditions that allow the run to go on, assumeYes and willAsk, are covered
  // there.
  int64_t id = ref->id;
  if (!ref->number.empty() && (a.assumeYes || a.willAsk())) {
    auto c = a.client();
    if (!c) return failure(c.error());
    auto found = quotationID(**c, *ref);
    if (!found) return failure(found.error());
    id = *found;
    subject = fmt::format("quotation {}", id);
  }
  // The longer name costs another request, so it is fetched only when someone will read the
  // question. If the quotation cannot be read, the run ends here and nothing is deleted.
  if (a.willAsk()) {
    auto named = quotationSubject(a, id);
    if (!named) return failure(named.error());
    subject = *named;
  }
  // Must stay ahead of the delete request: any status other than success, including a refusal,
  // returns before the server is asked to remove anything.
  if (auto st = a.confirm(
          fmt::format("Delete {} and all its revisions? This cannot be undone.", subject));
      !st) {
    return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  // Uses the id resolved before the question, so the quotation deleted is the one the user was
  // shown.
  if (auto st = (*c)->Delete(fmt::format("/v1/quotations/{}", id)); !st) return st;
  if (auto st = a.emitJSON(json{{"removed", id}}); !st) return st;
  a.line("Deleted quotation {}.", id);
  return {};
}

}  // namespace

// The option structs are held by shared_ptr because the closures outlive this function. Each pair
// of closures copies the same pointer, so what flag parsing stores is what the run closure reads.
std::vector<command> quotationsCommands() {
  auto validate = std::make_shared<InputOpts>();
  auto preview = std::make_shared<InputOpts>();
  auto render = std::make_shared<RenderOpts>();
  // A separate struct from the one for render, although the type is the same, so flags given to
  // one command cannot show up in the other.
  auto exportOpts = std::make_shared<RenderOpts>();
  // Value-initialised to 0, which runNextNumber refuses as a client code.
  auto nextNumber = std::make_shared<int64_t>();
  auto list = std::make_shared<ListOpts>();
  auto show = std::make_shared<ShowOpts>();

  std::vector<command> sub;
  sub.push_back(leaf(
      "validate", "Price an input file locally and print the totals, without filing anything.",
      "nolt quotations validate --input quotation.json",
      [validate](FlagSet& fs) { inputFlag(fs, &validate->input); },
      [validate](app& a) { return runValidate(a, validate->input); }));
  sub.push_back(leaf(
      "preview", "Ask the server to price the input and show both views it would produce.",
      "nolt quotations preview --input quotation.json",
      [preview](FlagSet& fs) { inputFlag(fs, &preview->input); },
      [preview](app& a) { return runPreview(a, preview->input); }));
  sub.push_back(leaf(
      "render", "Render the PDF locally, filing nothing and using no quote number.",
      "nolt quotations render --input quotation.json --out quote.pdf [--watch]",
      [render](FlagSet& fs) {
        inputFlag(fs, &render->input);
        fs.String("out", &render->out, "", "where to write the PDF (required)");
        fs.Bool("watch", &render->watch, false,
                "render again each time the input file is saved, until Ctrl-C");
      },
      [render](app& a) { return runRender(a, *render); }));
  sub.push_back(leaf(
      "export",
      "Export: allocate the quote number, store a signed revision, render the PDF, and attach it.",
      "nolt quotations export --input quotation.json --out quote.pdf [--draft N] "
      "[--revise <id>]",
      [exportOpts](FlagSet& fs) {
        inputFlag(fs, &exportOpts->input);
        fs.String("out", &exportOpts->out, "", "where to write the PDF (required)");
        fs.Int64("draft", &exportOpts->draft, 0,
                 "also consume this draft, which the server deletes only after the revision is "
                 "stored");
        fs.String("revise", &exportOpts->revise, "",
                  "file the input as the next revision of this filed quotation (an id or quote "
                  "number), which keeps its number");
      },
      [exportOpts](app& a) { return runExport(a, *exportOpts); }));
  sub.push_back(leaf(
      "next-number", "Preview the next quote number for a client, without allocating it.",
      "nolt quotations next-number --client 2",
      [nextNumber](FlagSet& fs) {
        // Only a raw pointer is handed over; the integer stays alive because both closures of this
        // command hold the shared_ptr.
        fs.Int("client", nextNumber.get(), 0, "the client code (required)");
      },
      [nextNumber](app& a) { return runNextNumber(a, *nextNumber); }));
  sub.push_back(leaf(
      "list", "List filed quotations, newest first.",
      "nolt quotations list [--limit 20] [--customer N]",
      [list](FlagSet& fs) {
        fs.Int("limit", &list->limit, 20, "how many to show (0 for all)");
        fs.String("customer", &list->customer, "",
                  "only quotations for this client name or quote-number prefix");
      },
      [list](app& a) { return runList(a, *list); }));
  sub.push_back(leaf(
      "show", "Show one filed quotation, or one of its revisions.",
      "nolt quotations show <id> [--revision N] [--html]",
      [show](FlagSet& fs) {
        fs.Int("revision", &show->revision, -1, "a specific revision (default: the latest)");
        fs.Bool("html", &show->html, false, "print the stored customer document as HTML");
      },
      [show](app& a) { return runShow(a, *show); }));
  sub.push_back(leaf("revisions", "List the revisions of one quotation.",
                     "nolt quotations revisions <id>", nullptr, runRevisions));
  sub.push_back(reopenCommand());
  sub.push_back(attachCommand());
  // No flags to register, so the closure is null and runRemove is passed directly. Its one
  // argument is checked inside the handler.
  sub.push_back(leaf("rm", "Delete a quotation and every revision of it (admin).",
                     "nolt quotations rm <id>", nullptr, runRemove));

  std::vector<command> out;
  out.push_back(commandGroup("quotations",
                             "Quotations: check, preview, render, export, and the archive.",
                             std::move(sub)));
  return out;
}

}  // namespace nolt::cli
