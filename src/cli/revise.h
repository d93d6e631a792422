// A filed quotation's next revision: `export --revise` files an input as the next revision of a
// quotation in the archive, and `reopen` turns a stored revision back into an input file, so a
// negotiated change is an edit of what the customer already has.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/inputfile.h"
#include "cli/quotationref.h"
#include "core/quotation.h"
#include "util/error.h"

namespace nolt::cli {

class app;

// Looks up the quotation `ref` names and makes the next export of `q` file its next revision.
// Nothing is filed here; fails with the lookup's error (a missing quotation exits 4) or "read
// server response: ..." for an answer without a quote number or a revision in range.
[[nodiscard]] Status reviseContext(app& a, core::Quotation& q, const QuotationRef& ref);

// After a revising export that the server accepted: warns when it filed the input under another
// number than the one revised.
void warnNotRevised(app& a, const core::Quotation& q);

// The input file that converts back to `in` (toQuotationInput's inverse for a normalised input).
// A tax named only by an older tax category is written as the type and service category that
// pricing derives from it; fails for a category it cannot derive.
[[nodiscard]] Result<InputDoc> inputDocFrom(const core::QuotationInput& in);

// The input file text for a stored revision's input `stored` (the server's key names): the keys
// `nolt schema` uses, two-space indented, values that read as their default left out. Keys of
// the stored input that no input file has are passed over and named in `dropped`. Fails with
// "read server response: ..." when `stored` is not a quotation input, or when the text would
// not be accepted by the input file's reader.
[[nodiscard]] Result<std::string> reopenedInputText(const nlohmann::json& stored,
                                                    std::vector<std::string>* dropped);

// `nolt quotations reopen`.
command reopenCommand();

}  // namespace nolt::cli
