// The quotation input file: read from a path or standard input, decoded strictly (keys matched
// without regard to case, unknown keys refused, integers only where integers belong), and
// checked early with messages that name the position in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/request.h"
#include "util/error.h"
#include "util/fields.h"

namespace nolt::cli {

class app;

struct InputSubItem {
  std::string description;
  std::string uom;
  int64_t qty = 0;
  int64_t unitCost = 0;
  bool marginEnabled = false;
  int64_t marginPercent = 0;
  bool discountEnabled = false;
  int64_t discountPercent = 0;
  std::vector<std::string> details;
};

struct InputItem {
  std::string description;
  std::string uom;
  int64_t qty = 0;
  int64_t unitCost = 0;
  bool marginEnabled = false;
  int64_t marginPercent = 0;
  bool discountEnabled = false;
  int64_t discountPercent = 0;
  std::vector<InputSubItem> subItems;
  bool showSubPrices = false;
  std::vector<std::string> details;

  bool hasParts() const { return !subItems.empty(); }
};

struct InputDoc {
  std::string schema;  // "$schema": where an editor finds the file's schema; never sent
  int64_t customerCode = 0;
  std::string subject;
  std::string recipientName;
  std::string note;
  std::string incoterm;
  int64_t validityDays = 0;
  int64_t paymentTermDays = 0;
  int64_t leadTimeYears = 0;
  int64_t leadTimeMonths = 0;
  int64_t leadTimeWeeks = 0;
  int64_t leadTimeDays = 0;
  std::string taxZone;
  std::string taxType;
  std::string serviceCategory;
  int64_t discountPercent = 0;
  std::vector<InputItem> items;
};

// The bytes of the input: "-" is standard input (`inFd`), anything else a path. Fails with
// "read input from stdin: ...", "nothing on stdin", "the input on standard input is larger
// than 8 MiB" (nothing past the limit is read) or "read <path>: ...".
[[nodiscard]] Result<std::string> readInputFile(std::string_view path, int inFd = 0);

// Decodes and checks `bytes`; the first problem found is the error. A key given twice in one
// object is refused, since the reader would otherwise take the last silently. Syntax errors and
// unknown keys carry a hint naming the place to mend (`name`, the file as typed or "-" for
// standard input, is named where no better place is known).
[[nodiscard]] Result<InputDoc> ParseInputDoc(std::string_view bytes, std::string_view name = "");

// Warns once per line whose margin or discount percentage is given while switched off: the
// line is priced without it, which is rarely what the writer of the file meant.
void warnIgnoredPercents(app& a, const InputDoc& doc);

// readInputFile then ParseInputDoc.
[[nodiscard]] Result<InputDoc> LoadInputDoc(std::string_view path, int inFd = 0);

// What commands call with their --input value: an empty one is a usage error.
[[nodiscard]] Result<InputDoc> loadInputDoc(app& a, std::string_view input);

// The backend's priced request, with the defaults filled in and lines with parts fixed at one
// "Lot" without a price of their own. Fails when a line without parts carries details.
[[nodiscard]] Result<core::QuotationInput> toQuotationInput(const InputDoc& doc);

// "items[i]", the position prefix of messages.
std::string itemWhere(std::size_t index);

// `fallback` when `value` is empty after trimming white space, else `value`.
std::string defaultString(std::string_view value, std::string_view fallback);
int64_t defaultInt(int64_t value, int64_t fallback);

// The scope bullets of a part: the details that are not blank, unchanged, in order.
std::vector<std::string> subSubItems(const std::vector<std::string>& details);

// The text `nolt schema` prints: the worked example, the empty skeleton, the field reference.
std::string_view schemaExample();
std::string_view schemaSkeleton();
std::string inputReference();
// The input file's JSON Schema (draft 2020-12), from the rows the reader reads by.
nlohmann::ordered_json inputJSONSchema();

}  // namespace nolt::cli

// The input file's keys, with what `nolt schema` says of each; the reader, its checks and the
// file's JSON Schema all come from these rows.
namespace nolt::fields {

namespace input {
inline constexpr int64_t kMaxPercent = 65535;
// Ceilings of the free texts, in characters: far above any real quotation, and low enough that
// a runaway text is refused before it becomes a document of thousands of pages.
inline constexpr std::size_t kSubjectChars = 500;
inline constexpr std::size_t kRecipientChars = 200;
inline constexpr std::size_t kLineDescriptionChars = 4000;
inline constexpr std::size_t kPartDescriptionChars = 1000;
inline constexpr std::size_t kDetailChars = 1000;
inline constexpr Rule kLeadTime{
    .min = 0,
    .max = 255,
    .description =
        "optional, 0..255, no default; four independent units, none required; "
        "printed exactly as entered, with a zero unit skipped"};
inline constexpr Rule kMarginEnabled{.description = "adds marginPercent to the line's own price"};
inline constexpr Rule kMarginPercent{
    .min = 0, .max = kMaxPercent, .description = "the margin on cost, in whole percent"};
inline constexpr Rule kDiscountEnabled{.description =
                                           "takes discountPercent off the marginalised price"};
inline constexpr Rule kDiscountPercent{
    .min = 0, .max = kMaxPercent, .description = "the row's discount, in whole percent"};
inline constexpr Rule kQty{.required = true,
                           .min = 1,
                           .max = 4294967295,
                           .description = "whole number, greater than zero"};
inline constexpr Rule kUnitCost{
    .min = 0,
    .description =
        "plain rupiah as an integer: 15000000, not \"15.000.000\"; in a currency "
        "with cents, in cents: 2800 is 28.00"};
inline constexpr Rule kUoM{
    .required = true,
    .nonEmpty = true,
    .description = "one the company offers: Lot, Pc, EA, LS, set, meter, m2, m3, and more"};
inline constexpr Rule kDescription{
    .required = true,
    .nonEmpty = true,
    .maxLength = kPartDescriptionChars,
    .description = "required, and printed on the customer's document"};
inline constexpr Rule kDetails{
    .maxLength = kDetailChars,
    .description = "scope bullets for the part, printed beneath it and numbered X.Y.Z"};
}  // namespace input

template <>
struct Table<cli::InputSubItem> {
  using R = cli::InputSubItem;
  static constexpr auto rows = std::tuple{
      field("description", &R::description, input::kDescription),
      field("uom", &R::uom, input::kUoM),
      field("qty", &R::qty, input::kQty),
      field("unitCost", &R::unitCost, input::kUnitCost),
      field("marginEnabled", &R::marginEnabled, input::kMarginEnabled),
      field("marginPercent", &R::marginPercent, input::kMarginPercent),
      field("discountEnabled", &R::discountEnabled, input::kDiscountEnabled),
      field("discountPercent", &R::discountPercent, input::kDiscountPercent),
      field("details", &R::details, input::kDetails),
  };
};

template <>
struct Table<cli::InputItem> {
  using R = cli::InputItem;
  static constexpr auto rows = std::tuple{
      field("description", &R::description,
            {.required = true,
             .nonEmpty = true,
             .maxLength = input::kLineDescriptionChars,
             .description = "required, and printed on the customer's document"}),
      field("uom", &R::uom,
            {.nonEmpty = true,
             .description = "required on a line without subItems; one the company offers: Lot, "
                            "Pc, EA, LS, set, meter, m2, m3, and more"}),
      field("qty", &R::qty,
            {.min = 1,
             .max = 4294967295,
             .description = "required on a line without subItems; "
                            "whole number, greater than zero"}),
      field("unitCost", &R::unitCost, input::kUnitCost),
      field("marginEnabled", &R::marginEnabled, input::kMarginEnabled),
      field("marginPercent", &R::marginPercent, input::kMarginPercent),
      field("discountEnabled", &R::discountEnabled, input::kDiscountEnabled),
      field("discountPercent", &R::discountPercent, input::kDiscountPercent),
      field("subItems", &R::subItems,
            {.description = "priced parts; a line with parts does not price itself: its total is "
                            "their sum and it is always quantity 1"}),
      field("showSubPrices", &R::showSubPrices,
            {.description = "true prints the line as a title with each part priced under it; "
                            "false leaves the whole price on the line and prints the parts as "
                            "unbilled scope"}),
      field("details", &R::details,
            {.maxLength = input::kDetailChars,
             .description = "refused here: scope bullets belong to subItems"}),
  };
};

template <>
struct Table<cli::InputDoc> {
  using R = cli::InputDoc;
  static constexpr auto rows = std::tuple{
      field("$schema", &R::schema,
            {.description = "optional: the address or path of this file's JSON Schema, for "
                            "editors; ignored by nolt"}),
      field("customerCode", &R::customerCode,
            {.required = true,
             .min = 1,
             .max = 99,
             .description = "the two-digit client code; 'nolt clients list' shows them"}),
      field("subject", &R::subject,
            {.required = true,
             .nonEmpty = true,
             .maxLength = input::kSubjectChars,
             .description = "the quotation's subject line"}),
      field("recipientName", &R::recipientName,
            {.required = true,
             .nonEmpty = true,
             .maxLength = input::kRecipientChars,
             .description = "who it is addressed to"}),
      field("note", &R::note,
            {.description = "optional, up to 1000 characters; restricted Markdown: **bold**, "
                            "*italic*, \"- \" bullets, \"1. \" numbered items, paragraphs and "
                            "line breaks; printed once under the line items"}),
      field("incoterm", &R::incoterm,
            {.oneOf = core::kIncoterms,
             .anyCase = true,
             .description = "EXW (default), DAP, FCA, FOB, and the "
                            "others, in any letter case"}),
      field("validityDays", &R::validityDays,
            {.min = 0, .max = 255, .description = "30 by default"}),
      field("paymentTermDays", &R::paymentTermDays,
            {.min = 0, .max = 255, .description = "90 by default"}),
      field("leadTimeYears", &R::leadTimeYears, input::kLeadTime),
      field("leadTimeMonths", &R::leadTimeMonths, input::kLeadTime),
      field("leadTimeWeeks", &R::leadTimeWeeks, input::kLeadTime),
      field("leadTimeDays", &R::leadTimeDays, input::kLeadTime),
      field("taxZone", &R::taxZone,
            {.oneOf = core::kTaxZones, .description = "FTZ (default) or NonFTZ"}),
      field("taxType", &R::taxType,
            {.oneOf = core::kTaxTypes, .description = "Goods (default) or Services"}),
      field("serviceCategory", &R::serviceCategory,
            {.oneOf = core::kServiceCategories,
             .description = "services only: NonConstruction (2% PPH22) or Construction (1.75%)"}),
      field("discountPercent", &R::discountPercent,
            {.min = 0,
             .max = 255,
             .description = "whole-quotation discount; still accepted for older payloads"}),
      field("items", &R::items, {.required = true, .description = "at least one line"}),
  };
};

}  // namespace nolt::fields
