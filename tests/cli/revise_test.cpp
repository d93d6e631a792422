// A stored revision's input turned back into an input file: what the reader takes from it must
// convert to the very request that was filed.
#include "cli/revise.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing.h"

namespace nolt::cli {
namespace {

using nlohmann::json;

// The request an input file makes, as the export stores it.
core::QuotationInput requestOf(std::string_view file) {
  auto doc = ParseInputDoc(file);
  EXPECT_OK(doc);
  if (!doc) return {};
  auto in = toQuotationInput(*doc);
  EXPECT_OK(in);
  return in ? *in : core::QuotationInput{};
}

// The input file text reopened from `stored`, and the request that text makes in turn.
core::QuotationInput reopened(const json& stored, std::vector<std::string>* dropped = nullptr) {
  std::vector<std::string> ignored;
  auto text = reopenedInputText(stored, dropped != nullptr ? dropped : &ignored);
  EXPECT_OK(text);
  return text ? requestOf(*text) : core::QuotationInput{};
}

TEST(Reopen, StoredRequestsComeBackAsTheSameRequest) {
  const std::string files[] = {
      std::string(schemaExample()),
      R"({"customerCode": 7, "subject": "s", "recipientName": "r", "taxZone": "NonFTZ",
          "taxType": "Services", "serviceCategory": "Construction", "discountPercent": 5,
          "incoterm": " fob ", "validityDays": 14, "paymentTermDays": 45, "leadTimeDays": 3,
          "note": "line one\nline two",
          "items": [
            {"description": "Pump", "uom": "Unit", "qty": 2, "unitCost": 9223372036854775807,
             "marginEnabled": false, "marginPercent": 30, "discountEnabled": true,
             "discountPercent": 100},
            {"description": "Package", "showSubPrices": false, "subItems": [
              {"description": "Part", "uom": "Pc", "qty": 4294967295, "unitCost": 0,
               "details": ["a", "b"]}]}]})",
  };
  for (const std::string& file : files) {
    const core::QuotationInput filed = requestOf(file);
    std::vector<std::string> dropped;
    EXPECT_EQ(reopened(core::toJson(filed), &dropped), filed) << file;
    EXPECT_TRUE(dropped.empty());
  }
}

TEST(Reopen, TheFileUsesTheSchemaKeysAndLeavesDefaultsOut) {
  auto text = reopenedInputText(core::toJson(requestOf(schemaExample())), nullptr);
  ASSERT_OK(text);
  const json file = json::parse(*text);
  EXPECT_EQ(file, json::parse(schemaExample()));
}

// An older filing names its tax by category only; the file says it as the type and service
// category that pricing derives from it.
TEST(Reopen, AnOlderTaxCategoryBecomesItsTypeAndServiceCategory) {
  core::QuotationInput filed = requestOf(schemaExample());
  filed.TaxZone = "NonFTZ";
  filed.TaxType.clear();
  filed.TaxCategory = "SupplyInstallConstruction";
  auto text = reopenedInputText(core::toJson(filed), nullptr);
  ASSERT_OK(text);
  const json file = json::parse(*text);
  EXPECT_EQ(file["taxType"], "Services");
  EXPECT_EQ(file["serviceCategory"], "Construction");

  filed.TaxCategory = "Barter";
  auto unknown = reopenedInputText(core::toJson(filed), nullptr);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "the tax category \"Barter\" is not one this nolt knows");
}

TEST(Reopen, KeysNoFileHasAreNamed) {
  json stored = core::toJson(requestOf(schemaExample()));
  stored["Currency"] = "USD";
  stored["Items"][0]["Colour"] = "red";
  std::vector<std::string> dropped;
  EXPECT_EQ(reopened(stored, &dropped), requestOf(schemaExample()));
  EXPECT_EQ(dropped, (std::vector<std::string>{"Currency", "Items.Colour"}));
}

// The server's stored input is read as any answer: its shape is checked, and what would not
// make a file the reader takes is refused rather than written.
TEST(Reopen, StoredInputsThatMakeNoFileAreRefused) {
  const json good = core::toJson(requestOf(schemaExample()));
  const struct {
    json stored;
    std::string want;
  } cases[] = {
      {json::array(), "read server response: the stored input is not an object"},
      {[&] {
         json s = good;
         s["CustomerID"] = 300;
         return s;
       }(),
       "read server response: the stored input has an unexpected \"CustomerID\""},
      {[&] {
         json s = good;
         s["Items"][0]["Qty"] = "2";
         return s;
       }(),
       "read server response: the stored input has an unexpected \"Qty\""},
      {[&] {
         json s = good;
         s["CustomerID"] = 0;
         return s;
       }(),
       "the stored input does not make an input file: \"customerCode\" is required; run 'nolt "
       "clients list' for the codes"},
      {[&] {
         json s = good;
         s["Items"] = nullptr;
         return s;
       }(),
       "the stored input does not make an input file: \"items\" is empty; a quotation needs at "
       "least one line"},
      {[&] {
         json s = good;
         s["Items"][0]["Qty"] = 0;
         return s;
       }(),
       "the stored input does not make an input file: items[0].\"qty\" must be greater than "
       "zero"},
      {[&] {
         json s = good;
         s["Items"][0]["UnitPrice"] = uint64_t{1} << 63;
         return s;
       }(),
       "read server response: the stored input has an unexpected \"UnitPrice\""},
  };
  for (const auto& c : cases) {
    auto text = reopenedInputText(c.stored, nullptr);
    ASSERT_FALSE(text) << c.want;
    EXPECT_EQ(text.error().message(), c.want);
  }
}

}  // namespace
}  // namespace nolt::cli
