// The archival declaration judged on the finished file by the checklist script, which reads it
// with qpdf and parses its XMP as XML; none of the engine's own code takes part in the verdict.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "fixture.h"
#include "pdfengine/convert.h"
#include "pdfengine/metrics.h"
#include "post/pdfobject.h"
#include "testing.h"
#include "tools.h"

namespace nolt::pdfengine {
namespace {

using namespace std::chrono;

// 4 January 2027, 19:30:05 UTC, and the same as the information dictionary must give it.
const system_clock::time_point kMade = sys_days{2027y / 1 / 4} + 19h + 30min + 5s;
constexpr const char* kMadePdf = "D:20270104193005+00'00'";

class Archive : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes, const std::string& name) {
    auto path = dir_.path() / name;
    pdftest::writeFile(path, bytes);
    // NOLT_TEST_OUTPUT=<dir> keeps every document for a look by eye.
    if (const char* keep = std::getenv("NOLT_TEST_OUTPUT")) {
      pdftest::writeFile(std::filesystem::path(keep) / ("archive-" + name), bytes);
    }
    return path;
  }

  std::filesystem::path render(render::Input in, const std::string& name) {
    in.Created = kMade;
    auto pdf = enginetest::engine().Render(engineInput(in));
    EXPECT_OK(pdf);
    return write(pdf ? *pdf : std::string(), name);
  }

  static pdftest::ToolRun checklist(const std::filesystem::path& pdf, const std::string& args) {
    return pdftest::runTool("/usr/bin/python3 '" +
                            (testing::sourceDir() / "tests/pdfengine/archive_check.py").string() +
                            "' " + args + " '" + pdf.string() + "'" +
                            (args.empty() ? std::string(" \"") + kMadePdf + "\"" : ""));
  }

  // The documents a company makes: a preview, an export with its QR link, one of several pages
  // with every face in use.
  std::vector<std::pair<std::string, render::Input>> documents() {
    render::Input preview = enginetest::referenceInput();
    render::Input exported = preview;
    std::string qr = testing::readFileOrEmpty(testing::sourceDir() / "assets/images/logo.png");
    exported.QRPNG.assign(qr.begin(), qr.end());
    exported.VerificationCode = "K7Q2M9XD";
    exported.QuoteNumber = "Q-0042/2027";
    exported.VerifyURL = "https://quotes.example.com/v/K7Q2M9XD";
    render::Input longer = exported;
    longer.Note = "*Harga* **berlaku** 30 hari";
    for (int i = 3; i <= 40; ++i) {
      render::Item it = longer.Items[0];
      it.No = i;
      longer.Items.push_back(it);
    }
    return {{"preview.pdf", preview}, {"export.pdf", exported}, {"long.pdf", longer}};
  }

  testing::TempDir dir_;
};

TEST_F(Archive, EveryDocumentMeetsTheChecklist) {
  for (auto& [name, in] : documents()) {
    auto run = checklist(render(in, name), "");
    EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
    EXPECT_NE(run.output.find("ok pdfaid:part is 3"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ok dates come from the given clock"), std::string::npos)
        << run.output;
  }
}

// The same subset gets the same tag in every render; another subset gets another.
TEST_F(Archive, SubsetTagsAreStableAndDifferPerSubset) {
  auto docs = documents();
  auto fonts = [&](const render::Input& in, const char* name) {
    return pdftest::runTool("pdffonts '" + render(in, name).string() + "'").output;
  };
  std::string a = fonts(docs[0].second, "a.pdf"), b = fonts(docs[0].second, "b.pdf");
  EXPECT_EQ(a, b);
  std::regex tag(R"(([A-Z]{6})\+inter\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a, m, tag)) << a;
  std::string other = fonts(docs[2].second, "c.pdf");
  EXPECT_EQ(other.find(m[1].str() + "+inter "), std::string::npos) << a << other;
}

// The missing glyph is never shown: not for Latin text, not for the scripts the fallback faces
// draw (shaped, in arrays of glyphs), not for a character no face has (drawn as a visible
// box). The same document with one glyph of its first page's text turned into glyph 0 fails,
// so the clause can fail.
TEST_F(Archive, NoTextShowsTheMissingGlyph) {
  auto docs = documents();
  auto scripts = docs;
  for (const char* name :
       {"陈氏贸易", "مؤسسة الأمل للتجارة", "חנות 2024 בעמ", "Toko Roket \U0001F680"}) {
    render::Input in = docs[0].second;
    in.RecipientName = name;
    in.Items[0].DisplayDesc = name;
    scripts.emplace_back("script" + std::to_string(scripts.size()) + ".pdf", in);
  }
  for (auto& [name, in] : scripts) {
    auto run = checklist(render(in, name), "--glyphs");
    EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
  }
  // A glyph shown alone, and one inside a shaped run's array.
  const std::pair<const render::Input*, const char*> broken[] = {
      {&docs[0].second, "<([0-9A-F]{4})[0-9A-F]*> Tj"},
      {&scripts[docs.size()].second, "\\[[^\\]]*<([0-9A-F]{4})[0-9A-F]*>[^\\]]*\\] TJ"}};
  for (const auto& [in, pattern] : broken) {
    SCOPED_TRACE(pattern);
    std::string pdf = testing::readFileOrEmpty(render(*in, "ok.pdf"));
    auto page = post::readPageContent(pdf, 0);
    ASSERT_OK(page);
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(page->data, shown, std::regex(pattern)));
    std::string content = page->data;
    content.replace(static_cast<std::size_t>(shown.position(1)), 4, "0000");
    int first = page->offsets.rbegin()->first + 1;
    auto bad = post::rebuildPDF(pdf, page->offsets, page->object, content, first, {}, 0);
    ASSERT_OK(bad);
    auto run = checklist(write(*bad, "bad.pdf"), "--glyphs");
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("FAIL page 1 shows no glyph 0"), std::string::npos) << run.output;
  }
}

// The structure as two independent readers give it: the items as a table of one row per
// measured row, each row's description before its figures, the logo and the QR code figures
// with their alternative text, the QR card a link to the verification page.
TEST_F(Archive, ReadersSeeTheStructureInReadingOrder) {
  auto docs = documents();
  auto path = render(docs[1].second, "export.pdf");
  auto info = pdftest::runTool("pdfinfo '" + path.string() + "' 2>&1");
  EXPECT_NE(info.output.find("Tagged:          yes"), std::string::npos) << info.output;
  auto poppler = pdftest::runTool("pdfinfo -struct-text '" + path.string() + "' 2>/dev/null");
  ASSERT_EQ(poppler.exitCode, 0) << poppler.output;
  auto js = pdftest::runTool("/usr/bin/node '" +
                             (testing::sourceDir() / "tests/js/structure_check.mjs").string() +
                             "' '" + path.string() + "'");
  ASSERT_EQ(js.exitCode, 0) << js.output;
  EXPECT_EQ(js.output.find("Warning"), std::string::npos) << js.output;

  for (const auto* run : {&poppler, &js}) {
    const std::string& t = run->output;
    // The head and the rows: Control panel, its bullet, the package's title and its two parts.
    std::size_t table = t.find("Table"), rows = 0;
    ASSERT_NE(table, std::string::npos) << t;
    for (std::size_t at = t.find("TR", table); at != std::string::npos; at = t.find("TR", at + 2))
      ++rows;
    EXPECT_EQ(rows, 6u) << t;
    std::size_t desc = t.find("Control panel"), figures = t.find("1.250.000");
    ASSERT_NE(desc, std::string::npos) << t;
    EXPECT_LT(desc, figures) << t;
    EXPECT_LT(t.find("QUOTATION") == std::string::npos ? t.find("Q U O") : t.find("QUOTATION"),
              table);
    EXPECT_LT(table, t.find("Terms and Conditions")) << t;
    EXPECT_LT(t.find("Grand Total"), t.find("Scan to verify")) << t;
    EXPECT_NE(t.find("Link"), std::string::npos) << t;
  }
  EXPECT_NE(js.output.find("Figure alt=\"Logo of PT Nolt Teknik Indonesia\""), std::string::npos)
      << js.output;
  EXPECT_NE(
      js.output.find("Figure alt=\"QR code that opens https://quotes.example.com/v/K7Q2M9XD\""),
      std::string::npos)
      << js.output;
  EXPECT_NE(js.output.find("link Link https://quotes.example.com/v/K7Q2M9XD"), std::string::npos)
      << js.output;
}

// A row too tall for any page is split, and stays one row: the lines on the next page continue
// its description cell, and no row of its own is made of them.
TEST_F(Archive, SplitRowStaysOneRowOfTheTable) {
  render::Input in = enginetest::referenceInput();
  in.Items.resize(1);
  in.Items[0].DescriptionLines.clear();
  std::string desc;
  for (int i = 0; i < 70; ++i)
    desc += fmt::format("Segment{:02}-of-a-long-row ", i);
  in.Items[0].DisplayDesc = desc;
  auto path = render(in, "split.pdf");
  ASSERT_GE(enginetest::pageCount(path), 2);
  auto tree = pdftest::runTool("pdfinfo -struct-text '" + path.string() + "' 2>/dev/null").output;
  std::size_t first = tree.find("Segment00"), last = tree.find("Segment69");
  ASSERT_NE(first, std::string::npos) << tree;
  ASSERT_NE(last, std::string::npos) << tree;
  const std::string between = tree.substr(first, last - first);
  EXPECT_EQ(between.find("TD"), std::string::npos) << between;
  EXPECT_EQ(between.find("TR"), std::string::npos) << between;
  std::size_t rows = 0;
  for (std::size_t at = tree.find("TR"); at != std::string::npos; at = tree.find("TR", at + 2))
    ++rows;
  EXPECT_EQ(rows, 2u) << tree;  // the head and the one line
  // pdf.js finds the continuation under the next page's part of the same tree.
  auto js = pdftest::runTool("/usr/bin/node '" +
                             (testing::sourceDir() / "tests/js/structure_check.mjs").string() +
                             "' '" + path.string() + "'");
  ASSERT_EQ(js.exitCode, 0) << js.output;
  std::size_t page2 = js.output.find("page 2");
  ASSERT_NE(page2, std::string::npos) << js.output;
  EXPECT_NE(js.output.find("Segment69", page2), std::string::npos) << js.output;
}

// Every reader at hand opens every document without a word of complaint. (Debian builds MuPDF
// without colour management: -N keeps it from saying so whenever a file carries a profile.)
TEST_F(Archive, EveryReaderOpensEveryDocumentQuietly) {
  for (auto& [name, in] : documents()) {
    auto path = render(in, name);
    const std::string p = "'" + path.string() + "'";
    auto qpdf = pdftest::runTool("qpdf --check " + p);
    EXPECT_EQ(qpdf.exitCode, 0) << name << qpdf.output;
    EXPECT_EQ(qpdf.output.find("WARNING"), std::string::npos) << name << qpdf.output;
    for (const std::string& cmd :
         {"pdfinfo " + p + " 2>&1 >/dev/null", "pdftotext " + p + " /dev/null 2>&1",
          "mutool info " + p + " 2>&1 >/dev/null",
          "mutool draw -N -o /dev/null -F png " + p + " 2>&1 >/dev/null"}) {
      auto run = pdftest::runTool(cmd);
      EXPECT_EQ(run.exitCode, 0) << cmd << "\n" << run.output;
      EXPECT_EQ(run.output, "") << cmd;
    }
    auto js = pdftest::runTool("/usr/bin/node '" +
                               (testing::sourceDir() / "tests/js/structure_check.mjs").string() +
                               "' " + p);
    EXPECT_EQ(js.exitCode, 0) << js.output;
    EXPECT_EQ(js.output.find("Warning"), std::string::npos) << name << js.output;
  }
}

}  // namespace
}  // namespace nolt::pdfengine
