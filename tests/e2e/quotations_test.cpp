/*
 * Drives the quotation commands through the real command line against a dev server and checks exit
 * status, standard output and standard error. Setup signs in one staff and one admin machine, then
 * takes the example input from the schema command and saves it for the tests to pass as a file or
 * on standard input. The tests cover pricing, which is run both by validate and by preview, then
 * the refusal of bad input, reading the archive, and finally attaching and deleting. Later steps
 * in a test often rely on earlier ones, such as an id taken from a listing.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so the server and machine objects here are
// not shared between tests.
class Quotations : public ::testing::Test {
 protected:
  // The order matters: signing in needs a running server, and the example comes from a command run
  // on the staff machine. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    signIn(staff, DevServer::kStaff);
    signIn(admin, DevServer::kAdmin);
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    // The example is followed by an empty line and the field reference.
    example = exampleOf(schema.out);
    write("q.json", example);
  }

  // Hides the free function of the same name, hence the qualified call inside. It returns void
  // because ASSERT_EQ can only be used in a void function.
  void signIn(const Machine& m, const char* email) {
    Outcome in = e2e::signIn(m, server, email);
    ASSERT_EQ(in.status, 0) << in.err;
  }

  // Replaces an existing file of that name. The temporary stream closes at the end of its
  // statement, so the text is on disk before a command reads it.
  std::string write(const std::string& name, const std::string& text) {
    const auto path = staff.home() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Only builds the name and creates nothing, so it also serves for a file that must be missing.
  std::string path(const std::string& name) { return (staff.home() / name).string(); }

  // Declared before the machines, so it is constructed first and destroyed last.
  DevServer server;
  Machine staff;
  Machine admin;
  std::string example;
};

TEST_F(Quotations, ValidatePricesTheExampleLocally) {
  Outcome o = staff.nolt({"quotations", "validate", "--input", path("q.json")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("The input prices cleanly.\n\nCost subtotal  ")) << o.out;
  EXPECT_NE(o.out.find("\nNett profit  "), std::string::npos);
  EXPECT_EQ(o.err, "");

  // The same example through standard input, where "-" stands for the file name.
  Outcome j = staff.nolt({"quotations", "validate", "--json", "--input", "-"}, example);
  ASSERT_EQ(j.status, 0) << j.err;
  // ordered_json keeps the keys as they were printed; plain json would sort them and hide a change
  // in field order.
  nlohmann::ordered_json v = nlohmann::ordered_json::parse(j.out);
  EXPECT_EQ(testing::jsonKeys(v),
            (std::vector<std::string>{"customer", "customerCode", "internal"}));
  EXPECT_EQ(v["customerCode"], 2);
  // The server's own pricing agrees with ours.
  Outcome p = staff.nolt({"quotations", "preview", "--json", "--input", path("q.json")});
  ASSERT_EQ(p.status, 0) << p.err;
  // This local hides the fixture's server for the rest of the test.
  nlohmann::ordered_json server = nlohmann::ordered_json::parse(p.out);
  EXPECT_EQ(server["customer"]["DisplayGrandTotal"], v["customer"]["DisplayGrandTotal"]);
  EXPECT_EQ(server["internal"]["DisplayProfit"], v["internal"]["DisplayProfit"]);
  // Both views come out in the records' field order, whoever priced them. The dates are left
  // out: the two runs may straddle midnight.
  for (nlohmann::ordered_json* view : {&server, &v}) {
    (*view)["customer"].erase("Date");
    (*view)["customer"].erase("ValidUntil");
  }
  // Comparing the dumped text checks field order as well as values, which comparing parsed plain
  // json would not.
  EXPECT_EQ(server["customer"].dump(), v["customer"].dump());
  EXPECT_EQ(server["internal"].dump(), v["internal"].dump());
  Outcome human = staff.nolt({"quotations", "preview", "--input", path("q.json")});
  EXPECT_TRUE(human.out.starts_with("Customer view\nSubtotal     ")) << human.out;
}

// The company's published worked example, priced here and by the server: both must give its
// figures, not merely agree with each other (the dev server prices with the same core).
TEST_F(Quotations, LocalAndServerPricingGiveTheWorkedExampleFigures) {
  // Traced by hand: the panel sells at 1,000,000 + 25% = 1,250,000, less 10% = 1,125,000, times 3
  // = 3,375,000. The beds sell at 480,000 less 5% = 456,000, times 2 = 912,000. The cabling has no
  // margin or discount, so 4 x 150,000 = 600,000. Together they give the subtotal of 4,887,000.
  const std::string file = write("worked.json", R"({
    "customerCode": 2, "subject": "Supply of panels", "recipientName": "Dr. A. Kelmar",
    "taxZone": "NonFTZ", "taxType": "Goods", "discountPercent": 5,
    "items": [
      {"description": "Control panel", "uom": "Lot", "qty": 3, "unitCost": 1000000,
       "marginEnabled": true, "marginPercent": 25, "discountEnabled": true, "discountPercent": 10},
      {"description": "Trauma system", "subItems": [
        {"description": "Panel beds", "uom": "Pc", "qty": 2, "unitCost": 400000,
         "marginEnabled": true, "marginPercent": 20, "discountEnabled": true, "discountPercent": 5},
        {"description": "Cabling", "uom": "Pc", "qty": 4, "unitCost": 150000}]}]})");
  for (const char* command : {"validate", "preview"}) {
    Outcome o = staff.nolt({"quotations", command, "--json", "--input", file});
    ASSERT_EQ(o.status, 0) << command << ": " << o.err;
    const json v = json::parse(o.out);
    const json& customer = v["customer"];
    EXPECT_EQ(customer["SubTotal"], 4'887'000) << command;
    // 5% of 4,887,000 is 244,350, leaving 4,642,650. The tax works out at 11% of that, 510,691.5,
    // and the half is dropped, so the grand total is 4,642,650 + 510,691 = 5,153,341.
    EXPECT_EQ(customer["DiscountAmount"], 244'350) << command;
    EXPECT_EQ(customer["PpnAmount"], 510'691) << command;
    EXPECT_EQ(customer["GrandTotal"], 5'153'341) << command;
    EXPECT_EQ(customer["DisplayGrandTotal"], "5.153.341") << command;
    const json& internal = v["internal"];
    // Row discounts are 3 x 125,000 + 2 x 24,000 = 423,000. The original subtotal is at cost:
    // 3,000,000 + 800,000 + 600,000 = 4,400,000. Profit is what remains after the overall discount
    // and before tax: 4,642,650 - 4,400,000 = 242,650.
    EXPECT_EQ(internal["DisplayRowDiscountTotal"], "423.000") << command;
    EXPECT_EQ(internal["DisplayOriginalSubtotal"], "4.400.000") << command;
    EXPECT_EQ(internal["DisplayProfit"], "242.650") << command;
    EXPECT_EQ(internal["DisplayNett"], "242.650") << command;
  }
}

TEST_F(Quotations, FileProblemsComeBeforeAnyRequest) {
  // Never signed in. With a bad file it gets the file's error and status 1; with a good one it
  // gets status 3, which shows that the file is checked before the session.
  Machine nobody;
  const struct {
    const Machine* who;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {&nobody,
       {"quotations", "validate", "--input", "-"},
       "{\"customerCode\": 0}",
       1,
       "nolt: \"customerCode\" is required; run 'nolt clients list' for the codes\n"},
      {&nobody,
       {"quotations", "validate", "--input", "-"},
       example,
       3,
       "nolt: not signed in; run 'nolt login'\n"},
      {&staff,
       {"quotations", "validate"},
       "",
       2,
       "nolt: --input is required (a JSON file, or - for stdin); see 'nolt schema'\n"},
      {&staff, {"quotations", "preview", "--input", "-"}, "", 1, "nolt: nothing on stdin\n"},
      {&staff,
       {"quotations", "validate", "--input", "-"},
       R"({"customerCode": 2, "subject": "s", "recipientName": "r",
           "items": [{"description": "d", "uom": "Lot", "qty": 1, "details": ["x"]}]})",
       1,
       "nolt: items[0].\"details\" needs \"subItems\": scope lines print under a priced part. "
       "Split the line into subItems, or drop the details.\n"},
  };
  for (const auto& c : cases) {
    Outcome o = c.who->nolt(c.args, c.input);
    EXPECT_EQ(o.status, c.status) << o.err;
    // Only the start is compared, so further text may follow the expected message.
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
  }
}

TEST_F(Quotations, ArchiveListShowRevisions) {
  Outcome all = staff.nolt({"quotations", "list"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_TRUE(all.out.starts_with("ID  NUMBER  ")) << all.out;

  // Upper case on purpose: the rows below contain "Sinar", so the filter must ignore case.
  Outcome filtered = staff.nolt({"quotations", "list", "--json", "--customer", "SINAR"});
  ASSERT_EQ(filtered.status, 0);
  json f = json::parse(filtered.out);
  // Fatal, because the id used further down comes from the first row.
  ASSERT_GE(f["count"].get<int>(), 1);
  for (const auto& row : f["quotations"]) {
    EXPECT_NE(row["customerName"].get<std::string>().find("Sinar"), std::string::npos);
  }
  Outcome none = staff.nolt({"quotations", "list", "--json", "--customer", "no such text"});
  // With no match the list is null, not an empty array.
  EXPECT_EQ(json::parse(none.out), (json{{"count", 0}, {"quotations", nullptr}}));
  Outcome one = staff.nolt({"quotations", "list", "--json", "--limit", "1"});
  EXPECT_EQ(json::parse(one.out)["count"], 1);

  const std::string id = std::to_string(f["quotations"][0]["id"].get<int64_t>());
  Outcome show = staff.nolt({"quotations", "show", id});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_TRUE(show.out.starts_with("Number:        Q-")) << show.out;
  Outcome rev1 = staff.nolt({"quotations", "show", id, "--revision", "1", "--json"});
  ASSERT_EQ(rev1.status, 0) << rev1.err;
  EXPECT_EQ(json::parse(rev1.out)["revision"], 1);
  Outcome html = staff.nolt({"quotations", "show", id, "--html", "--json"});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find("<"), std::string::npos);
  // With both flags given, --html wins: the output is markup and does not parse as JSON.
  EXPECT_FALSE(json::accept(html.out));

  Outcome revisions = staff.nolt({"quotations", "revisions", id});
  ASSERT_EQ(revisions.status, 0);
  EXPECT_TRUE(revisions.out.starts_with("REVISION\n01\n")) << revisions.out;
  EXPECT_EQ(revisions.err,
            "Each revision is immutable: an edit adds the next one rather than changing this.\n");

  // Status 4 is the answer for a quotation that does not exist.
  EXPECT_EQ(staff.nolt({"quotations", "show", "9999"}).status, 4);
}

TEST_F(Quotations, NextNumberAttachAndRemove) {
  Outcome bad = staff.nolt({"quotations", "next-number", "--client", "100"});
  EXPECT_EQ(bad.status, 2);
  Outcome next = staff.nolt({"quotations", "next-number", "--client", "2"});
  ASSERT_EQ(next.status, 0) << next.err;
  // Client 2 appears in the number padded to two digits.
  EXPECT_NE(next.out.find("-02-"), std::string::npos) << next.out;
  EXPECT_EQ(next.err, "Peeking does not consume it: the next export still gets this number.\n");
  // Asking twice must give the same number, as the message above promises.
  EXPECT_EQ(staff.nolt({"quotations", "next-number", "--client", "2"}).out, next.out);

  const std::string pdf = write("x.pdf", "%PDF-1.4\n%%EOF\n");
  Outcome zero = staff.nolt({"quotations", "attach", "1", "0", "--pdf", pdf});
  EXPECT_EQ(zero.status, 2);
  EXPECT_TRUE(zero.err.starts_with("nolt: revision must be a positive number, got \"0\"\n"));
  // Not a document of that revision: refused unless forced, and then said.
  Outcome refused = staff.nolt({"quotations", "attach", "1", "1", "--pdf", pdf});
  EXPECT_EQ(refused.status, 5);
  EXPECT_NE(refused.err.find("; pass --force to attach it anyway"), std::string::npos)
      << refused.err;
  // A refusal leaves standard output empty, so a script cannot take it for a success.
  EXPECT_EQ(refused.out, "");
  Outcome attach = staff.nolt({"quotations", "attach", "1", "1", "--pdf", pdf, "--force"});
  ASSERT_EQ(attach.status, 0) << attach.err;
  EXPECT_EQ(attach.out, "Attached " + pdf + " to revision 01 of quotation 1.\n");
  // Forcing does not silence the mismatch: the message still goes to standard error while the
  // command succeeds.
  EXPECT_TRUE(
      attach.err.starts_with("nolt: attaching \"" + pdf + "\" to revision 01 of quotation "))
      << attach.err;
  Outcome missing = staff.nolt({"quotations", "attach", "1", "1", "--pdf", path("nope.pdf")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "nolt: read " + path("nope.pdf") + ": no such file or directory\n");

  Outcome unconfirmed = staff.nolt({"quotations", "rm", "1"});
  // Without --yes the command stops with status 2, and quotation 1 is still there for the next two
  // attempts.
  EXPECT_EQ(unconfirmed.status, 2);
  EXPECT_EQ(staff.nolt({"quotations", "rm", "1", "--yes"}).status, 3);  // admins only
  // Deleting comes last because the attach steps above need quotation 1.
  Outcome removed = admin.nolt({"quotations", "rm", "1", "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Deleted quotation 1.\n");
  EXPECT_EQ(staff.nolt({"quotations", "show", "1"}).status, 4);
}

}  // namespace
}  // namespace nolt::e2e
