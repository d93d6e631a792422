// A quotation as the user names it on the command line: by its id or by the quote number
// printed on its documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::api {
class Client;
}

namespace nolt::cli {

class app;

struct QuotationRef {
  int64_t id = 0;      // set when an id was given
  std::string number;  // set when a quote number was given
};

// A text that starts with a letter is a quote number ("Q-02-2026-0011"); anything else must be
// an id, else the usage error of parseID.
[[nodiscard]] Result<QuotationRef> quotationRef(app& a, std::string_view arg);

// The id `ref` names: the id itself, or the archive's quotation with that number (any letter
// case). Fails with the server's error, with "no quotation in the archive has the number %q;
// ..." (exit status 4), or when the number names several quotations.
[[nodiscard]] Result<int64_t> quotationID(api::Client& c, const QuotationRef& ref);

// "Q-02-2026-0011" when a number was given, else "quotation 5": how messages name it.
std::string describeRef(const QuotationRef& ref);

}  // namespace nolt::cli
