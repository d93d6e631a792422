// The company's published worked example as a priced request, shared by the core tests: its
// figures are asserted once, line by line and total by total, in builder_test.cpp; the other
// tests check only that those figures reach their records.
#pragma once

#include "core/input.h"

namespace nolt::core::testing {

// IDR, zone NonFTZ, tax category SupplyOnly, whole discount 5%: a plain line (cost 1,000,000 ×
// 3, margin 25%, discount 10%) and a package of two parts (400,000 × 2 at margin 20% and
// discount 5%; 150,000 × 4 plain). Texts carry the spacing and letter case Prepare tidies.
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
  package.SubItems = {
      {"Panel beds", "Pc", 400'000, 2, 20, 5, true, true, {{" Powder-coated "}}},
      {" Cabling ", "Pc", 150'000, 4, 0, 0, false, false, {}},
  };
  in.Items = {line, package};
  return in;
}

}  // namespace nolt::core::testing
