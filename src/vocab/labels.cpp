/*
 * Holds the wording of a quotation document: a default text for each label, access to labels by
 * key, and the filling of placeholders such as {payment}. One table maps keys to record fields and
 * a second one holds the defaults; both must list the same keys in the same order, because
 * WithDefaults pairs them by position. A record is filled first, by DefaultLabels,
 * ResolveOverrides or WithDefaults, and Terms and PageOf then build the printed lines from
 * whatever it holds.
 */
#include "vocab/labels.h"

#include <vector>

#include <fmt/format.h>

#include "util/text.h"

namespace nolt::vocab::labels {
namespace {

// Ties a key to a pointer to member, so one lookup serves every record: the field is reached with
// record.*field.
struct Slot {
  std::string_view key;
  std::string DocumentLabels::*field;
};

// Keys and record fields in declaration order; Get and Set go through it.
constexpr std::array<Slot, 28> kSlots = {{
    {"docTitle", &DocumentLabels::DocTitle},
    {"recipientHeading", &DocumentLabels::RecipientHeading},
    {"termsHeading", &DocumentLabels::TermsHeading},
    {"metaQuotationNo", &DocumentLabels::MetaQuotationNo},
    {"metaIssueDate", &DocumentLabels::MetaIssueDate},
    {"metaValidUntil", &DocumentLabels::MetaValidUntil},
    {"metaRevision", &DocumentLabels::MetaRevision},
    {"subject", &DocumentLabels::Subject},
    {"note", &DocumentLabels::Note},
    {"columnNo", &DocumentLabels::ColumnNo},
    {"columnDescription", &DocumentLabels::ColumnDescription},
    {"columnQty", &DocumentLabels::ColumnQty},
    {"columnUoM", &DocumentLabels::ColumnUoM},
    {"columnUnitPrice", &DocumentLabels::ColumnUnitPrice},
    {"columnAfterDisc", &DocumentLabels::ColumnAfterDisc},
    {"columnTotal", &DocumentLabels::ColumnTotal},
    {"totalSubTotal", &DocumentLabels::TotalSubTotal},
    {"totalDiscount", &DocumentLabels::TotalDiscount},
    {"totalPpn", &DocumentLabels::TotalPpn},
    {"totalGrandTotal", &DocumentLabels::TotalGrandTotal},
    {"closing", &DocumentLabels::Closing},
    {"verifyScan", &DocumentLabels::VerifyScan},
    {"verifyCode", &DocumentLabels::VerifyCode},
    {"termsPayment", &DocumentLabels::TermsPayment},
    {"termsValidity", &DocumentLabels::TermsValidity},
    {"termsLeadTime", &DocumentLabels::TermsLeadTime},
    {"termsIncoterm", &DocumentLabels::TermsIncoterm},
    {"pageNumber", &DocumentLabels::PageNumber},
}};

// Built on the first call and never changed afterwards, so references and spans into it stay
// valid. A new row needs its kSlots entry at the same index.
const std::vector<LabelDefault>& declarations() {
  static const std::vector<LabelDefault> table = {
      {"docTitle", "QUOTATION", 24, false},
      {"recipientHeading", "Quotation to", 60, false},
      {"termsHeading", "Terms and Conditions", 60, false},
      {"metaQuotationNo", "Quotation No.", 20, false},
      {"metaIssueDate", "Issue Date", 20, false},
      {"metaValidUntil", "Valid Until", 20, false},
      {"metaRevision", "Revision", 20, false},
      {"subject", "Subject", 30, false},
      {"note", "Note", 40, false},
      {"columnNo", "No.", 20, false},
      {"columnDescription", "Description", 20, false},
      {"columnQty", "Qty.", 20, false},
      {"columnUoM", "UoM", 20, false},
      {"columnUnitPrice", "Unit Price", 20, false},
      {"columnAfterDisc", "After Disc.", 20, false},
      {"columnTotal", "Total", 20, false},
      {"totalSubTotal", "Sub Total", 60, false},
      {"totalDiscount", "Discount", 60, false},
      {"totalPpn", "PPN 11%", 60, false},
      {"totalGrandTotal", "Grand Total", 60, false},
      {"closing",
       "We will be happy to supply information that you may need and trust that you call on us "
       "to fill your order, which will receive our prompt and careful attention.",
       300, false},
      {"verifyScan", "Scan to verify this quotation", 60, false},
      {"verifyCode", "or enter code", 60, false},
      {"termsPayment", "1. Payment terms agreed for this quotation is {payment} days.", 300, true},
      {"termsValidity", "2. This quotation is valid for {validity} days.", 300, true},
      {"termsLeadTime", "3. Lead time is {leadtime}.", 300, true},
      {"termsIncoterm", "4. Incoterms: {incoterm}", 300, true},
      {"pageNumber", "Page {page} of {pages}", 40, false},
  };
  return table;
}

// Null for an unknown key. The comparison is exact, so case and surrounding spaces matter.
const Slot* slot(std::string_view key) {
  for (const Slot& s : kSlots) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

// The name includes its braces, and it is a view, so the text behind it must outlive the
// substitution.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// Goes through the text once, from left to right, and never looks again at a value it has put in:
// a lead time that itself reads {payment} is printed as it stands. Braces that match no name are
// copied unchanged. Names must not be empty, since an empty one would match everywhere without
// moving forward.
std::string substitute(std::string_view text, std::span<const Placeholder> placeholders) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Placeholder* hit = nullptr;
    for (const Placeholder& p : placeholders) {
      if (text.substr(i).starts_with(p.name)) {
        hit = &p;
        break;
      }
    }
    if (hit) {
      out += hit->value;
      i += hit->name.size();
    } else {
      // Copying single bytes keeps UTF-8 intact: the names begin with an ASCII brace, which never
      // occurs inside a multi-byte character.
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// An unknown key and a blank label both give an empty string; Known tells them apart.
std::string DocumentLabels::Get(std::string_view key) const {
  const Slot* s = slot(key);
  return s ? this->*(s->field) : std::string();
}

// Stores the value exactly as given, blank or untrimmed; an unknown key changes nothing and
// returns false.
bool DocumentLabels::Set(std::string_view key, std::string value) {
  const Slot* s = slot(key);
  if (!s) return false;
  this->*(s->field) = std::move(value);
  return true;
}

// Works on a copy, leaving this record alone. A label of white space only counts as missing, while
// any other text is kept with its surrounding spaces.
DocumentLabels DocumentLabels::WithDefaults() const {
  DocumentLabels out = *this;
  for (std::size_t i = 0; i < kSlots.size(); ++i) {
    std::string& text = out.*(kSlots[i].field);
    // The same index is used in both tables, so a row out of place would put one label's default
    // into another field.
    if (trimSpace(text).empty()) text = declarations()[i].Default;
  }
  return out;
}

// Every line is offered all four placeholders, so a reworded label may use any of them, or none.
// With a payment term of 30, the default first line ends in "is 30 days." A blank label gives a
// blank line, as no defaults are filled in here.
std::array<std::string, 4> DocumentLabels::Terms(const TermsValues& values) const {
  const std::array<Placeholder, 4> placeholders = {{
      {"{payment}", fmt::format("{}", values.PaymentTerm)},
      {"{validity}", fmt::format("{}", values.Validity)},
      {"{leadtime}", values.LeadTime},
      {"{incoterm}", values.Incoterm},
  }};
  return {substitute(TermsPayment, placeholders), substitute(TermsValidity, placeholders),
          substitute(TermsLeadTime, placeholders), substitute(TermsIncoterm, placeholders)};
}

// The closing brace is part of each name, so {page} cannot match the start of {pages} and their
// order is free. Page 2 of 5 turns the default label into "Page 2 of 5".
std::string DocumentLabels::PageOf(int page, int pages) const {
  const std::array<Placeholder, 2> placeholders = {{
      {"{pages}", fmt::format("{}", pages)},
      {"{page}", fmt::format("{}", page)},
  }};
  return substitute(PageNumber, placeholders);
}

DocumentLabels DefaultLabels() {
  DocumentLabels out;
  // The result of Set is not looked at, so a key absent from kSlots would leave its default out
  // without a sign.
  for (const LabelDefault& d : declarations())
    out.Set(d.Key, d.Default);
  return out;
}

// Starts from the full defaults, so a blank override leaves the default standing and an unknown
// key is passed over without an error. Accepted values are stored trimmed, unlike those given to
// Set: "  Offer " for subject becomes "Offer".
DocumentLabels ResolveOverrides(const std::map<std::string, std::string>& overrides) {
  DocumentLabels out = DefaultLabels();
  for (const auto& [key, value] : overrides) {
    const std::string_view trimmed = trimSpace(value);
    if (trimmed.empty() || !Known(key)) continue;
    out.Set(key, std::string(trimmed));
  }
  return out;
}

std::span<const LabelDefault> Declarations() {
  return declarations();
}

// Returns a copy of the row, or nullopt when no row has exactly this key.
std::optional<LabelDefault> Declaration(std::string_view key) {
  for (const LabelDefault& d : declarations()) {
    if (d.Key == key) return d;
  }
  return std::nullopt;
}

// Asks the field table, not the defaults, so true means that Set will accept the key.
bool Known(std::string_view key) {
  return slot(key) != nullptr;
}

}  // namespace nolt::vocab::labels
