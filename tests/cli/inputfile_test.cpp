/*
 * Follows a quotation input file through its two steps: ParseInputDoc reads and checks the JSON,
 * then toQuotationInput turns the checked document into the core::QuotationInput that gets priced.
 * Many tests take the worked example from schemaExample, change one thing through exampleWith, and
 * compare an exact message or field. They depend on that example staying valid and keeping its
 * three items in order, the third being the one with parts. The remaining tests cover oversized
 * input, reading from a descriptor or a path, the default helpers and the layout of the reference
 * text.
 */
#include "cli/inputfile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing.h"

namespace nolt::cli {
namespace {

using nlohmann::ordered_json;

// The worked example with one change applied to it.
std::string exampleWith(const std::function<void(ordered_json&)>& change) {
  // ordered_json keeps the keys in the order of the example, so the document differs from it only
  // by the change and by spacing.
  ordered_json v = ordered_json::parse(schemaExample());
  change(v);
  return v.dump();
}

TEST(InputDoc, WorkedExampleAndSkeleton) {
  auto doc = ParseInputDoc(schemaExample());
  ASSERT_OK(doc);
  EXPECT_EQ(doc->customerCode, 2);
  // An ASSERT, because the lines below index items[2] and must not run on a shorter list.
  ASSERT_EQ(doc->items.size(), 3u);
  EXPECT_TRUE(doc->items[2].hasParts());
  EXPECT_EQ(doc->items[2].subItems[0].details,
            std::vector<std::string>{"Powder-coated, with mounting hardware"});
  // The skeleton is there to be filled in, so it must read without a complaint about its form and
  // then stop at the first value the user has to supply.
  auto skeleton = ParseInputDoc(schemaSkeleton());
  ASSERT_FALSE(skeleton.has_value());
  EXPECT_EQ(skeleton.error().message(),
            "\"customerCode\" is required; run 'nolt clients list' for the codes");
}

// Messages that start with "read the input file:" concern the form, such as an unknown field or a
// wrong type; the ones without it concern a value that was read but is not allowed. Both kinds
// give the path to the spot, counting from 0, as in items[2].subItems[1].
TEST(InputDoc, ChecksInOrderWithTheirMessages) {
  using J = ordered_json;
  // The upper limits 255, 65535 and 4294967295 are the largest unsigned 8, 16 and 32 bit values.
  // The number has to be checked before it is narrowed: 4294967296 cut to 32 bits would be 0, and
  // the message must show it as typed. Zero and negative quantities have a wording of their own,
  // apart from the one for too large a quantity.
  const struct {
    std::function<void(J&)> change;
    std::string want;
  } cases[] = {
      {[](J& v) { v["customerCod"] = 1; }, "read the input file: unknown field \"customerCod\""},
      {[](J& v) { v["items"][0]["foo"] = 1; },
       "read the input file: unknown field \"foo\" in items[0]"},
      {[](J& v) { v["items"][2]["subItems"][1]["bar"] = true; },
       "read the input file: unknown field \"bar\" in items[2].subItems[1]"},
      {[](J& v) { v["customerCode"] = "2"; },
       "read the input file: \"customerCode\" must be a whole number, got \"2\""},
      {[](J& v) { v["items"][0]["qty"] = 2.5; },
       "read the input file: items[0].\"qty\" must be a whole number, got 2.5"},
      {[](J& v) { v["customerCode"] = 100; }, "\"customerCode\" must be between 1 and 99, got 100"},
      {[](J& v) { v["customerCode"] = -1; }, "\"customerCode\" must be between 1 and 99, got -1"},
      {[](J& v) { v["leadTimeMonths"] = 256; },
       "\"leadTimeMonths\" must be between 0 and 255, got 256"},
      {[](J& v) {
         // Two values are out of range at once. The expected message names the years, so years are
         // checked before days and only the first problem is reported.
         v["leadTimeDays"] = 300;
         v["leadTimeYears"] = -1;
       },
       "\"leadTimeYears\" must be between 0 and 255, got -1"},
      {[](J& v) { v["validityDays"] = 256; },
       "\"validityDays\" must be between 0 and 255, got 256"},
      {[](J& v) { v["items"] = J::array(); },
       "\"items\" is empty; a quotation needs at least one line"},
      {[](J& v) { v["items"] = nullptr; },
       "\"items\" is empty; a quotation needs at least one line"},
      {[](J& v) { v["items"][0]["description"] = "  "; }, "items[0].\"description\" is required"},
      {[](J& v) { v["items"][1]["qty"] = 0; }, "items[1].\"qty\" must be greater than zero"},
      {[](J& v) { v["items"][1]["qty"] = -4; }, "items[1].\"qty\" must be greater than zero"},
      {[](J& v) { v["items"][0]["uom"] = ""; }, "items[0].\"uom\" is required"},
      {[](J& v) { v["items"][1]["unitCost"] = -5; },
       "items[1].\"unitCost\" must not be negative, got -5"},
      {[](J& v) { v["items"][0]["qty"] = 4294967296LL; },
       "items[0].\"qty\" must be between 1 and 4294967295, got 4294967296"},
      {[](J& v) { v["items"][0]["marginPercent"] = 70000; },
       "items[0].\"marginPercent\" must be between 0 and 65535, got 70000"},
      {[](J& v) { v["items"][2]["subItems"][1]["uom"] = " "; },
       "items[2].subItems[1].\"uom\" is required"},
      {[](J& v) { v["items"][2]["subItems"][0]["qty"] = 0; },
       "items[2].subItems[0].\"qty\" must be greater than zero"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(exampleWith(c.change));
    ASSERT_FALSE(doc.has_value()) << c.want;
    EXPECT_EQ(doc.error().message(), c.want);
  }
}

// Field names match in any mix of upper and lower case, and text after the first complete JSON
// value is not an error. The values keep their case: "Pc" stays "Pc".
TEST(InputDoc, KeysIgnoreCaseAndTrailingTextIsIgnored) {
  auto doc = ParseInputDoc(
      R"({"CUSTOMERCODE": 7, "Items": [{"Description": "x", "UoM": "Pc", "QTY": 1}]} trailing)");
  ASSERT_OK(doc);
  EXPECT_EQ(doc->customerCode, 7);
  EXPECT_EQ(doc->items[0].uom, "Pc");
  // A line with parts needs no quantity or unit of its own.
  auto parts = ParseInputDoc(exampleWith([](ordered_json& v) {
    // On an ordinary line this quantity would be refused with "must be greater than zero".
    v["items"][2]["qty"] = -1;
    v["items"][2]["details"] = {""};
  }));
  EXPECT_OK(parts);
  auto syntax = ParseInputDoc("{\"customerCode\": 2,");
  ASSERT_FALSE(syntax.has_value());
  // Only the start is compared here, as the position and the JSON parser's own wording follow it.
  EXPECT_TRUE(syntax.error().message().starts_with("read the input file: parse error"))
      << syntax.error().message();
}

// Hostile documents end in a short message, whatever their size or depth.
TEST(InputDoc, HostileDocumentsGiveShortMessages) {
  // The braces are never closed. The expected message is about depth and not about a missing end,
  // so the reader has to give up at the limit instead of going through all 100000 levels.
  std::string deepSubject = "{\"customerCode\":2,\"subject\":";
  for (int i = 0; i < 100000; ++i)
    deepSubject += "{\"a\":";
  const std::string big(5 << 20, 'x');
  // "é" is two bytes: a byte count that ignores characters would cut one in half.
  std::string accents;
  for (int i = 0; i < 1000; ++i)
    accents += "\xC3\xA9";
  // Quoted input is cut to 40 bytes, which for the accented text is 20 whole characters. In the
  // last row the opening {"subject":" takes 12 columns and the text 9437184, so the control
  // character stands in column 9437197; the 40 characters quoted there are the opening quote and
  // 39 times y.
  const struct {
    std::string doc;
    std::string want;  // the whole message, or its start when it ends in "..."
  } cases[] = {
      {std::string(100000, '['), "read the input file: nested more than 64 levels deep"},
      {deepSubject, "read the input file: nested more than 64 levels deep"},
      {"{\"customerCode\":2,\"subject\":[\"" + big + "\"]}",
       "read the input file: \"subject\" must be a string, got an array"},
      {"{\"customerCode\":\"" + big + "\"}",
       "read the input file: \"customerCode\" must be a whole number, got \"" +
           std::string(40, 'x') + "\"..."},
      {"{\"customerCode\":\"" + accents + "\"}",
       "read the input file: \"customerCode\" must be a whole number, got \"" +
           accents.substr(0, 40) + "\"..."},
      {"{\"subject\":\"" + std::string(9 << 20, 'y') + "\x01\"}",
       "read the input file: parse error at line 1, column 9437197: syntax error while parsing "
       "value - invalid string: control character U+0001 (SOH) must be escaped to \\u0001; last "
       "read: '\"" +
           std::string(39, 'y') + "...'"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(c.doc);
    ASSERT_FALSE(doc.has_value()) << c.want;
    // Comparing the whole message also bounds its length: none of the megabytes fed in may show up
    // beyond the quoted start.
    EXPECT_EQ(doc.error().message(), c.want);
  }
}

TEST(InputFile, StdinAndPaths) {
  int fds[2];
  ASSERT_TRUE(testing::makePipe(fds));
  // Closing the write end first lets the read meet the end of input at once; with it open,
  // readInputFile would wait for data that never comes.
  testing::closeFd(fds[1]);
  auto empty = readInputFile("-", fds[0]);
  testing::closeFd(fds[0]);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "nothing on stdin");

  // A new directory of its own, so q.json is certain not to exist.
  testing::TempDir dir;
  auto missing = readInputFile((dir.path() / "q.json").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(),
            "read " + (dir.path() / "q.json").string() + ": no such file or directory");
}

// The conversion into the priced request, field by field: a slip here (a cost not copied, margin
// and discount swapped, a wrong default) would still price cleanly, only wrongly.
TEST(ToQuotationInput, WorkedExampleMapsFieldByField) {
  auto doc = ParseInputDoc(schemaExample());
  ASSERT_OK(doc);
  auto in = toQuotationInput(*doc);
  ASSERT_OK(in);
  // Fields not set below are expected to keep their default values, so a field that the conversion
  // fills by mistake fails the comparison as well.
  core::QuotationInput want;
  want.Incoterm = "DAP";
  want.Subject = "Supply and installation of electrical and mechanical systems";
  want.RecipientName = "Dr. A. Kelmar";
  want.Note = "Delivery is ex-works.\n- **Installation** by the customer\n- Access *after* 09:00";
  want.TaxZone = "FTZ";
  want.TaxType = "Goods";
  want.PaymentTerm = 90;
  want.Validity = 30;
  want.LeadTimeYears = 1;
  want.LeadTimeMonths = 2;
  want.LeadTimeWeeks = 3;
  want.LeadTimeDays = 4;
  want.CustomerID = 2;
  // Designated initializers must follow the order in which the struct declares its fields, so
  // reordering the struct means reordering these. The third line is the package: its price is 0
  // and its quantity 1, because the amounts are in its two parts.
  want.Items = {
      {.Description = "Control panel replacement",
       .UoM = "Lot",
       .SubItems = {},
       .UnitPrice = 15000000,
       .Qty = 2,
       .MarginPercent = 20,
       .DiscountPercent = 0,
       .DiscountEnabled = false,
       .MarginEnabled = true,
       .ShowSubPrices = false},
      {.Description = "Commissioning and handover",
       .UoM = "LS",
       .SubItems = {},
       .UnitPrice = 4000000,
       .Qty = 1,
       .MarginPercent = 25,
       .DiscountPercent = 10,
       .DiscountEnabled = true,
       .MarginEnabled = true,
       .ShowSubPrices = false},
      {.Description = "Trauma system upgrade",
       .UoM = "Lot",
       .SubItems = {{.Description = "Panel beds",
                     .UoM = "Pc",
                     .UnitCost = 8500000,
                     .Qty = 2,
                     .MarginPercent = 20,
                     .DiscountPercent = 0,
                     .DiscountEnabled = false,
                     .MarginEnabled = true,
                     .SubSubItems = {{"Powder-coated, with mounting hardware"}}},
                    {.Description = "Monitor arms and cabling",
                     .UoM = "LS",
                     .UnitCost = 1200000,
                     .Qty = 1,
                     .MarginPercent = 0,
                     .DiscountPercent = 10,
                     .DiscountEnabled = true,
                     .MarginEnabled = false,
                     .SubSubItems = {}}},
       .UnitPrice = 0,
       .Qty = 1,
       .MarginPercent = 0,
       .DiscountPercent = 0,
       .DiscountEnabled = false,
       .MarginEnabled = false,
       .ShowSubPrices = true},
  };
  // The JSON text comes first because a mismatch in it is readable line by line. The comparison of
  // the structs then holds whatever toJson chooses to write.
  EXPECT_EQ(core::toJson(*in).dump(2), core::toJson(want).dump(2));
  EXPECT_EQ(*in, want);
}

TEST(ToQuotationInput, DefaultsServiceCategoryAndPackagePrices) {
  // Runs both steps on a changed example. A failing step is recorded with ADD_FAILURE and gives an
  // empty input, because the ASSERT macros can only be used in functions that return void.
  auto convert = [](const std::function<void(ordered_json&)>& change) -> core::QuotationInput {
    auto doc = ParseInputDoc(exampleWith(change));
    if (!doc) {
      ADD_FAILURE() << doc.error().message();
      return {};
    }
    auto in = toQuotationInput(*doc);
    if (!in) {
      ADD_FAILURE() << in.error().message();
      return {};
    }
    return *in;
  };
  // Erasing the keys matters: apart from the incoterm, which is DAP in the example, the defaults
  // are the same as the example's own values and would pass without being used.
  const core::QuotationInput defaults = convert([](ordered_json& v) {
    for (const char* key : {"incoterm", "validityDays", "paymentTermDays", "taxZone", "taxType"})
      v.erase(key);
  });
  EXPECT_EQ(defaults.Incoterm, "EXW");
  EXPECT_EQ(defaults.Validity, 30);
  EXPECT_EQ(defaults.PaymentTerm, 90);
  EXPECT_EQ(defaults.TaxZone, "FTZ");
  EXPECT_EQ(defaults.TaxType, "Goods");
  EXPECT_EQ(convert([](ordered_json& v) {
              v["validityDays"] = 7;
              v["paymentTermDays"] = 14;
            }).Validity,
            7);
  // The example's tax type is Goods, for which a service category is dropped without an error; it
  // is kept once the type is Services, as the next check shows.
  EXPECT_EQ(convert([](ordered_json& v) { v["serviceCategory"] = "Construction"; }).ServiceCategory,
            "");
  EXPECT_EQ(convert([](ordered_json& v) {
              v["taxType"] = "Services";
              v["serviceCategory"] = "Construction";
            }).ServiceCategory,
            "Construction");
  // A package line is priced by its parts alone: its own price, margin and discount are dropped.
  const core::QuotationItemInput package = convert([](ordered_json& v) {
                                             // Each value set here differs from the one expected
                                             // below, so a field copied through by mistake is
                                             // noticed. If convert fails it returns no items, and
                                             // at(2) then throws where an index would read past
                                             // the end.
                                             auto& item = v["items"][2];
                                             item["uom"] = "Set";
                                             item["qty"] = 5;
                                             item["unitCost"] = 999;
                                             item["marginEnabled"] = true;
                                             item["marginPercent"] = 30;
                                             item["discountEnabled"] = true;
                                             item["discountPercent"] = 5;
                                           }).Items.at(2);
  // Unit and quantity are replaced as well: "Set" and 5 become "Lot" and 1.
  EXPECT_EQ(package.UoM, "Lot");
  EXPECT_EQ(package.Qty, 1u);
  EXPECT_EQ(package.UnitPrice, 0u);
  EXPECT_FALSE(package.MarginEnabled);
  EXPECT_EQ(package.MarginPercent, 0);
  EXPECT_FALSE(package.DiscountEnabled);
  EXPECT_EQ(package.DiscountPercent, 0);
}

// Text of spaces only counts as missing, but text that is kept is not trimmed: " DAP " keeps its
// spaces. defaultInt takes 0 as missing, so a 0 that was really typed also turns into the default.
TEST(InputDoc, Helpers) {
  EXPECT_EQ(subSubItems({"a", "  ", "b", ""}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(defaultString("  ", "EXW"), "EXW");
  EXPECT_EQ(defaultString(" DAP ", "EXW"), " DAP ");
  EXPECT_EQ(defaultInt(0, 30), 30);
  EXPECT_EQ(defaultInt(7, 30), 7);
}

TEST(Schema, ReferenceKeepsItsShape) {
  const std::string ref = inputReference();
  EXPECT_TRUE(ref.starts_with("Fields\n  customerCode      required;"));
  EXPECT_FALSE(ref.ends_with("\n"));
  EXPECT_EQ(ref.find('\t'), std::string::npos);
  std::size_t start = 0;
  // "<=" with the npos replacement covers a last line without a newline: end becomes the size,
  // start moves one past it, and the loop ends. If npos were left in place, end + 1 would wrap to
  // 0 and the loop would start over.
  while (start <= ref.size()) {
    std::size_t end = ref.find('\n', start);
    if (end == std::string::npos) end = ref.size();
    // Counts bytes, not characters, so a letter outside ASCII uses up more than one of the 88.
    EXPECT_LE(end - start, 88u) << ref.substr(start, end - start);
    start = end + 1;
  }
  // The newline in front ties each heading to the start of a line, so the same words in the middle
  // of a sentence don't count.
  for (const char* heading : {"\nRules the server enforces, so this tool does not have to guess\n",
                              "\nReading the file\n  --input quotation.json    a file\n"}) {
    EXPECT_NE(ref.find(heading), std::string::npos) << heading;
  }
}

}  // namespace
}  // namespace nolt::cli
