// The company's reference quotation, shared by the tests that price it on each route.
#pragma once

#include "core/request.h"

namespace nolt::core::testing {

inline QuotationSubItemInput part(std::string desc, uint64_t cost, uint32_t qty, uint16_t margin,
                                  uint16_t discount) {
  return {std::move(desc), "Pc", cost, qty, margin, discount, discount != 0, margin != 0, {}};
}

// The company's reference quotation, priced as NonFTZ goods with a 5% whole discount.
inline QuotationInput workedExample() {
  QuotationInput in;
  in.Incoterm = "dap";
  in.Subject = "Supply of panels";
  in.RecipientName = "Dr. A. Kelmar";
  in.Note = "  Delivery ex-works.\n- **Installation** by the customer  ";
  in.TaxZone = "NonFTZ";
  in.TaxCategory = "SupplyOnly";
  in.DiscountPercent = 5;
  in.PaymentTerm = 90;
  in.Validity = 30;
  in.LeadTimeMonths = 2;
  in.LeadTimeDays = 1;
  in.CustomerID = 2;

  QuotationItemInput line;
  line.Description = "Control panel\n- IP65 enclosure";
  line.UoM = "unit";
  line.UnitPrice = 1'000'000;
  line.Qty = 3;
  line.MarginEnabled = line.DiscountEnabled = true;
  line.MarginPercent = 25;
  line.DiscountPercent = 10;

  QuotationItemInput package;
  package.Description = "Trauma system";
  package.UoM = "LOT";
  package.Qty = 1;
  package.ShowSubPrices = true;
  package.SubItems = {part("Panel beds", 400'000, 2, 20, 5), part(" Cabling ", 150'000, 4, 0, 0)};
  package.SubItems[0].SubSubItems = {{" Powder-coated "}};
  in.Items = {line, package};
  return in;
}

}  // namespace nolt::core::testing
