#include "cli/prepare.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "api/client.h"
#include "api/records.h"
#include "cli/answerfields.h"
#include "cli/app.h"
#include "core/apiconfig.h"
#include "core/auth.h"
#include "vocab/currency.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// SOURCE_DATE_EPOCH, the reproducible-output convention: when it holds whole seconds since
// 1970, the document records that instant as its making (its information dictionary and
// metadata), so that two renders of one day, or the Linux and the Windows program, give the same
// bytes. As with other document tools, the printed date stays the real day: a stray variable in
// a shell must not back-date a customer's quotation. Anything else in it is ignored.
std::optional<std::chrono::system_clock::time_point> sourceDateEpoch() {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  if (v == nullptr) return std::nullopt;
  const std::string_view s(v);
  long long seconds = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
  // Up to the year 9999, which every date format here can spell.
  if (ec != std::errc() || end != s.data() + s.size() || seconds < 0 || seconds > 253402300799LL) {
    return std::nullopt;
  }
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace

Result<core::Quotation> localQuotation(app& a) {
  auto c = a.client();
  if (!c) return failure(c.error());
  json answer;
  if (auto st = (*c)->Get("/v1/auth/me", &answer); !st) return failure(st.error());
  auto me = readShown<api::SessionUser>(answer);
  if (!me) return failure(me.error());
  core::AuthUser user;
  user.ID = me->ID.value_or(0);
  user.Email = me->Email;
  user.DisplayName = me->DisplayName;
  user.Role = me->Role;
  user.IsActive = true;
  core::ConfigureAPI(*c);
  core::Quotation templates;
  if (auto st = core::Startup(templates); !st) {
    return failure(wrap(st.error(), "load the embedded templates"));
  }
  core::Quotation q = core::NewQuotationForRequest(nullptr, user, &templates);
  if (auto at = sourceDateEpoch()) q.SetRecordedClock([t = *at] { return t; });
  if (auto customers = q.ListCustomers(); !customers) return failure(customers.error());
  if (auto st = q.RefreshCompanyIdentity(); !st) {
    a.warn("could not load the company profile, using the built-in letterhead: {}",
           st.error().message());
  }
  return q;
}

Result<Prepared> prepare(app& a, std::string_view input) {
  auto doc = loadInputDoc(a, input);
  if (!doc) return failure(doc.error());
  auto q = localQuotation(a);
  if (!q) return failure(q.error());
  auto in = toQuotationInput(*doc);
  if (!in) return failure(in.error());
  if (auto st = q->Prepare(*in); !st) return failure(st.error());
  noteMinorUnits(a, *doc, q->Data.Currency);
  return Prepared{std::move(*q), std::move(*doc)};
}

void noteMinorUnits(app& a, const InputDoc& doc, std::string_view currency) {
  const std::string_view unit = vocab::currency::MinorUnitName(currency);
  if (unit.empty()) return;
  // The file's own first cost makes the example; a file without one gets a round figure.
  int64_t sample = 0;
  for (const InputItem& item : doc.items) {
    if (sample == 0 && !item.hasParts()) sample = item.unitCost;
    for (const InputSubItem& part : item.subItems)
      if (sample == 0) sample = part.unitCost;
  }
  if (sample <= 0) sample = 100;
  a.note("note: amounts in the file are in {}: \"unitCost\": {} is {}", unit, sample,
         vocab::currency::FormatAmount(currency, static_cast<uint64_t>(sample)));
}

void printInternalTotals(app& a, const core::InternalBreakdown& internal) {
  std::vector<std::vector<std::string>> rows = {
      {"Cost subtotal", internal.DisplayOriginalSubtotal},
      {"Customer subtotal", internal.DisplayMarginalizedSubtotal},
      {"Row discounts", internal.DisplayRowDiscountTotal},
      {"Whole-quotation discount", internal.DisplayMarginalizedDiscount},
      {"Grand total (customer pays)", internal.DisplayGrand},
  };
  // Each tax row appears only when its display text is filled in; the other rows are
  // unconditional.
  if (!internal.DisplayPpn.empty()) {
    rows.push_back({"PPN 11% (collected for the state)", internal.DisplayPpn});
  }
  if (!internal.DisplayTax.empty()) {
    rows.push_back({"PPH22 (internal, never printed)", internal.DisplayTax});
  }
  rows.push_back({"Nett after tax", internal.DisplayMarginalizedAfterTax});
  rows.push_back({"Nett profit", internal.DisplayProfit});
  a.table({}, rows);
}

}  // namespace nolt::cli
