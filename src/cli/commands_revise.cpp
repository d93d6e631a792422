/*
 * Turns the stored input of a filed quotation back into an editable input file, and links a new
 * quotation to the one it revises. runReopen fetches a quotation and gives its stored JSON to
 * reopenedInputText, which maps it with inputDocFrom, strips the defaults and parses the result
 * again; runReopen then writes it to a file or standard output. reviseContext looks up the
 * quotation being revised and records its number and latest revision on the new one.
 * warnNotRevised compares against that recorded number, so it has to come after reviseContext and
 * after the server's number is in the quotation's data.
 */
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/display.h"
#include "cli/revise.h"
#include "cli/userfiles.h"
#include "core/tax.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "util/fields.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The stored input is read as any answer is (types and ranges checked, missing values empty),
// but a key the input file cannot carry is remembered: left out silently, the file would price
// differently from the revision it came from without anyone knowing.
struct StoredInputDialect : api::AnswerDialect {
  std::vector<std::string>* dropped = nullptr;

  // Returns success so that reading goes on past the key. A nested key is recorded with its
  // parent: key b under where.key a becomes a.b, while an empty where.key leaves plain b.
  Status unknown(std::string_view key, Path where) {
    if (dropped != nullptr) {
      dropped->push_back(where.key.empty() ? std::string(key)
                                           : fmt::format("{}.{}", where.key, key));
    }
    return {};
  }
};

// Values that read as their default are left out, so the file shows what was chosen (a line
// with parts has no quantity or price of its own, a switched-off discount no zero beside it).
void dropDefaults(ordered_json& v) {
  if (v.is_array()) {
    // Elements are cleaned but not removed, so lines and parts keep their places, even one that
    // ends up as {}.
    for (auto& e : v)
      dropDefaults(e);
    return;
  }
  if (!v.is_object()) return;
  for (auto it = v.begin(); it != v.end();) {
    const ordered_json& e = it.value();
    // Floating-point zeros and empty objects are not in this list and stay. The test runs before
    // the descent, so an object whose members all go is kept as {}.
    const bool isDefault =
        e.is_null() || (e.is_string() && e.get_ref<const std::string&>().empty()) ||
        (e.is_boolean() && !e.get<bool>()) || (e.is_number_integer() && e.get<int64_t>() == 0) ||
        (e.is_array() && e.empty());
    if (isDefault) {
      // erase hands back the next member, so the loop must not step again here. It also
      // invalidates e, which must not be read after it.
      it = v.erase(it);
    } else {
      dropDefaults(it.value());
      ++it;
    }
  }
}

// The file's amounts are signed 64-bit; the request's are unsigned.
Error tooCostly(uint64_t cost) {
  return errorf("a unit cost of {} is beyond what an input file holds", cost);
}

struct ReopenOpts {
  // -1 means no revision was asked for, which leaves an explicit 0 to be refused as a mistake.
  int64_t revision = -1;
  std::string out;
  bool force = false;
};

// An existing file is the user's work, maybe an edit not yet filed: kept unless --force. A pipe
// or a device (/dev/stdout) is written to, not replaced, so it is no one's work to lose.
Status refuseExisting(const ReopenOpts& o) {
  if (o.force) return {};
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link still counts as an existing
  // file and is refused.
  const auto st = std::filesystem::symlink_status(platform::pathFromUtf8(o.out), ec);
  if (ec || !std::filesystem::exists(st)) return {};
  if (std::filesystem::is_fifo(st) || std::filesystem::is_character_file(st)) return {};
  if (std::filesystem::is_symlink(st)) {
    // /dev/stdout is commonly a link, so the target decides here. A link to a regular file falls
    // through to the refusal.
    const auto target = std::filesystem::status(platform::pathFromUtf8(o.out), ec);
    if (!ec && (std::filesystem::is_fifo(target) || std::filesystem::is_character_file(target))) {
      return {};
    }
  }
  return failure(errorf("{} already exists; pass --force to replace it", quote(o.out)));
}

Status runReopen(app& a, const ReopenOpts& o) {
  if (auto st = a.requireArgs(1, "a quotation id or quote number (see 'nolt quotations list')");
      !st) {
    return st;
  }
  auto ref = quotationRef(a, a.args[0]);
  if (!ref) return failure(ref.error());
  if (o.revision == 0 || o.revision < -1) {
    return failure(usagef(
        a.cmd, fmt::format("--revision must be a revision number from 1, got {}", o.revision)));
  }
  const bool toFile = !trimSpace(o.out).empty();
  if (toFile) {
    if (auto st = refuseExisting(o); !st) return st;
  }
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = quotationID(**c, *ref);
  if (!id) return failure(id.error());
  std::string path = fmt::format("/v1/quotations/{}", *id);
  if (o.revision > 0) path += fmt::format("?revision={}", o.revision);
  json answer;
  if (auto st = (*c)->Get(path, &answer); !st) return st;
  auto detail = api::readAnswer<api::QuotationDetail>(answer, "the quotation");
  if (!detail) return failure(detail.error());
  const std::string where =
      detail->QuoteNumber.empty()
          ? fmt::format("revision {:02} of quotation {}", detail->RevisionNumber, *id)
          : fmt::format("revision {:02} of {}", detail->RevisionNumber, detail->QuoteNumber);
  if (detail->Input.is_null()) return failure(errorf("{} has no stored input", where));
  std::vector<std::string> dropped;
  auto text = reopenedInputText(detail->Input, &dropped);
  if (!text) return failure(wrap(text.error(), fmt::format("reopen {}", where)));
  for (const auto& key : dropped) {
    a.warn("the stored input of {} has a field {} that no input file has; it is left out", where,
           quotePrefix(key));
  }
  const std::string file = *text + "\n";
  if (toFile) {
    // Checked again: the lookup gave time for the file to appear.
    if (auto st = refuseExisting(o); !st) return st;
    if (auto st = writeFile(o.out, file); !st) return st;
  }
  ordered_json out;
  out["id"] = *id;
  // Parsed from the finished text, so JSON output shows the same input as the file, in the same
  // key order. Exceptions are off, and reopenedInputText has already parsed this text once.
  out["input"] = ordered_json::parse(*text, nullptr, false);
  out["out"] = toFile ? o.out : "";
  out["quoteNumber"] = detail->QuoteNumber;
  out["revision"] = detail->RevisionNumber;
  // JSON mode stops here: a file named by --out has been written by now, but without one the input
  // appears only inside the object.
  if (a.wantsJSON()) return a.emitJSON(out);
  if (toFile) {
    a.line("Wrote {} from {}.", o.out, where);
  } else if (auto st = a.writeAll(file); !st) {
    return st;
  }
  if (!detail->QuoteNumber.empty()) {
    a.note(
        "After editing, file it as the next revision with: nolt quotations export --revise {} "
        "--input {} --out <file>.pdf",
        shellWord(detail->QuoteNumber), toFile ? shellWord(o.out) : std::string("<file>"));
  }
  return {};
}

}  // namespace

// q is touched only by the last step, so a failure on the way leaves it as it was.
Status reviseContext(app& a, core::Quotation& q, const QuotationRef& ref) {
  auto c = a.client();
  if (!c) return failure(c.error());
  auto id = quotationID(**c, ref);
  if (!id) return failure(id.error());
  json answer;
  if (auto st = (*c)->Get(fmt::format("/v1/quotations/{}", *id), &answer); !st) {
    return failure(wrap(st.error(), fmt::format("find quotation {} to revise", *id)));
  }
  auto detail = api::readAnswer<api::QuotationDetail>(answer, "the quotation");
  if (!detail) return failure(detail.error());
  if (detail->QuoteNumber.empty()) {
    return failure(errorf("read server response: quotation {} has no quote number to revise", *id));
  }
  // The revision the new one follows: the latest, whichever of the two the server says it in.
  const int64_t latest = std::max(detail->RevisionNumber, detail->LatestRevision);
  // The range keeps the cast below exact: 65535 fits in 16 bits, while 65536 would wrap to 0.
  if (latest < 1 || latest > UINT16_MAX) {
    return failure(
        errorf("read server response: quotation {} is at revision {}, which is out of "
               "range",
               *id, latest));
  }
  q.SetArchiveContext(detail->QuoteNumber, static_cast<uint16_t>(latest));
  return {};
}

void warnNotRevised(app& a, const core::Quotation& q) {
  // Only the quote numbers are compared. A mismatch warns rather than fails, because the quotation
  // is already filed.
  if (q.Data.QuoteNumber == q.ArchiveQuoteNumber()) return;
  a.warn("the server filed this as {} rather than as a revision of {}", q.Data.QuoteNumber,
         q.ArchiveQuoteNumber());
}

// Copies field by field, so a field added to QuotationInput needs a line here too. Otherwise it is
// lost without a warning, since the dropped list holds just the keys QuotationInput does not know.
Result<InputDoc> inputDocFrom(const core::QuotationInput& in) {
  InputDoc doc;
  doc.customerCode = in.CustomerID;
  doc.subject = in.Subject;
  doc.recipientName = in.RecipientName;
  doc.note = in.Note;
  doc.incoterm = in.Incoterm;
  doc.validityDays = in.Validity;
  doc.paymentTermDays = in.PaymentTerm;
  doc.leadTimeYears = in.LeadTimeYears;
  doc.leadTimeMonths = in.LeadTimeMonths;
  doc.leadTimeWeeks = in.LeadTimeWeeks;
  doc.leadTimeDays = in.LeadTimeDays;
  doc.taxZone = in.TaxZone;
  doc.taxType = in.TaxType;
  doc.serviceCategory = in.ServiceCategory;
  // An old-style category counts only when no tax type is stored. It then sets the service
  // category as well, replacing the one copied above.
  if (in.TaxType.empty() && !in.TaxCategory.empty()) {
    auto derived = core::legacyTaxCategoryToNew(in.TaxCategory);
    if (!derived) {
      return failure(
          errorf("the tax category {} is not one this nolt knows", quotePrefix(in.TaxCategory)));
    }
    doc.taxType = derived->TaxType;
    doc.serviceCategory = derived->ServiceCategory;
  }
  doc.discountPercent = in.DiscountPercent;
  for (const core::QuotationItemInput& line : in.Items) {
    InputItem item;
    item.description = line.Description;
    item.showSubPrices = line.ShowSubPrices;
    // A line with parts leaves these at their defaults, and dropDefaults then keeps them out of
    // the file.
    if (line.SubItems.empty()) {
      item.uom = line.UoM;
      item.qty = line.Qty;
      // Checked before the cast, which would turn 9223372036854775808 into a negative cost.
      if (line.UnitPrice > INT64_MAX) return failure(tooCostly(line.UnitPrice));
      item.unitCost = static_cast<int64_t>(line.UnitPrice);
      item.marginEnabled = line.MarginEnabled;
      item.marginPercent = line.MarginPercent;
      item.discountEnabled = line.DiscountEnabled;
      item.discountPercent = line.DiscountPercent;
    }
    for (const core::QuotationSubItemInput& s : line.SubItems) {
      InputSubItem part;
      part.description = s.Description;
      part.uom = s.UoM;
      part.qty = s.Qty;
      if (s.UnitCost > INT64_MAX) return failure(tooCostly(s.UnitCost));
      part.unitCost = static_cast<int64_t>(s.UnitCost);
      part.marginEnabled = s.MarginEnabled;
      part.marginPercent = s.MarginPercent;
      part.discountEnabled = s.DiscountEnabled;
      part.discountPercent = s.DiscountPercent;
      for (const core::QuotationSubSubItemInput& bullet : s.SubSubItems)
        part.details.push_back(bullet.Description);
      item.subItems.push_back(std::move(part));
    }
    doc.items.push_back(std::move(item));
  }
  return doc;
}

// Gives the file's text without a final newline. dropped may already hold keys when a later step
// fails, so its content alone does not mean that a text was made.
Result<std::string> reopenedInputText(const json& stored, std::vector<std::string>* dropped) {
  StoredInputDialect dialect;
  dialect.dropped = dropped;
  core::QuotationInput in;
  if (auto st = fields::read(dialect, stored, api::AnswerDialect::Path{"the stored input", {}}, in);
      !st) {
    return failure(st.error());
  }
  auto doc = inputDocFrom(in);
  if (!doc) return failure(doc.error());
  ordered_json written = fields::write(*doc);
  // Done before the text is made, so the check below sees exactly what will be written, omissions
  // included.
  dropDefaults(written);
  // Non-ASCII letters are kept as they are, and invalid UTF-8 becomes the replacement character
  // where the default handler would throw.
  std::string text = written.dump(2, ' ', false, json::error_handler_t::replace);
  // What is written must be what the reader takes: a stored input that breaks the file's own
  // rules (a line without a quantity, a client code out of range) is refused here, not left for
  // the next command to trip over.
  auto reread = ParseInputDoc(text);
  if (!reread) return failure(wrap(reread.error(), "the stored input does not make an input file"));
  if (auto back = toQuotationInput(*reread); !back) {
    return failure(wrap(back.error(), "the stored input does not make an input file"));
  }
  return text;
}

command reopenCommand() {
  // Both lambdas hold this pointer, so the options outlive this function and the handler reads
  // what the flag parser stored.
  auto opts = std::make_shared<ReopenOpts>();
  return leaf(
      "reopen", "Write a filed revision's input as an input file, to edit into the next revision.",
      "nolt quotations reopen <id> [--revision N] [--out quotation.json] [--force]",
      [opts](FlagSet& fs) {
        fs.Int64("revision", &opts->revision, -1, "a specific revision (default: the latest)");
        fs.String("out", &opts->out, "",
                  "where to write the input file (default: standard output)");
        fs.Bool("force", &opts->force, false, "replace --out when it exists");
      },
      [opts](app& a) { return runReopen(a, *opts); });
}

}  // namespace nolt::cli
