// Local preparation shared by the commands that price an input file on this machine: who is
// signed in, the client directory and the company record come from the server, the pricing is
// done here.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/inputfile.h"
#include "core/preview.h"
#include "core/quotation.h"
#include "util/error.h"

namespace nolt::cli {

class app;

// A session ready to be prepared: signed in, the directory and the company record loaded (a
// failed company record only warns and the built-in letterhead is used).
[[nodiscard]] Result<core::Quotation> localQuotation(app& a);

struct Prepared {
  core::Quotation quotation;
  InputDoc doc;
};
// The input file read and checked before any request, then priced; notes what the file's
// amounts count (noteMinorUnits).
[[nodiscard]] Result<Prepared> prepare(app& a, std::string_view input);

// When `currency` has a smallest unit below its whole one, one note saying that the file's
// amounts count it, shown with an amount of the file: "note: amounts in the file are in US
// cents: "unitCost": 2800 is 28.00". Nothing for a currency such as IDR.
void noteMinorUnits(app& a, const InputDoc& doc, std::string_view currency);

// The internal totals as a two-column table.
void printInternalTotals(app& a, const core::InternalBreakdown& internal);

}  // namespace nolt::cli
