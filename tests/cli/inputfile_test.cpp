#include "cli/inputfile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing.h"
#include "util/hint.h"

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

// The one hint a refused document carries; "" when it carries none.
std::string hintOf(const Result<InputDoc>& doc) {
  if (doc) return "(the document was read)";
  const std::vector<std::string> hints = hintsOf(doc.error());
  return hints.empty() ? std::string() : hints.front();
}

// A syntax slip keeps the reader's message and adds the place to mend, where the slip is one
// of those a person makes most; the column counts characters as an editor does.
TEST(InputDoc, SyntaxSlipsAreNamedWhereToMendThem) {
  const struct {
    std::string text;
    std::string hint;
  } cases[] = {
      {"{\"customerCode\": 2\n \"subject\": \"x\"}",
       "a comma is probably missing before \"subject\" (line 2, column 2)"},
      {"{\"items\": [{\"qty\": 1} {\"qty\": 2}]}",
       "a comma is probably missing before { (line 1, column 23)"},
      {"{\"details\": [\"a\" \"b\"]}",
       "a comma is probably missing before \"b\" (line 1, column 18)"},
      {"{\"items\": [1 2]}", "a comma is probably missing before 2 (line 1, column 14)"},
      {"{\"items\": [{\"qty\": 1}\n\"subject\": \"x\"}",
       "a ] is probably missing before \"subject\" to close the [ of line 1, column 11 (line 2, "
       "column 1)"},
      {"{\"items\": [{\"qty\": 1]}",
       "a } is probably missing before ] to close the { of line 1, column 12 (line 1, column 21)"},
      {"{\"items\": [1}",
       "a ] is probably missing before } to close the [ of line 1, column 11 (line 1, column 13)"},
      {"{\"items\": [{\"qty\": 1}\n",
       "a ] is probably missing: the [ of line 1, column 11 is never closed"},
      {"{\"subject\" \"x\"}", "a colon is probably missing after \"subject\" (line 1, column 11)"},
      {"{\"subject\": \"Gr\xC3\xB6\xC3\x9F"
       "e\" \"note\": \"\"}",
       "a comma is probably missing before \"note\" (line 1, column 21)"},
      // Not one of those slips: only where the reader stopped.
      {"{\"qty\": tru}", "the JSON syntax error is at stdin:1:12"},
      {"{\"subject\": \"two\nlines\"}", "the JSON syntax error is at stdin:1:17"},
      {std::string(100, '[') + "1,", "the JSON syntax error is at stdin:1:103"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_TRUE(doc.error().message().starts_with("read the input file: "))
        << doc.error().message();
    EXPECT_EQ(hintOf(doc), c.hint) << c.text;
  }
}

// The hint of a trailing comma points at the bracket the reader stopped at, so both name one
// place; characters and a byte-order mark are counted alike in both.
TEST(InputDoc, TrailingCommaHintAndMessageNameOnePlace) {
  const struct {
    std::string text;
    std::string place;
  } cases[] = {
      {"{\"a\": 1,}", "line 1, column 9"},
      {"[1, 2,\n]", "line 2, column 1"},
      {"{\"subject\": \"Gr\xC3\xB6\xC3\x9F"
       "e\",}",
       "line 1, column 21"},
      {"\xEF\xBB\xBF{\"a\": 1,}", "line 1, column 9"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_NE(doc.error().message().find("at " + c.place + ":"), std::string::npos)
        << doc.error().message();
    const char bracket = c.text.back();
    EXPECT_EQ(hintOf(doc), fmt::format("remove the comma before {} ({}); JSON allows none after "
                                       "the last entry",
                                       bracket, c.place));
  }
}

// The reader would take the last of two values silently, and the document would be made for
// whatever that says: a key given twice in one object is refused, however deep, whatever its
// letter case, however it is escaped.
TEST(InputDoc, RefusesAKeyGivenTwiceInOneObject) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {R"({"customerCode": 2, "customerCode": 5})",
       "duplicate key \"customerCode\" at line 1, column 21 (first at line 1, column 2)"},
      {"{\"items\": [{\"qty\": 1},\n  {\"qty\": 1, \"QTY\": 2}]}",
       "duplicate key \"QTY\" in items[1] at line 2, column 14 (first as \"qty\" at line 2, column "
       "4)"},
      {R"({"items": [{"subItems": [{"details": [], "details": []}]}]})",
       "duplicate key \"details\" in items[0].subItems[0] at line 1, column 42 (first at line 1, "
       "column 27)"},
      {R"({"qty": 1, "q\u0074y": 2})",
       "duplicate key \"qty\" at line 1, column 12 (first at line 1, column 2)"},
      {R"({"note": {"a": 1, "a": 2}})",
       "duplicate key \"a\" in \"note\" at line 1, column 19 (first at line 1, column 11)"},
      // The top's keys are remembered across the objects nested in it.
      {R"({"customerCode": 2, "items": [{"description": "x"}], "customerCode": 3})",
       "duplicate key \"customerCode\" at line 1, column 54 (first at line 1, column 2)"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error().message(), "read the input file: " + c.want);
  }
  // The same key in sibling objects, or at another depth, is no repetition.
  EXPECT_OK(ParseInputDoc(
      R"({"customerCode": 2, "items": [{"description": "a", "uom": "Pc", "qty": 1},
          {"description": "b", "uom": "Pc", "qty": 1, "subItems": [
            {"description": "c", "uom": "Pc", "qty": 1},
            {"description": "d", "uom": "Pc", "qty": 1}]}]})"));
}

// An unknown key is refused as before, with the nearest key of that very record and the place
// of the unknown one.
TEST(InputDoc, UnknownKeysGetTheNearestKeyAndTheirPlace) {
  const struct {
    std::string text;
    std::string message;
    std::string hint;
  } cases[] = {
      {"{\"customerCode\": 2,\n  \"subjet\": \"x\"}", "unknown field \"subjet\"",
       "did you mean \"subject\"? (line 2, column 3)"},
      {"{\"items\": [{\"description\": \"a\"},\n {\"Qyt\": 2}]}",
       "unknown field \"Qyt\" in items[1]", "did you mean \"qty\"? (line 2, column 3)"},
      {R"({"Items": [{"qyt": 1}]})", "unknown field \"qyt\" in items[0]",
       "did you mean \"qty\"? (line 1, column 13)"},
      {R"({"items": [{"subItems": [{"detials": []}]}]})",
       "unknown field \"detials\" in items[0].subItems[0]",
       "did you mean \"details\"? (line 1, column 27)"},
      {R"({"items": [{"showSubPrice": true}]})", "unknown field \"showSubPrice\" in items[0]",
       "did you mean \"showSubPrices\"? (line 1, column 13)"},
      // A part has no showSubPrices of its own to offer.
      {R"({"items": [{"subItems": [{"showSubPrice": true}]}]})",
       "unknown field \"showSubPrice\" in items[0].subItems[0]",
       "'nolt schema' lists the keys a file may have (line 1, column 27)"},
      {R"({"items": [{"colour": "red"}]})", "unknown field \"colour\" in items[0]",
       "'nolt schema' lists the keys a file may have (line 1, column 13)"},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error().message(), "read the input file: " + c.message);
    EXPECT_EQ(hintOf(doc), c.hint) << c.text;
  }
}

// Free texts end where no real quotation goes, in characters (not bytes), before anything is
// laid out; the note is left to the pricing, which counts it after trimming.
TEST(InputDoc, FreeTextsHaveCeilings) {
  auto times = [](std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
      out += s;
    return out;
  };
  const std::string e = "\xC3\xA9";  // one character in two bytes
  using J = ordered_json;
  const struct {
    std::function<void(J&)> change;
    std::string want;  // "" when the document reads
  } cases[] = {
      {[&](J& v) { v["subject"] = times(e, 500); }, ""},
      {[&](J& v) { v["subject"] = times("x", 501); },
       "read the input file: \"subject\" must be at most 500 characters, got 501"},
      {[&](J& v) { v["recipientName"] = times("x", 201); },
       "read the input file: \"recipientName\" must be at most 200 characters, got 201"},
      {[&](J& v) { v["items"][0]["description"] = times(e, 4000); }, ""},
      {[&](J& v) { v["items"][0]["description"] = times("x", 5 << 20); },
       "read the input file: items[0].\"description\" must be at most 4000 characters, got "
       "5242880"},
      {[&](J& v) { v["items"][2]["subItems"][1]["description"] = times("x", 1001); },
       "read the input file: items[2].subItems[1].\"description\" must be at most 1000 "
       "characters, got 1001"},
      {[&](J& v) {
         v["items"][2]["subItems"][0]["details"] = {"a", times("x", 1001)};
       },
       "read the input file: items[2].subItems[0].\"details\"[1] must be at most 1000 "
       "characters, got 1001"},
      {[&](J& v) { v["note"] = times("x", 1500); }, ""},
  };
  for (const auto& c : cases) {
    auto doc = ParseInputDoc(exampleWith(c.change));
    if (c.want.empty()) {
      EXPECT_OK(doc);
    } else {
      ASSERT_FALSE(doc.has_value()) << c.want;
      EXPECT_EQ(doc.error().message(), c.want);
    }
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
