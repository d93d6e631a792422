/*
 * Holds the texts that explain the quotation input file: a worked example, a minimal skeleton, a
 * two-column field reference and a JSON Schema. The example, the skeleton and the wording of the
 * reference are fixed, so a change to the input format must be carried into them by hand. Length
 * limits in the reference are formatted in from constants, and the schema is generated from
 * InputDoc and then amended. The functions keep no state and return their result without printing
 * it.
 */
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/inputfile.h"
#include "core/validate.h"

namespace nolt::cli {
namespace {

// The whole line, indentation included: entry leaves 88 - 20 = 68 characters for a description and
// bullet leaves 84.
constexpr std::size_t kWidth = 88;
constexpr std::size_t kDescriptionColumn = 20;  // descriptions start in column 21

// Words of `text` filled greedily into lines of `width` characters.
std::vector<std::string> fill(const std::string& text, std::size_t width) {
  // Reading by words collapses any run of blanks or line breaks into one space. A word longer than
  // the width gets a line to itself, uncut, and a text without words gives no lines. Lengths are
  // counted in bytes.
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    // The 1 is the joining space. At width 10, "plain" and "text" fit exactly (5 + 1 + 4), while
    // "plain" and "rupiah" need 12 and are split. The test for an empty line keeps an overlong
    // first word from pushing a blank line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The loop stores a line only when the next word overflows it, so the last one is still pending
  // here.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The text must hold at least one word, since a short key takes the first filled line without
// checking that there is one.
void entry(std::string& out, std::size_t indent, const std::string& key, const std::string& text) {
  std::string head = std::string(indent, ' ') + key;
  const std::string pad(kDescriptionColumn, ' ');
  const auto lines = fill(text, kWidth - kDescriptionColumn);
  std::size_t i = 0;
  // At least two blanks must separate key and description. "paymentTermDays" at indent 2 is 17
  // wide and 17 + 2 fits in 20, so it shares its line; "marginEnabled / marginPercent" at indent 4
  // is 33 wide and stands alone, with its description starting below.
  if (head.size() + 2 <= kDescriptionColumn) {
    out += head + std::string(kDescriptionColumn - head.size(), ' ') + lines[i++] + "\n";
  } else {
    out += head + "\n";
  }
  // Continues where the branch above stopped: from the second line after a short key, from the
  // first after a long one.
  for (; i < lines.size(); ++i)
    out += pad + lines[i] + "\n";
}

// Both prefixes are four characters wide, which is the 4 taken off the width, so continuation
// lines align under the bullet's text.
void bullet(std::string& out, const std::string& text) {
  const auto lines = fill(text, kWidth - 4);
  for (std::size_t i = 0; i < lines.size(); ++i)
    out += (i == 0 ? "  - " : "    ") + lines[i] + "\n";
}

}  // namespace

// The raw string matters for the note: its \n stays two characters, a JSON escape, where a real
// line break inside a JSON string would be invalid. The items show the different shapes of a line:
// two that price themselves, one of them with a discount, and one priced by its parts.
std::string_view schemaExample() {
  return R"({
  "customerCode": 2,
  "subject": "Supply and installation of electrical and mechanical systems",
  "recipientName": "Dr. A. Kelmar",
  "note": "Delivery is ex-works.\n- **Installation** by the customer\n- Access *after* 09:00",
  "incoterm": "DAP",
  "validityDays": 30,
  "paymentTermDays": 90,
  "leadTimeYears": 1,
  "leadTimeMonths": 2,
  "leadTimeWeeks": 3,
  "leadTimeDays": 4,
  "taxZone": "FTZ",
  "taxType": "Goods",
  "items": [
    {
      "description": "Control panel replacement",
      "uom": "Lot",
      "qty": 2,
      "unitCost": 15000000,
      "marginEnabled": true,
      "marginPercent": 20
    },
    {
      "description": "Commissioning and handover",
      "uom": "LS",
      "qty": 1,
      "unitCost": 4000000,
      "marginEnabled": true,
      "marginPercent": 25,
      "discountEnabled": true,
      "discountPercent": 10
    },
    {
      "description": "Trauma system upgrade",
      "showSubPrices": true,
      "subItems": [
        {
          "description": "Panel beds",
          "uom": "Pc",
          "qty": 2,
          "unitCost": 8500000,
          "marginEnabled": true,
          "marginPercent": 20,
          "details": ["Powder-coated, with mounting hardware"]
        },
        {
          "description": "Monitor arms and cabling",
          "uom": "LS",
          "qty": 1,
          "unitCost": 1200000,
          "discountEnabled": true,
          "discountPercent": 10
        }
      ]
    }
  ]
})";
}

// The one item has no parts, so it carries its own unit and quantity, which inputJSONSchema
// requires of such a line.
std::string_view schemaSkeleton() {
  return R"({
  "customerCode": 0,
  "subject": "",
  "items": [
    {
      "description": "",
      "uom": "Lot",
      "qty": 1,
      "unitCost": 0
    }
  ]
})";
}

// The indent passed to entry shows the nesting: 2 for the document's keys, 4 for those of a line
// and 6 for a part's details.
std::string inputReference() {
  std::string out = "Fields\n";
  // Spelled out once under the first lead time key; the other three entries refer back to it.
  const std::string leadTime =
      "optional, 0..255, no default; four independent units, none required; printed exactly "
      "as entered, as in 1 Year, 3 Months, 2 Weeks, and 4 Days, with a zero unit skipped and no "
      "conversion between units";
  entry(out, 2, "customerCode",
        "required; the two-digit client code; 'nolt clients list' shows them");
  using namespace fields::input;
  entry(out, 2, "subject",
        fmt::format("required; the quotation's subject line, up to {} characters", kSubjectChars));
  entry(out, 2, "recipientName",
        fmt::format("required; who it is addressed to, up to {} characters", kRecipientChars));
  // The same constant becomes the note's maxLength in inputJSONSchema, so the reference and the
  // schema state one limit.
  entry(out, 2, "note",
        fmt::format("optional, up to {} characters; restricted Markdown: **bold**, *italic*, "
                    "\"- \" bullets, \"1. \" numbered items, paragraphs and line breaks; other "
                    "markup prints literally; printed once under the line items",
                    core::maxNoteLen));
  entry(out, 2, "incoterm", "EXW (default), DAP, FCA, FOB, and the others");
  entry(out, 2, "validityDays", "30 by default");
  entry(out, 2, "paymentTermDays", "90 by default");
  entry(out, 2, "leadTimeYears", leadTime);
  entry(out, 2, "leadTimeMonths", "as leadTimeYears: optional, 0..255, no default");
  entry(out, 2, "leadTimeWeeks", "as leadTimeYears: optional, 0..255, no default");
  entry(out, 2, "leadTimeDays", "as leadTimeYears: optional, 0..255, no default");
  entry(out, 2, "taxZone", "FTZ (default) or NonFTZ");
  entry(out, 2, "taxType", "Goods (default) or Services");
  entry(out, 2, "serviceCategory",
        "services only: NonConstruction (2% PPH22) or Construction (1.75%); any other value is "
        "refused");
  entry(out, 2, "discountPercent",
        "whole-quotation discount; retired from the editor in favour of per-row discounts, "
        "still accepted for older payloads");
  entry(out, 2, "items[]", "at least one line");
  // Two limits are given because lines and parts both have this key.
  entry(out, 4, "description",
        fmt::format("required, and printed on the customer's document; up to {} characters on "
                    "a line, {} on a part",
                    kLineDescriptionChars, kPartDescriptionChars));
  entry(out, 4, "uom", "one the editor offers: Lot, Pc, EA, LS, set, meter, m2, m3, and more");
  entry(out, 4, "qty", "whole number, greater than zero");
  entry(out, 4, "unitCost",
        "plain rupiah as an integer: 15000000, not \"15.000.000\"; in a currency with cents, "
        "in cents: 2800 is 28.00");
  entry(out, 4, "marginEnabled / marginPercent", "adds to the line's own price");
  entry(out, 4, "discountEnabled / discountPercent",
        "comes off the marginalised price, so the list price printed is the one staff saw");
  entry(out, 4, "showSubPrices",
        "true prints the line as a title with each part priced under it; false leaves the "
        "whole price on the line and prints the parts as unbilled scope");
  entry(out, 4, "subItems[]",
        "priced parts; a line with parts does not price itself: its total is their sum and it "
        "is always quantity 1");
  entry(out, 6, "details[]",
        fmt::format("scope bullets for the part, up to {} characters each, printed beneath it "
                    "and numbered X.Y.Z; a line with no subItems has nowhere to put them, so it "
                    "is refused rather than printed with the text missing",
                    kDetailChars));
  out += "\nRules the server enforces, so this tool does not have to guess\n";
  bullet(out,
         "Margin is applied first, then the row's own discount, and the whole-quotation "
         "discount comes off the summed subtotal.");
  bullet(out,
         "A discount never reduces what the company pays, so a row sold below cost shows a "
         "negative margin and nett profit is signed.");
  bullet(out,
         "PPN (11%, non-FTZ goods) is added on top and collected for the state, never profit, "
         "while PPH22 (services) is internal and never printed.");
  bullet(out, "Money only ever moves as integers of rupiah.");
  out += "\nReading the file\n";
  out += "  --input quotation.json    a file\n";
  // The text ends without a line break, as the example and the skeleton do.
  out += "  --input -                 stdin, for piping from another tool";
  return out;
}

nlohmann::ordered_json inputJSONSchema() {
  using nlohmann::ordered_json;
  // The keys indexed below must be the ones schemaOf writes. Indexing a missing key creates it, so
  // renaming "note" or "items" in the input type would add a stray property here instead of
  // failing.
  ordered_json body = fields::schemaOf<InputDoc>();
  // The note's ceiling is the pricing's own (counted after trimming, with its own message), so
  // the reader leaves it to the pricing and only the schema states it.
  body["properties"]["note"]["maxLength"] = core::maxNoteLen;
  // A line without parts prices itself: it needs its unit and quantity, and has no part to
  // print details under.
  ordered_json& line = body["properties"]["items"]["items"];
  // The "required" part is needed because "properties" says nothing about absent keys: without it
  // a line lacking subItems would satisfy the condition and escape the else branch.
  line["if"] = {{"properties", {{"subItems", {{"minItems", 1}}}}},
                {"required", ordered_json::array({"subItems"})}};
  // A line with no subItems, or with an empty array, lands here and must give uom and qty, with
  // details absent or empty. A line with one part meets the condition, and as there is no "then"
  // branch nothing more is asked of it.
  line["else"] = {{"required", ordered_json::array({"uom", "qty"})},
                  {"properties", {{"details", {{"maxItems", 0}}}}}};
  // Insertion order is kept, so starting from these keys puts them ahead of the generated ones.
  ordered_json out = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                      {"title", "nolt quotation input"},
                      {"description",
                       "The quotation input file of nolt; 'nolt schema' prints a worked example. "
                       "Keys are written as here (nolt itself also accepts them in other letter "
                       "case)."}};
  // Copies the amended body in, so changes to it must come before this. A key present in both
  // takes the body's value.
  out.update(body);
  return out;
}

}  // namespace nolt::cli
