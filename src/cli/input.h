// The quotation input file: read from a path or standard input, decoded strictly (keys matched
// without regard to case, unknown keys refused, integers only where integers belong), and
// checked early with messages that name the position in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input.h"
#include "util/error.h"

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

// The bytes of the input: "-" is standard input (`inFd`, at most 8 MiB), anything else a path.
// Fails with "read input from stdin: ...", "nothing on stdin" or "read <path>: ...".
[[nodiscard]] Result<std::string> readInputFile(std::string_view path, int inFd = 0);

// Decodes and checks `bytes`; the first problem found is the error.
// `name` (the file as typed, "-" for standard input) places a syntax error in the hint that
// goes with it.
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

}  // namespace nolt::cli
