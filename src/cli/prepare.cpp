#include "cli/prepare.h"

#include "api/client.h"
#include "cli/app.h"
#include "cli/helpers.h"
#include "core/apiconfig.h"
#include "core/auth.h"

namespace nolt::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class T, class F>
ordered_json listOrNull(const std::vector<T>& items, F each) {
  if (items.empty()) return nullptr;
  ordered_json out = ordered_json::array();
  for (const auto& item : items)
    out.push_back(each(item));
  return out;
}

}  // namespace

Result<core::Quotation> localQuotation(app& a) {
  auto c = a.client();
  if (!c) return failure(c.error());
  json me;
  if (auto st = (*c)->Get("/v1/auth/me", &me); !st) return failure(st.error());
  core::AuthUser user;
  user.ID = me.contains("id") && me["id"].is_number_integer() ? me["id"].get<int64_t>() : 0;
  user.Email = stringField(me, "email");
  user.DisplayName = stringField(me, "displayName");
  user.Role = stringField(me, "role");
  user.IsActive = true;
  core::ConfigureAPI(*c);
  core::Quotation templates;
  if (auto st = core::Startup(templates); !st) {
    return failure(wrap(st.error(), "load the embedded templates"));
  }
  core::Quotation q = core::NewQuotationForRequest(nullptr, user, &templates);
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
  return Prepared{std::move(*q), std::move(*doc)};
}

void printInternalTotals(app& a, const core::InternalBreakdown& internal) {
  std::vector<std::vector<std::string>> rows = {
      {"Cost subtotal", internal.DisplayOriginalSubtotal},
      {"Customer subtotal", internal.DisplayMarginalizedSubtotal},
      {"Row discounts", internal.DisplayRowDiscountTotal},
      {"Whole-quotation discount", internal.DisplayMarginalizedDiscount},
      {"Grand total (customer pays)", internal.DisplayGrand},
  };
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

ordered_json quotationInputJSON(const core::QuotationInput& in) {
  ordered_json o;
  o["Incoterm"] = in.Incoterm;
  o["Subject"] = in.Subject;
  o["RecipientName"] = in.RecipientName;
  o["Note"] = in.Note;
  o["TaxZone"] = in.TaxZone;
  o["TaxCategory"] = in.TaxCategory;
  o["TaxType"] = in.TaxType;
  o["ServiceCategory"] = in.ServiceCategory;
  o["Items"] = listOrNull(in.Items, [](const core::QuotationItemInput& item) {
    ordered_json i;
    i["Description"] = item.Description;
    i["UoM"] = item.UoM;
    i["SubItems"] = listOrNull(item.SubItems, [](const core::QuotationSubItemInput& s) {
      ordered_json p;
      p["Description"] = s.Description;
      p["UoM"] = s.UoM;
      p["UnitCost"] = s.UnitCost;
      p["Qty"] = s.Qty;
      p["MarginPercent"] = s.MarginPercent;
      p["DiscountPercent"] = s.DiscountPercent;
      p["DiscountEnabled"] = s.DiscountEnabled;
      p["MarginEnabled"] = s.MarginEnabled;
      p["SubSubItems"] = listOrNull(s.SubSubItems, [](const core::QuotationSubSubItemInput& d) {
        ordered_json b;
        b["Description"] = d.Description;
        return b;
      });
      return p;
    });
    i["UnitPrice"] = item.UnitPrice;
    i["Qty"] = item.Qty;
    i["MarginPercent"] = item.MarginPercent;
    i["DiscountPercent"] = item.DiscountPercent;
    i["DiscountEnabled"] = item.DiscountEnabled;
    i["MarginEnabled"] = item.MarginEnabled;
    i["ShowSubPrices"] = item.ShowSubPrices;
    return i;
  });
  o["DiscountPercent"] = in.DiscountPercent;
  o["PaymentTerm"] = in.PaymentTerm;
  o["LeadTimeYears"] = in.LeadTimeYears;
  o["LeadTimeMonths"] = in.LeadTimeMonths;
  o["LeadTimeWeeks"] = in.LeadTimeWeeks;
  o["LeadTimeDays"] = in.LeadTimeDays;
  o["CustomerID"] = in.CustomerID;
  o["Validity"] = in.Validity;
  return o;
}

}  // namespace nolt::cli
