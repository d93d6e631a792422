// The customer PDF from the command line: render (nothing filed) and export (numbered, filed,
// verifiable), judged by qpdf, pdftotext, zbarimg and the dev server's archive.
#include <sys/stat.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "tools.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

std::string runShell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class RenderExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    Outcome in = signIn(staff, server, DevServer::kStaff);
    ASSERT_EQ(in.status, 0) << in.err;
    Outcome schema = staff.nolt({"schema"});
    ASSERT_EQ(schema.status, 0);
    std::ofstream(path("q.json"), std::ios::binary) << exampleOf(schema.out);
  }

  std::string path(const std::string& name) const { return (staff.home() / name).string(); }

  // The worked example with its first line repeated until it has `lines` lines.
  std::string exampleWithLines(std::size_t lines) {
    std::ifstream file(path("q.json"), std::ios::binary);
    json doc = json::parse(file);
    json& items = doc["items"];
    while (items.size() < lines)
      items.push_back(items[0]);
    return doc.dump();
  }

  // The archive as the server lists it.
  json archive() {
    Outcome o = staff.nolt({"quotations", "list", "--json"});
    EXPECT_EQ(o.status, 0) << o.err;
    return json::parse(o.out, nullptr, false);
  }

  DevServer server;
  Machine staff;
};

TEST_F(RenderExport, RenderWritesAPdfAndFilesNothing) {
  json before = archive();
  Outcome o =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("p.pdf")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("Nothing was filed; use 'export' to file it."), std::string::npos) << o.out;
  EXPECT_NE(
      runShell("qpdf --check '" + path("p.pdf") + "'").find("No syntax or stream encoding errors"),
      std::string::npos);
  std::string text = runShell("pdftotext -raw '" + path("p.pdf") + "' -");
  EXPECT_NE(text.find("Verification code is added when you export"), std::string::npos) << text;
  EXPECT_EQ(archive(), before);

  // Any name goes for a render, and --json tells what was written.
  Outcome j = staff.nolt(
      {"quotations", "render", "--json", "--input", path("q.json"), "--out", path("preview.txt")});
  ASSERT_EQ(j.status, 0) << j.err;
  json v = json::parse(j.out);
  EXPECT_EQ(v["filed"], false);
  EXPECT_EQ(v["out"], path("preview.txt"));
  EXPECT_GT(v["bytes"].get<int64_t>(), 1000);
}

// The document records when it was made; SOURCE_DATE_EPOCH sets that instant, so two renders at
// different times of a day give the same bytes.
TEST_F(RenderExport, SourceDateEpochMakesRendersReproducible) {
  const std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", "1799999999"}};
  for (const char* out : {"a.pdf", "b.pdf"}) {
    Outcome o = staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path(out)},
                           "", env);
    ASSERT_EQ(o.status, 0) << o.err;
  }
  EXPECT_EQ(testing::readFileOrEmpty(path("a.pdf")), testing::readFileOrEmpty(path("b.pdf")));
  std::string info = runShell("pdfinfo -isodates '" + path("a.pdf") + "'");
  EXPECT_NE(info.find("CreationDate:    2027-01-15T07:59:59Z"), std::string::npos) << info;
  EXPECT_NE(info.find("ModDate:         2027-01-15T07:59:59Z"), std::string::npos) << info;
  // Without it, the wall clock: a creation date of this year, not of 1970.
  Outcome now =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("c.pdf")}, "",
                 {{"SOURCE_DATE_EPOCH", "soon"}});
  ASSERT_EQ(now.status, 0) << now.err;
  EXPECT_EQ(runShell("pdfinfo '" + path("c.pdf") + "'").find("1970"), std::string::npos);
  // The printed date is the day of the render either way: only the recorded instant follows it.
  EXPECT_EQ(runShell("pdftotext '" + path("a.pdf") + "' -"),
            runShell("pdftotext '" + path("c.pdf") + "' -"));
}

// Characters no bundled face has print as empty boxes: the user hears which, and in which field,
// once. Chinese, which a fallback face draws, is no longer among them.
TEST_F(RenderExport, CharactersTheDocumentCannotShowAreNamed) {
  std::ifstream file(path("q.json"), std::ios::binary);
  json doc = json::parse(file);
  doc["recipientName"] = "Bapak 张伟 张";
  doc["items"][1]["description"] = "Kabel \U0001F680 \U0001F680";
  std::ofstream(path("cjk.json"), std::ios::binary) << doc.dump();
  Outcome o =
      staff.nolt({"quotations", "render", "--input", path("cjk.json"), "--out", path("c.pdf")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "nolt: the document cannot show 1 character in \"item 2\" (\U0001F680); they print "
            "as empty boxes\n");
  std::string text = runShell("pdftotext -raw '" + path("c.pdf") + "' -");
  EXPECT_NE(text.find("Bapak 张伟 张"), std::string::npos) << text;
}

TEST_F(RenderExport, OutIsRequiredBeforeAnyRequest) {
  for (const char* cmd : {"render", "export"}) {
    for (std::vector<std::string> out : {std::vector<std::string>{}, {"--out", "  "}}) {
      std::vector<std::string> args = {"quotations", cmd, "--input", path("q.json")};
      args.insert(args.end(), out.begin(), out.end());
      Outcome o = staff.nolt(args);
      EXPECT_EQ(o.status, 2) << cmd;
      EXPECT_NE(o.err.find("--out is required; naming the file is the caller's job here"),
                std::string::npos)
          << o.err;
    }
  }
}

TEST_F(RenderExport, ExportFilesNumbersAndAttachesAVerifiablePdf) {
  Outcome o = staff.nolt(
      {"quotations", "export", "--json", "--input", path("q.json"), "--out", path("Offer.PDF")});
  ASSERT_EQ(o.status, 0) << o.err;
  json v = json::parse(o.out);
  EXPECT_EQ(testing::jsonKeys(v),
            (std::vector<std::string>{"customerCode", "grandTotal", "out", "quoteNumber",
                                      "revision", "shortId", "verifyUrl"}));
  const std::string number = v["quoteNumber"], shortId = v["shortId"], url = v["verifyUrl"];
  ASSERT_FALSE(number.empty());
  ASSERT_FALSE(shortId.empty());
  EXPECT_EQ(url, server.url() + "/v/" + shortId);
  EXPECT_NE(o.err.find("Check it with: nolt verify " + shortId), std::string::npos) << o.err;

  std::string text = runShell("pdftotext -raw '" + path("Offer.PDF") + "' -");
  EXPECT_NE(text.find(number), std::string::npos) << text;
  EXPECT_NE(text.find(shortId), std::string::npos) << text;
  // The QR code as printed, read off the rasterised page the way a phone reads it.
  runShell("pdftoppm -png -r 150 '" + path("Offer.PDF") + "' '" + path("page") + "'");
  std::string codes;
  for (const auto& f : std::filesystem::directory_iterator(staff.home())) {
    if (f.path().filename().string().starts_with("page")) {
      // Only the codes: zbarimg's complaints about a missing desktop bus stay out.
      codes += runShell("(zbarimg -q --raw '" + f.path().string() + "' 2>/dev/null)");
    }
  }
  EXPECT_EQ(codes, url + "\n");
  // A viewer's click on the QR card opens the same page: a link annotation to it, as qpdf reads it.
  std::string objects = runShell("qpdf --json=2 --json-key=qpdf '" + path("Offer.PDF") + "'");
  EXPECT_NE(objects.find("\"/Subtype\": \"/Link\""), std::string::npos);
  EXPECT_NE(objects.find("\"/URI\": \"u:" + url + "\""), std::string::npos)
      << objects.substr(0, 2000);

  // The server holds the attached PDF byte for byte.
  std::ifstream written(path("Offer.PDF"), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(written), {}};
  int64_t id = 0;
  for (const json& q : archive().value("quotations", json::array())) {
    if (q.value("quoteNumber", "") == number) id = q.value("id", int64_t{0});
  }
  ASSERT_GT(id, 0) << "the export is not in the archive";
  Outcome shown = staff.nolt({"quotations", "show", std::to_string(id), "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  json detail = json::parse(shown.out);
  EXPECT_EQ(detail["hasPdf"], true);
  EXPECT_EQ(detail["pdfBytes"], bytes.size());
  EXPECT_EQ(detail["shortId"], shortId);

  // Human output: the fields and the note.
  Outcome h =
      staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("b.pdf")});
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_NE(h.out.find("Quotation"), std::string::npos);
  EXPECT_NE(h.out.find("Revision"), std::string::npos);
  EXPECT_NE(h.out.find("Verify"), std::string::npos);
}

// The preview shows the layout the customer gets: the same pages, and every word above the
// verification block where the export puts it. Words whose text differs (the quote number and
// revision, and the date should the two runs straddle midnight) are left out.
TEST_F(RenderExport, PreviewAndExportShareTheirLayout) {
  std::string input = exampleWithLines(40);
  std::ofstream(path("long.json"), std::ios::binary) << input;
  Outcome r =
      staff.nolt({"quotations", "render", "--input", path("long.json"), "--out", path("r.pdf")});
  ASSERT_EQ(r.status, 0) << r.err;
  Outcome e =
      staff.nolt({"quotations", "export", "--input", path("long.json"), "--out", path("e.pdf")});
  ASSERT_EQ(e.status, 0) << e.err;
  auto preview = pdftest::words(path("r.pdf")), exported = pdftest::words(path("e.pdf"));
  ASSERT_FALSE(preview.empty());
  EXPECT_EQ(preview.back().page, exported.back().page);
  auto verifyStart = [](const std::vector<pdftest::Word>& w) {
    return std::ranges::find_if(
        w, [](const pdftest::Word& x) { return x.text == "Verification" || x.text == "Scan"; });
  };
  auto pEnd = verifyStart(preview), eEnd = verifyStart(exported);
  ASSERT_NE(pEnd, preview.end());
  ASSERT_NE(eEnd, exported.end());
  // The verification block starts at the same place: the placeholder at the top of the QR
  // card's room.
  EXPECT_EQ(pEnd->page, eEnd->page);
  // Every text above the block met as often in both is placed alike, occurrence by occurrence.
  // The block's own texts (the company name beside the placeholder, above the caption) start
  // at most 20 pt above the placeholder's text.
  // The page line under the cards names the quotation only once it is filed, and is left out.
  const int page = pEnd->page;
  const double cut = pEnd->yMin - 20, cardBottom = 805.5;
  auto byText = [&](const std::vector<pdftest::Word>& words) {
    std::map<std::string, std::vector<pdftest::Word>> out;
    for (const pdftest::Word& w : words)
      if ((w.page < page || (w.page == page && w.yMin < cut)) && w.yMin < cardBottom)
        out[w.text].push_back(w);
    return out;
  };
  auto p = byText(preview), x = byText(exported);
  std::size_t same = 0;
  for (const auto& [text, boxes] : p) {
    auto other = x.find(text);
    if (other == x.end() || other->second.size() != boxes.size()) continue;
    for (std::size_t i = 0; i < boxes.size(); ++i, ++same) {
      EXPECT_EQ(boxes[i].page, other->second[i].page) << text;
      EXPECT_NEAR(boxes[i].xMin, other->second[i].xMin, 1e-6) << text;
      EXPECT_NEAR(boxes[i].yMin, other->second[i].yMin, 1e-6) << text;
    }
  }
  EXPECT_GT(same, preview.size() / 2);
}

TEST_F(RenderExport, RefusedDestinationsFileNothing) {
  json before = archive();
  std::filesystem::create_directory(path("dir.pdf"));
  std::filesystem::create_symlink(path("elsewhere.pdf"), path("link.pdf"));
  struct Case {
    std::string out, message;
  } cases[] = {
      {path("offer.txt"), "validate quotation path: file must use .pdf extension"},
      {path("dir.pdf"), "validate quotation path: destination is a directory"},
      {path("link.pdf"), "validate quotation path: destination cannot be a symlink"},
      {path("missing/x.pdf"), "validate quotation path: invalid destination directory"},
  };
  for (const auto& c : cases) {
    Outcome o = staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", c.out});
    EXPECT_EQ(o.status, 1) << c.out;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  EXPECT_EQ(archive(), before);
  EXPECT_FALSE(std::filesystem::exists(path("elsewhere.pdf")));
}

TEST_F(RenderExport, ExportConsumesANamedDraft) {
  Outcome saved =
      staff.nolt({"drafts", "save", "--json", "--input", path("q.json"), "--label", "d1"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  int64_t draft = json::parse(saved.out).value("id", int64_t{0});
  ASSERT_GT(draft, 0);
  Outcome o = staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("d.pdf"),
                          "--draft", std::to_string(draft)});
  ASSERT_EQ(o.status, 0) << o.err;
  Outcome again = staff.nolt({"quotations", "export", "--input", path("q.json"), "--out",
                              path("e.pdf"), "--draft", std::to_string(draft)});
  EXPECT_EQ(again.status, 4) << again.err;  // the draft is gone
}

TEST_F(RenderExport, FailedRenderLeavesTheEarlierFile) {
  std::ofstream(path("keep.pdf"), std::ios::binary) << "earlier";
  Outcome o = staff.nolt(
      {"quotations", "render", "--input", path("missing.json"), "--out", path("keep.pdf")});
  EXPECT_NE(o.status, 0);
  std::ifstream in(path("keep.pdf"), std::ios::binary);
  std::string kept{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(kept, "earlier");
  for (const auto& f : std::filesystem::directory_iterator(staff.home())) {
    EXPECT_FALSE(f.path().filename().string().starts_with(".keep.pdf.")) << f.path();
  }
}

// render --out names any destination, and each kind is treated as cp would treat it.
TEST_F(RenderExport, RenderWritesEachKindOfDestinationAsItShould) {
  // Standard output a pipe, as in `render --out /dev/stdout | lp`: the document alone.
  Outcome piped =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", "/dev/stdout"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out.starts_with("%PDF-")) << piped.out.substr(0, 20);
  EXPECT_TRUE(piped.out.ends_with("%%EOF\n")) << piped.out.substr(piped.out.size() - 40);
  EXPECT_NE(piped.err.find("Wrote /dev/stdout ("), std::string::npos) << piped.err;

  // A link: the file it names is written, the link stays.
  std::ofstream(path("real.pdf")) << "old";
  std::filesystem::create_symlink("real.pdf", path("link.pdf"));
  Outcome linked =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("link.pdf")});
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.pdf")));
  EXPECT_TRUE(testing::readFileOrEmpty(path("real.pdf")).starts_with("%PDF-"));

  // A read-only file is refused and kept, whoever runs the program.
  std::ofstream(path("ro.pdf")) << "keep";
  std::filesystem::permissions(path("ro.pdf"), std::filesystem::perms(0444));
  Outcome ro =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("ro.pdf")});
  EXPECT_EQ(ro.status, 1);
  EXPECT_EQ(ro.err, "nolt: write " + path("ro.pdf") + ": permission denied\n");
  EXPECT_EQ(testing::readFileOrEmpty(path("ro.pdf")), "keep");

  // A name as long as the folder takes, new and then replaced.
  const std::string longest = path(std::string(251, 'q') + ".pdf");
  for (int i = 0; i < 2; ++i) {
    Outcome o = staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", longest});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(testing::readFileOrEmpty(longest).starts_with("%PDF-"));
  }

  // A new file takes the user's umask.
  const mode_t old = ::umask(077);
  Outcome fresh =
      staff.nolt({"quotations", "render", "--input", path("q.json"), "--out", path("new.pdf")});
  ::umask(old);
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(std::filesystem::status(path("new.pdf")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A server that files the export and then answers it badly: the user keeps what was filed
// and is told how to finish.
class FaultyExport : public RenderExport {
 protected:
  // Makes the dev server's next export answer with `quirks`; only an admin may.
  int arm(const json& quirks, const char* email = DevServer::kAdmin) {
    Machine m;
    Outcome in = signIn(m, server, email);
    EXPECT_EQ(in.status, 0) << in.err;
    const std::string token =
        json::parse(testing::readFileOrEmpty(m.sessionFile())).value("token", "");
    httplib::Client c("127.0.0.1", server.port());
    auto res = c.Post("/v1/dev/export-quirks", {{"Authorization", "Bearer " + token}},
                      quirks.dump(), "application/json");
    return res ? res->status : -1;
  }
};

TEST_F(FaultyExport, WithoutAVerificationIdTheDocumentCarriesNoCode) {
  EXPECT_EQ(arm({{"omitShortId", true}}, DevServer::kStaff), 403);
  ASSERT_EQ(arm({{"omitShortId", true}}), 200);
  Outcome o = staff.nolt(
      {"quotations", "export", "--json", "--input", path("q.json"), "--out", path("n.pdf")});
  ASSERT_EQ(o.status, 0) << o.err;
  json v = json::parse(o.out);
  EXPECT_EQ(v["shortId"], "");
  EXPECT_EQ(v["verifyUrl"], "");
  EXPECT_EQ(o.err.find("Check it with"), std::string::npos) << o.err;
  std::string text = runShell("pdftotext -raw '" + path("n.pdf") + "' -");
  EXPECT_NE(text.find(v["quoteNumber"].get<std::string>()), std::string::npos) << text;
  EXPECT_EQ(text.find("/v/"), std::string::npos) << text;
}

TEST_F(FaultyExport, AnEmptyQuoteNumberWritesNothingAndSaysWhatWasFiled) {
  ASSERT_EQ(arm({{"emptyQuoteNumber", true}}), 200);
  Outcome o =
      staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("e.pdf")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("export quotation: empty quote number from server"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("the server filed quotation without a number (id "), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("revision 01); its PDF was not attached"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(path("e.pdf")));
}

// An answer that cannot be read may have come after the filing: the user is told to look
// before trying again, with the number the answer did show.
TEST_F(FaultyExport, AnUnreadableAnswerSaysTheQuotationMayHaveBeenFiled) {
  const std::size_t before = archive().value("quotations", json::array()).size();
  const struct {
    const char* quirk;
    bool named;
  } cases[] = {{"fractionalRevision", true}, {"oversizedAnswer", true}};
  for (const auto& c : cases) {
    ASSERT_EQ(arm({{c.quirk, true}}), 200);
    Outcome o =
        staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("u.pdf")});
    EXPECT_EQ(o.status, 1) << c.quirk;
    const std::string advice = "; check 'nolt quotations list' before retrying\n";
    if (c.named) {
      EXPECT_NE(o.err.find("nolt: the quotation may have been filed (the answer named \"Q-"),
                std::string::npos)
          << o.err;
    } else {
      EXPECT_NE(o.err.find("nolt: the quotation may have been filed" + advice), std::string::npos)
          << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path("u.pdf")));
  }
  EXPECT_EQ(archive().value("quotations", json::array()).size(), before + 2);
}

TEST_F(FaultyExport, AFailedAttachKeepsTheRevisionAndNamesTheCommandThatFinishesIt) {
  ASSERT_EQ(arm({{"failAttach", true}}), 200);
  Outcome o =
      staff.nolt({"quotations", "export", "--input", path("q.json"), "--out", path("a.pdf")});
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("attach quotation PDF: "), std::string::npos) << o.err;
  const std::string finish = "finish it with: nolt quotations attach ";
  const auto at = o.err.find(finish);
  ASSERT_NE(at, std::string::npos) << o.err;
  std::string line = o.err.substr(at + finish.size());
  line = line.substr(0, line.find('\n'));
  // "<id> <revision> --pdf <path>"
  const std::string id = line.substr(0, line.find(' '));
  EXPECT_EQ(line, id + " 1 --pdf " + path("a.pdf"));
  Outcome before = staff.nolt({"quotations", "show", id, "--json"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(json::parse(before.out)["hasPdf"], false);

  Outcome attach = staff.nolt({"quotations", "attach", id, "1", "--pdf", path("a.pdf")});
  ASSERT_EQ(attach.status, 0) << attach.err;
  json after = json::parse(staff.nolt({"quotations", "show", id, "--json"}).out);
  EXPECT_EQ(after["hasPdf"], true);
  EXPECT_EQ(after["pdfBytes"], std::filesystem::file_size(path("a.pdf")));
}

}  // namespace
}  // namespace nolt::e2e
