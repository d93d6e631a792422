// A filed quotation's life from the terminal: reopened as an input file, edited, filed as its
// next revision under the same number, and the earlier code then verifying as superseded.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string pdfText(const std::filesystem::path& pdf) {
  std::string out;
  if (FILE* p = ::popen(("pdftotext -raw '" + pdf.string() + "' - 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Packages, margins and discounts on lines and parts, a whole-quotation discount, PPN on goods
// outside the free trade zone, and scope bullets: everything a reopened file must carry back.
constexpr const char* kPackages = R"({
  "customerCode": 2, "subject": "Supply of panels", "recipientName": "Dr. A. Kelmar",
  "taxZone": "NonFTZ", "taxType": "Goods", "discountPercent": 5, "incoterm": "fob",
  "validityDays": 14, "paymentTermDays": 45, "leadTimeWeeks": 6,
  "note": "Prices **exclude** installation.",
  "items": [
    {"description": "Control panel", "uom": "Lot", "qty": 3, "unitCost": 1000000,
     "marginEnabled": true, "marginPercent": 25, "discountEnabled": true, "discountPercent": 10},
    {"description": "Trauma system", "showSubPrices": true, "subItems": [
      {"description": "Panel beds", "uom": "Pc", "qty": 2, "unitCost": 400000,
       "marginEnabled": true, "marginPercent": 20, "discountEnabled": true, "discountPercent": 5,
       "details": ["Powder-coated", "With mounting hardware"]},
      {"description": "Cabling", "uom": "Pc", "qty": 4, "unitCost": 150000}]},
    {"description": "Site survey", "subItems": [
      {"description": "Survey day", "uom": "LS", "qty": 1, "unitCost": 2500000,
       "marginEnabled": true, "marginPercent": 10}]}]})";

class Revise : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    ASSERT_EQ(signIn(staff, server, DevServer::kStaff).status, 0);
    ASSERT_EQ(signIn(admin, server, DevServer::kAdmin).status, 0);
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    example = exampleOf(schema.out);
    write("q.json", example);
  }

  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string path(const std::string& name) const { return (staff.home() / name).string(); }

  ordered_json jsonOf(std::vector<std::string> args, const std::string& input = "") {
    args.push_back("--json");
    Outcome o = staff.nolt(args, input);
    EXPECT_EQ(o.status, 0) << o.err;
    return ordered_json::parse(o.out, nullptr, false);
  }

  // Files `file` as a new quotation; its export summary.
  ordered_json exportNew(const std::string& file, const std::string& pdf) {
    return jsonOf({"quotations", "export", "--input", file, "--out", path(pdf)});
  }

  // The archive's rows, as a text to compare before and after.
  std::string archive() { return jsonOf({"quotations", "list", "--limit", "0"}).dump(); }

  DevServer server;
  Machine staff;
  Machine admin;
  std::string example;
};

TEST_F(Revise, TheLoopReopenEditReviseVerify) {
  const ordered_json first = exportNew(path("q.json"), "q.pdf");
  const std::string number = first["quoteNumber"], firstCode = first["shortId"];
  ASSERT_FALSE(number.empty());

  Outcome reopened = staff.nolt({"quotations", "reopen", number, "--out", path("q2.json")});
  ASSERT_EQ(reopened.status, 0) << reopened.err;
  EXPECT_EQ(reopened.out, "Wrote " + path("q2.json") + " from revision 01 of " + number + ".\n");
  EXPECT_EQ(reopened.err,
            "After editing, file it as the next revision with: nolt quotations "
            "export --revise " +
                number + " --input " + path("q2.json") + " --out <file>.pdf\n");
  // The customer asked for a third control panel.
  json edited = json::parse(testing::readFileOrEmpty(path("q2.json")));
  edited["items"][0]["qty"] = 3;
  write("q2.json", edited.dump(2));

  // A draft the revision was written in is consumed with it, as with a plain export.
  ordered_json draft = jsonOf({"drafts", "save", "--input", path("q2.json")});
  Outcome revised =
      staff.nolt({"quotations", "export", "--revise", number, "--input", path("q2.json"), "--out",
                  path("q-r2.pdf"), "--draft", std::to_string(draft["id"].get<int64_t>())});
  ASSERT_EQ(revised.status, 0) << revised.err;
  EXPECT_TRUE(revised.out.starts_with("Quotation:     " + number + "\nRevision:      02\n"))
      << revised.out;
  const std::string lead = "Check it with: nolt verify ";
  ASSERT_NE(revised.err.find(lead), std::string::npos) << revised.err;
  const std::string code =
      revised.err.substr(revised.err.find(lead) + lead.size(), firstCode.size());
  EXPECT_NE(code, firstCode);
  EXPECT_EQ(jsonOf({"drafts", "list"})["count"], 0);

  // The document carries the number, the revision and the new code.
  const std::string text = pdfText(path("q-r2.pdf"));
  EXPECT_NE(text.find("Quotation No. " + number), std::string::npos) << text;
  EXPECT_NE(text.find("Revision 02"), std::string::npos) << text;
  EXPECT_NE(text.find(code), std::string::npos) << text;

  // The archive holds both under the one number; the first code is superseded, the new valid.
  Outcome revisions = staff.nolt({"quotations", "revisions", number});
  EXPECT_EQ(revisions.out, "REVISION\n01\n02\n");
  Machine customer;
  Outcome old = customer.nolt({"verify", firstCode, "--api", server.url()});
  EXPECT_EQ(old.status, 5);
  EXPECT_EQ(old.err, "nolt: " + firstCode + " is genuine but a later revision replaced it\n");
  Outcome current = customer.nolt({"verify", code, "--api", server.url()});
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(current.out, "valid\n");

  // Reopened again, the latest revision prices to its stored total, and the first to its own.
  for (const char* revision : {"", "1"}) {
    std::vector<std::string> args = {"quotations", "reopen", number};
    std::vector<std::string> show = {"quotations", "show", number};
    if (*revision != '\0') {
      args.insert(args.end(), {"--revision", revision});
      show.insert(show.end(), {"--revision", revision});
    }
    Outcome file = staff.nolt(args);
    ASSERT_EQ(file.status, 0) << file.err;
    const ordered_json priced = jsonOf({"quotations", "validate", "--input", "-"}, file.out);
    EXPECT_EQ(priced["customer"]["GrandTotal"], jsonOf(show)["grandTotal"]) << revision;
  }
}

// Reopen then validate gives the stored revision's figures, for the worked example and for a
// document with packages, discounts and margins; the file uses the keys `nolt schema` uses.
TEST_F(Revise, ReopenedFilesPriceAsTheRevisionTheyCameFrom) {
  for (const std::string& input : {example, std::string(kPackages)}) {
    const std::string file = write("original.json", input);
    const ordered_json filed = exportNew(file, "o.pdf");
    Outcome reopened = staff.nolt({"quotations", "reopen", filed["quoteNumber"]});
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    const json doc = json::parse(reopened.out);
    EXPECT_TRUE(doc.contains("customerCode") && doc["items"][0].contains("description"))
        << reopened.out;
    EXPECT_EQ(reopened.out.find("CustomerID"), std::string::npos);
    EXPECT_EQ(reopened.out.find("UnitPrice"), std::string::npos);

    const ordered_json original = jsonOf({"quotations", "validate", "--input", file});
    const ordered_json again = jsonOf({"quotations", "validate", "--input", "-"}, reopened.out);
    // The internal view holds every figure; the customer view also the date, which the two runs
    // may see change at midnight.
    EXPECT_EQ(again["internal"].dump(), original["internal"].dump());
    EXPECT_EQ(again["customer"]["Items"].dump(), original["customer"]["Items"].dump());
    const ordered_json stored = jsonOf({"quotations", "show", filed["quoteNumber"]});
    EXPECT_EQ(again["customer"]["GrandTotal"], stored["grandTotal"]);
    EXPECT_EQ(again["customer"]["DisplayGrandTotal"], filed["grandTotal"]);
    EXPECT_EQ(again["customer"]["Note"], original["customer"]["Note"]);
  }
}

// A revision nobody can file says so and files nothing: no revision, no PDF.
TEST_F(Revise, RefusedRevisionsFileNothing) {
  const ordered_json filed = exportNew(path("q.json"), "q.pdf");
  const std::string number = filed["quoteNumber"];
  json otherClient = json::parse(example);
  otherClient["customerCode"] = 7;
  const std::string other = write("other.json", otherClient.dump());
  const std::string before = archive();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      // The destination is checked as for any export, before anything is filed.
      {{"--revise", number, "--input", path("q.json"), "--out", path("refused.txt")},
       1,
       "nolt: validate quotation path: file must use .pdf extension\n"},
      {{"--revise", "9999", "--input", path("q.json")},
       4,
       "nolt: find quotation 9999 to revise: no quotation with id 9999\n"},
      {{"--revise", "Q-02-1999-0001", "--input", path("q.json")},
       4,
       "nolt: no quotation in the archive has the number \"Q-02-1999-0001\"; 'nolt quotations "
       "list' shows them\n"},
      {{"--revise", number, "--input", other},
       5,
       "nolt: quotation " + number + " belongs to client 2, not 7\n"},
      {{"--revise", "0", "--input", path("q.json")},
       2,
       "nolt: quotation id must be a positive number, got \"0\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"quotations", "export", "--out", path("refused.pdf")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = staff.nolt(args);
    EXPECT_EQ(o.status, c.status) << c.args[1] << ": " << o.err;
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("refused.pdf"))) << c.args[1];
    EXPECT_FALSE(std::filesystem::exists(path("refused.txt"))) << c.args[1];
  }
  EXPECT_EQ(archive(), before);
  EXPECT_EQ(staff.nolt({"quotations", "revisions", number}).out, "REVISION\n01\n");
}

TEST_F(Revise, ReopenKeepsAnExistingFileUnlessForced) {
  const std::string number = exportNew(path("q.json"), "q.pdf")["quoteNumber"];
  write("mine.json", "my unsaved edit");
  Outcome kept = staff.nolt({"quotations", "reopen", number, "--out", path("mine.json")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err,
            "nolt: \"" + path("mine.json") + "\" already exists; pass --force to replace it\n");
  EXPECT_EQ(testing::readFileOrEmpty(path("mine.json")), "my unsaved edit");
  Outcome forced =
      staff.nolt({"quotations", "reopen", number, "--out", path("mine.json"), "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(json::parse(testing::readFileOrEmpty(path("mine.json"))),
            json::parse(staff.nolt({"quotations", "reopen", number}).out));

  const ordered_json out = jsonOf({"quotations", "reopen", number});
  EXPECT_EQ(testing::jsonKeys(out),
            (std::vector<std::string>{"id", "input", "out", "quoteNumber", "revision"}));
  EXPECT_EQ(out["revision"], 1);
  EXPECT_EQ(out["input"]["subject"], json::parse(example)["subject"]);

  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--revision", "0"}, 2},
      {{"--revision", "7"}, 4},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"quotations", "reopen", number};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(staff.nolt(args).status, c.status) << c.args[1];
  }
  EXPECT_EQ(staff.nolt({"quotations", "reopen"}).status, 2);
  EXPECT_EQ(staff.nolt({"quotations", "reopen", "Q-09-1999-0001"}).status, 4);
}

TEST_F(Revise, RemoveTakesAQuoteNumber) {
  const ordered_json filed = exportNew(path("q.json"), "q.pdf");
  const std::string number = filed["quoteNumber"];
  int64_t id = 0;
  const ordered_json list = jsonOf({"quotations", "list", "--limit", "0"});
  for (const auto& row : list["quotations"]) {
    if (row["quoteNumber"] == number) id = row["id"];
  }
  ASSERT_GT(id, 0);
  EXPECT_EQ(admin.nolt({"quotations", "rm", number}).status, 2);
  Outcome removed = admin.nolt({"quotations", "rm", number, "--yes"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Deleted quotation " + std::to_string(id) + ".\n");
  Outcome again = admin.nolt({"quotations", "rm", number, "--yes"});
  EXPECT_EQ(again.status, 4);
  EXPECT_EQ(again.err, "nolt: no quotation in the archive has the number \"" + number +
                           "\"; 'nolt quotations list' shows them\n");
}

}  // namespace
}  // namespace nolt::e2e
