/*
 * Builds the JSON form of a quotation request by walking its three nested levels: items, their
 * parts, and the bullets under each part. toJson copies the plain fields and passes each list to
 * listOrNull with a lambda that converts one element, so the nesting of lambdas mirrors the
 * nesting of the records. Values are copied as they stand, without checks.
 */
#include "core/input.h"

namespace nolt::core {
namespace {

using nlohmann::ordered_json;

// An item without parts therefore yields "SubItems": null rather than [], and its lambda is not
// called.
template <class T, class F>
ordered_json listOrNull(const std::vector<T>& items, F each) {
  if (items.empty()) return nullptr;
  ordered_json out = ordered_json::array();
  for (const auto& item : items)
    out.push_back(each(item));
  return out;
}

}  // namespace

ordered_json toJson(const QuotationInput& in) {
  // ordered_json keeps keys in the order they are first assigned, so moving a line below changes
  // the output text.
  ordered_json o;
  o["Incoterm"] = in.Incoterm;
  o["Subject"] = in.Subject;
  o["RecipientName"] = in.RecipientName;
  o["Note"] = in.Note;
  o["TaxZone"] = in.TaxZone;
  o["TaxCategory"] = in.TaxCategory;
  o["TaxType"] = in.TaxType;
  o["ServiceCategory"] = in.ServiceCategory;
  o["Items"] = listOrNull(in.Items, [](const QuotationItemInput& item) {
    ordered_json i;
    i["Description"] = item.Description;
    i["UoM"] = item.UoM;
    i["SubItems"] = listOrNull(item.SubItems, [](const QuotationSubItemInput& s) {
      ordered_json p;
      p["Description"] = s.Description;
      p["UoM"] = s.UoM;
      p["UnitCost"] = s.UnitCost;
      p["Qty"] = s.Qty;
      p["MarginPercent"] = s.MarginPercent;
      // Percentages are written even when their Enabled flag is false, so a switched-off discount
      // keeps its number.
      p["DiscountPercent"] = s.DiscountPercent;
      p["DiscountEnabled"] = s.DiscountEnabled;
      p["MarginEnabled"] = s.MarginEnabled;
      p["SubSubItems"] = listOrNull(s.SubSubItems, [](const QuotationSubSubItemInput& d) {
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

}  // namespace nolt::core
