/*
 * Tests validateInput, which checks a quotation request and gives back either its tax settings or
 * the first error found. The tests start from validInput(), change a few fields and look at the
 * message, the result or the request afterwards. The call also writes to its argument: trimmed
 * texts, the package unit and the tax zone go back into the request, while a derived tax type or
 * service category appears only in the result. The exact messages matter, and so does the order of
 * the checks.
 */
#include "core/validate.h"

#include <functional>

#include <gtest/gtest.h>

#include "testing.h"

namespace nolt::core {
namespace {

// Requests are matched against the first string of each pair: m2 is accepted below, while m² is
// refused as not being a unit at all. The unit pc is accepted without being listed here, but kg is
// not.
const UnitList kUnits = {{"Lot", "Lot"}, {"LS", "Lump sum"}, {"m2", "m²"}};

QuotationItemInput plainLine() {
  QuotationItemInput in;
  in.Description = "Control panel";
  in.UoM = "LS";
  in.Qty = 2;
  in.UnitPrice = 1000;
  return in;
}

// A line with sub-items follows stricter rules than a plain one: its quantity must be 1, its unit
// must be Lot, and margin is set on the parts, so none is set here.
QuotationItemInput packageLine() {
  QuotationItemInput in;
  in.Description = "Trauma system";
  in.UoM = "Lot";
  in.Qty = 1;
  QuotationSubItemInput part;
  part.Description = "Panel beds";
  part.UoM = "pc";
  part.Qty = 2;
  part.SubSubItems = {{"Powder-coated"}};
  in.SubItems = {part};
  return in;
}

// The order of the items matters: the edits below reach the plain line as Items[0] and the package
// as Items[1], which the messages call item 1 and item 2. No tax zone or type is set, and the
// request then validates as FTZ goods.
QuotationInput validInput() {
  QuotationInput in;
  in.Incoterm = "DAP";
  in.Subject = "Supply";
  in.RecipientName = "Dr. A. Kelmar";
  in.Items = {plainLine(), packageLine()};
  in.Validity = 30;
  in.PaymentTerm = 90;
  in.CustomerID = 2;
  return in;
}

TEST(Validate, ValidInputPasses) {
  QuotationInput in = validInput();
  // The last argument is the unit that a line with sub-items must use, and the spelling it is
  // given after validation.
  auto tax = validateInput(in, kUnits, "Lot");
  ASSERT_OK(tax);
  EXPECT_EQ(tax->TaxType, "Goods");
  EXPECT_EQ(tax->Rates.Label, "Goods - FTZ (0%)");
  // Unlike the tax type, the zone is written back to the request.
  EXPECT_EQ(in.TaxZone, "FTZ");
  EXPECT_EQ(in.TaxType, "");  // the request keeps its own words
}

// Each case breaks one rule of an otherwise valid request; the table follows the order in which
// the rules are checked, and the combined case shows that the earliest rule wins.
TEST(Validate, MessagesInOrder) {
  using Edit = std::function<void(QuotationInput&)>;
  // The reference return types are essential: with plain auto deduction these would return copies,
  // and the edits would never reach the request under test.
  auto item = [](QuotationInput& in) -> QuotationItemInput& { return in.Items[0]; };
  auto pkg = [](QuotationInput& in) -> QuotationItemInput& { return in.Items[1]; };
  auto part = [](QuotationInput& in) -> QuotationSubItemInput& { return in.Items[1].SubItems[0]; };
  struct Case {
    Edit edit;
    const char* message;
  };
  // Lines, sub-items and details are numbered from 1 in the messages. The unit abcdefghijklm has
  // 13 letters, one over the limit, so it fails before the company's list is consulted, whereas "
  // kg " passes that check and is quoted with its blanks. The percent limits are probed one step
  // above: 1001 for margin and 101 for discount.
  const Case cases[] = {
      {[](QuotationInput& in) { in = QuotationInput{}; }, "at least one item is required"},
      {[&](QuotationInput& in) { item(in).Description = " \n "; }, "item description is required"},
      {[&](QuotationInput& in) { item(in).Qty = 0; }, "item quantity must be greater than zero"},
      {[&](QuotationInput& in) { item(in).UoM = "  "; }, "item 1: unit of measure is required"},
      {[&](QuotationInput& in) { item(in).UoM = "m²"; },
       "item 1: unit of measure \"m²\" is not a unit"},
      {[&](QuotationInput& in) { item(in).UoM = "abcdefghijklm"; },
       "item 1: unit of measure \"abcdefghijklm\" is not a unit"},
      {[&](QuotationInput& in) { item(in).UoM = " kg "; },
       "item 1: unit of measure \" kg \" is not on the company's unit list"},
      {[&](QuotationInput& in) { item(in).MarginPercent = 1001; },
       "item margin percent cannot be greater than 1000"},
      {[&](QuotationInput& in) { item(in).DiscountPercent = 101; },
       "item discount percent cannot be greater than 100"},
      {[&](QuotationInput& in) { item(in).ShowSubPrices = true; },
       "item 1: sub-item breakdown requested but no sub-items given"},
      {[&](QuotationInput& in) { pkg(in).Qty = 2; },
       "item 2: a line with sub-items must have quantity 1 (the package is the rollup of its "
       "parts)"},
      {[&](QuotationInput& in) { pkg(in).UoM = "LS"; },
       "item 2: a line with sub-items must use the unit Lot"},
      {[&](QuotationInput& in) { pkg(in).MarginEnabled = true; },
       "item 2: a line with sub-items takes its margin per sub-item; clear the line margin"},
      {[&](QuotationInput& in) { pkg(in).Description = "System\n  - beds"; },
       "item 2: bullet lines in the description duplicate the sub-items beneath; move the scope "
       "into sub-items"},
      {[&](QuotationInput& in) { part(in).Description = ""; },
       "item 2 sub-item 1: description is required"},
      {[&](QuotationInput& in) { part(in).Description = "Beds\r"; },
       "item 2 sub-item 1: description must be a single line"},
      {[&](QuotationInput& in) { part(in).Qty = 0; },
       "item 2 sub-item 1: quantity must be greater than zero"},
      {[&](QuotationInput& in) { part(in).UoM = ""; },
       "item 2 sub-item 1: unit of measure is required"},
      {[&](QuotationInput& in) { part(in).UoM = "p c"; },
       "item 2 sub-item 1: unit of measure \"p c\" is not a unit"},
      {[&](QuotationInput& in) { part(in).UoM = "kg"; },
       "item 2 sub-item 1: unit of measure \"kg\" is not on the company's unit list"},
      {[&](QuotationInput& in) { part(in).MarginPercent = 1001; },
       "item 2 sub-item 1: margin percent cannot be greater than 1000"},
      {[&](QuotationInput& in) { part(in).DiscountPercent = 101; },
       "item 2 sub-item 1: discount percent cannot be greater than 100"},
      {[&](QuotationInput& in) { part(in).SubSubItems[0].Description = " "; },
       "item 2 sub-item 1 detail 1: description is required"},
      {[&](QuotationInput& in) { part(in).SubSubItems[0].Description = "a\nb"; },
       "item 2 sub-item 1 detail 1: description must be a single line"},
      {[](QuotationInput& in) { in.Subject = ""; }, "subject is required"},
      {[](QuotationInput& in) { in.Note = std::string(1001, 'x'); },
       "note cannot be longer than 1000 characters"},
      {[](QuotationInput& in) { in.RecipientName = "\t"; }, "recipient name are required"},
      {[](QuotationInput& in) { in.Validity = 0; }, "validity must be greater than zero"},
      {[](QuotationInput& in) { in.PaymentTerm = 0; }, "payment term must be greater than zero"},
      {[](QuotationInput& in) { in.DiscountPercent = 101; },
       "discount percent cannot be greater than 100"},
      {[](QuotationInput& in) { in.TaxCategory = "SupplyOnly"; },
       "FTZ must not have a tax category"},
      {[](QuotationInput& in) { in.TaxZone = "NonFTZ"; }, "invalid tax category: \"\""},
      {[](QuotationInput& in) { in.TaxZone = "nonftz"; }, "invalid tax category: \"\""},
      {[](QuotationInput& in) {
         // The two cases above show that a zone other than FTZ with an empty category fails on the
         // category, so one is given here to leave the zone as the fault.
         in.TaxZone = "Bonded";
         in.TaxCategory = "SupplyOnly";
       },
       "invalid tax zone: \"Bonded\""},
      {[](QuotationInput& in) { in.ServiceCategory = "Construction"; },
       "goods must not have a service category"},
      {[](QuotationInput& in) { in.TaxType = "Services"; }, "services require a category: \"\""},
      {[](QuotationInput& in) { in.Incoterm = ""; }, "invalid incoterm: "},
      {[](QuotationInput& in) { in.Incoterm = "F0B"; }, "invalid incoterm: F0B"},
      // Several faults at once: the earliest check decides.
      {[&](QuotationInput& in) {
         // The package's quantity of 3 is reported ahead of its part's quantity of 0, and both
         // item checks come before subject and incoterm. The order of these assignments plays no
         // role.
         in.Subject = "";
         in.Incoterm = "";
         part(in).Qty = 0;
         pkg(in).Qty = 3;
       },
       "item 2: a line with sub-items must have quantity 1 (the package is the rollup of its "
       "parts)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case needs a fresh request, since both the edit and validateInput may change it.
    QuotationInput in = validInput();
    c.edit(in);
    auto got = validateInput(in, kUnits, "Lot");
    // This must stop the test when a request is accepted, because error() is read next.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST(Validate, AcceptedVariants) {
  using Edit = std::function<void(QuotationInput&)>;
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"twelve-byte unit", [](QuotationInput& in) { in.Items[0].UoM = "m2"; }},
      {"built-in unit in upper case", [](QuotationInput& in) { in.Items[0].UoM = " PC "; }},
      {"company unit in other case", [](QuotationInput& in) { in.Items[0].UoM = "ls"; }},
      {"limits",
       [](QuotationInput& in) {
         // These are the highest accepted values, so the limits are inclusive; 1001 and 101 are
         // refused in the table above.
         in.Items[0].MarginPercent = 1000;
         in.Items[0].DiscountPercent = 100;
         in.DiscountPercent = 100;
       }},
      {"note of 1000 code points with blanks",
       [](QuotationInput& in) {
         // The limit counts code points after trimming. Each é takes two bytes in UTF-8, so this
         // note holds 2000 bytes of text plus five blanks and still counts as 1000.
         std::string note = "  \n";
         for (int i = 0; i < 1000; ++i)
           note += "é";
         in.Note = note + " \t";
       }},
      {"lower-case incoterm", [](QuotationInput& in) { in.Incoterm = "fob"; }},
      {"explicit services in FTZ",
       [](QuotationInput& in) {
         // FTZ refuses a tax category on its own, so services are requested here through the type
         // and service category.
         in.TaxType = "Services";
         in.ServiceCategory = "Construction";
       }},
      {"legacy category outside FTZ",
       [](QuotationInput& in) {
         in.TaxZone = "NonFTZ";
         in.TaxCategory = "SupplyInstall";
       }},
      // An explicit tax type means the category word is never looked at.
      {"explicit type ignores category",
       [](QuotationInput& in) {
         in.TaxType = "Goods";
         in.TaxCategory = "nonsense";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuotationInput in = validInput();
    // The unit is set before the edit, so a case that changes it has the last word.
    in.Items[0].UoM = "LS";
    c.edit(in);
    EXPECT_OK(validateInput(in, kUnits, "Lot"));
  }
  // The length limit is checked directly: 12 letters pass and 13 fail. This function judges only
  // the form of a unit, not whether the company lists it.
  EXPECT_TRUE(plausibleUoM("abcdefghijkl"));
  EXPECT_TRUE(plausibleUoM("m/s-1.5"));
  EXPECT_FALSE(plausibleUoM("abcdefghijklm"));
}

TEST(Validate, DerivedTaxSettings) {
  QuotationInput in = validInput();
  in.TaxZone = "NonFTZ";
  // This single category word yields both the Services type and the Construction category, along
  // with the rate of 175 checked below; the request names neither of them itself.
  in.TaxCategory = "SupplyInstallConstruction";
  auto tax = validateInput(in, kUnits, "Lot");
  ASSERT_OK(tax);
  EXPECT_EQ(tax->TaxType, "Services");
  EXPECT_EQ(tax->ServiceCategory, "Construction");
  EXPECT_EQ(tax->Rates.Pph22Bps, 175);
  EXPECT_EQ(in.TaxType, "");
  EXPECT_EQ(in.ServiceCategory, "");
}

TEST(Validate, NormalisesPackagesAndNote) {
  QuotationInput in = validInput();
  in.Note = "\n  Delivery ex-works. \n";
  // The reference is read again after validation, so it relies on validateInput changing the items
  // in place rather than replacing the list.
  QuotationItemInput& pkg = in.Items[1];
  pkg.UoM = " LOT ";
  pkg.SubItems[0].Description = "  Panel beds ";
  pkg.SubItems[0].UoM = " pc ";
  pkg.SubItems[0].SubSubItems = {{"  Powder-coated  "}};
  ASSERT_OK(validateInput(in, kUnits, "Lot"));
  EXPECT_EQ(in.Note, "Delivery ex-works.");
  // The comparison ignores case and outer blanks, but the stored unit takes the spelling of the
  // argument: " LOT " becomes Lot.
  EXPECT_EQ(pkg.UoM, "Lot");
  EXPECT_EQ(pkg.SubItems[0].Description, "Panel beds");
  EXPECT_EQ(pkg.SubItems[0].UoM, "pc");
  EXPECT_EQ(pkg.SubItems[0].SubSubItems[0].Description, "Powder-coated");
  EXPECT_EQ(in.Items[0].UoM, "LS");  // a plain line keeps its unit as written
}

}  // namespace
}  // namespace nolt::core
