// The 28 printed labels of a quotation document: declarations, overrides and terms sentences.
//
// Every fixed text on the document is a label a company may override. Nothing here fails:
// unknown keys are ignored (Get gives "", Set gives false) and blank overrides keep the default.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nolt::vocab::labels {

// The key of one label, such as "docTitle" or "columnUoM" (matched exactly, case included).
using LabelKey = std::string;

// One declared label. MaxLen and Terms describe the label for editors; nothing here enforces
// MaxLen.
struct LabelDefault {
  LabelKey Key;
  std::string Default;
  int MaxLen = 0;
  bool Terms = false;  // a terms template with placeholders
};

// The values the four terms templates are filled with.
struct TermsValues {
  uint8_t PaymentTerm = 0;  // days, "{payment}"
  uint8_t Validity = 0;     // days, "{validity}"
  std::string LeadTime;     // already worded, "{leadtime}"
  std::string Incoterm;     // "{incoterm}"
};

// One text per label; each field is its key with the first letter in upper case. A
// value-initialised record holds empty texts; DefaultLabels() gives the defaults.
struct DocumentLabels {
  std::string DocTitle;
  std::string RecipientHeading;
  std::string TermsHeading;
  std::string MetaQuotationNo;
  std::string MetaIssueDate;
  std::string MetaValidUntil;
  std::string MetaRevision;
  std::string Subject;
  std::string Note;
  std::string ColumnNo;
  std::string ColumnDescription;
  std::string ColumnQty;
  std::string ColumnUoM;
  std::string ColumnUnitPrice;
  std::string ColumnAfterDisc;
  std::string ColumnTotal;
  std::string TotalSubTotal;
  std::string TotalDiscount;
  std::string TotalPpn;
  std::string TotalGrandTotal;
  std::string Closing;
  std::string VerifyScan;
  std::string VerifyCode;
  std::string TermsPayment;
  std::string TermsValidity;
  std::string TermsLeadTime;
  std::string TermsIncoterm;
  std::string PageNumber;

  // The label's text; "" for an unknown key.
  std::string Get(std::string_view key) const;

  // Stores `value` as given under a known key and gives true; false (and no change) otherwise.
  bool Set(std::string_view key, std::string value);

  // A copy in which every label that is blank after trimming white space holds its default.
  DocumentLabels WithDefaults() const;

  // The four terms sentences (payment, validity, lead time, incoterm) with "{payment}",
  // "{validity}", "{leadtime}" and "{incoterm}" replaced in one left-to-right pass: inserted
  // text is never scanned again. Works on the labels as they are (blank stays blank).
  std::array<std::string, 4> Terms(const TermsValues& values) const;

  // The page-number words with "{page}" and "{pages}" replaced in the same single pass.
  std::string PageOf(int page, int pages) const;

  bool operator==(const DocumentLabels&) const = default;
};

// Every label at its default.
DocumentLabels DefaultLabels();

// The defaults with each override applied after trimming; blank values and unknown keys are
// skipped.
DocumentLabels ResolveOverrides(const std::map<std::string, std::string>& overrides);

// The 28 declarations in document order.
std::span<const LabelDefault> Declarations();

// The declaration of `key`, nullopt for an unknown key.
std::optional<LabelDefault> Declaration(std::string_view key);

// Whether `key` is declared.
bool Known(std::string_view key);

}  // namespace nolt::vocab::labels
