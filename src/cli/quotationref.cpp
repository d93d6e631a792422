/*
 * Turns what the user typed for a quotation into an id in two steps: quotationRef decides from the
 * text alone whether it is an id or a quote number, and quotationID asks the server only when it
 * is a number. An empty number field is what marks a reference as an id, in quotationID and
 * describeRef alike.
 */
#include "cli/quotationref.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/records.h"
#include "cli/app.h"
#include "cli/command.h"
#include "util/hint.h"
#include "util/quote.h"
#include "util/text.h"

namespace nolt::cli {

Result<QuotationRef> quotationRef(app& a, std::string_view arg) {
  const std::string_view text = trimSpace(arg);
  // Only ASCII letters count; a digit, a sign or blank text goes on to parseID, which words the
  // error.
  if (!text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return QuotationRef{0, std::string(text)};
  }
  auto id = a.parseID("quotation id", arg);
  if (!id) return failure(id.error());
  return QuotationRef{*id, {}};
}

Result<int64_t> quotationID(api::Client& c, const QuotationRef& ref) {
  if (ref.number.empty()) return ref.id;
  nlohmann::json answer;
  if (auto st = c.Get("/v1/quotations", &answer); !st) return failure(st.error());
  std::vector<int64_t> ids;
  if (answer.is_object() && answer.contains("quotations") && answer["quotations"].is_array()) {
    for (const auto& row : answer["quotations"]) {
      auto s = api::quotationFrom(row);
      if (!s) return failure(s.error());
      // A row repeated with the same id is kept once, so only different ids sharing a number make
      // the reference ambiguous.
      if (toLower(s->QuoteNumber) == toLower(ref.number) &&
          std::ranges::find(ids, s->ID) == ids.end()) {
        ids.push_back(s->ID);
      }
    }
  }
  if (ids.empty()) {
    return failure(Error::withPayload(
        fmt::format("no quotation in the archive has the number {}; 'nolt quotations list' "
                    "shows them",
                    quotePrefix(ref.number)),
        ExitCoder{4}));
  }
  if (ids.size() > 1) {
    std::vector<std::string> shown;
    for (int64_t id : ids)
      shown.push_back(std::to_string(id));
    return failure(errorf("{} is the number of {} quotations (ids {}); give the id",
                          quotePrefix(ref.number), ids.size(), commaList(shown)));
  }
  return ids.front();
}

std::string describeRef(const QuotationRef& ref) {
  return ref.number.empty() ? fmt::format("quotation {}", ref.id) : quotePrefix(ref.number);
}

}  // namespace nolt::cli
