/*
 * Supplies what the engine tests have in common: a shared engine, two builders of sample
 * documents, and helpers that put a written PDF through qpdf and pdftotext. linesInput starts from
 * the reference quotation, swaps its items for generated ones and converts the result to an engine
 * input, while referenceInput leaves that conversion to the caller. The tool helpers record a
 * failure on a non-zero exit and still return, so the caller's later checks run on whatever output
 * there was.
 */
#include "fixture.h"

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "faces.h"
#include "pdfengine/convert.h"
#include "testing.h"
#include "tools.h"
#include "vocab/labels.h"

namespace nolt::enginetest {

const pdfengine::Engine& engine() {
  static const pdfengine::Engine e = [] {
    auto built = pdfengine::NewEngine(*testing::assetFaces(), pdfengine::kRegularFaceName,
                                      pdfengine::kBoldFaceName, pdfengine::kItalicFaceName);
    // Without an engine there is nothing to return a reference to, so a failed build is reported
    // with its message and ends the whole program.
    if (!built) {
      ADD_FAILURE() << built.error().message();
      std::abort();
    }
    return *built;
  }();
  return e;
}

render::Input referenceInput() {
  render::Input in;
  in.Fonts = testing::assetFaces();
  in.Labels = vocab::labels::DefaultLabels();
  auto terms = in.Labels.Terms({90, 30, "2 months", "DAP"});
  in.Terms.assign(terms.begin(), terms.end());
  in.CompanyName = "PT Nolt Teknik Indonesia";
  in.CompanyAddress = "Jl. Industri Raya No. 1\r\nBatam 29432, Indonesia";
  in.Currency = "IDR";
  in.Date = "14 December 2026";
  in.ValidUntil = "13 January 2027";
  in.Subject = "Supply of panels";
  in.Note = "Delivery ex-works.\n- **Installation** by the customer";
  in.RecipientName = "Dr. A. Kelmar";
  in.RecipientCompany = "PT Contoh Sejahtera";
  in.RecipientAddress = "Jl. Sudirman No. 1, Jakarta";
  // The figures agree with one another: 3.375.000 + 1.512.000 = 4.887.000; less 244.350 (5%) is
  // 4.642.650; plus 510.691 is 5.153.341. Tests look for several of these strings, so change them
  // together.
  in.DisplaySubTotal = "4.887.000";
  in.DiscountAmount = 244'350;
  in.DisplayDiscount = "244.350";
  in.DiscountPercent = 5;
  in.PpnAmount = 510'691;
  in.DisplayPpn = "510.691";
  in.DisplayGrandTotal = "5.153.341";
  std::string logo = testing::readFileOrEmpty(testing::sourceDir() / "assets/images/logo.png");
  in.LogoPNG.assign(logo.begin(), logo.end());

  render::Item panel;
  panel.No = 1;
  panel.DisplayDesc = "Control panel";
  panel.DescriptionLines = {{"1.1", "IP65 enclosure"}};
  panel.UoM = "Lot";
  panel.Qty = 3;
  panel.UnitPrice = "1.250.000";
  panel.Disc = "1.125.000";
  panel.Total = "3.375.000";

  render::Item trauma;
  trauma.No = 2;
  trauma.DisplayDesc = "Trauma system";
  trauma.UoM = "Lot";
  trauma.Qty = 1;
  trauma.UnitPrice = "1.560.000";
  trauma.Disc = "1.512.000";
  trauma.Total = "1.512.000";
  trauma.ShowSubPrices = true;
  // 2 x 456.000 + 4 x 150.000 = 1.512.000, the line's Total; with 480.000 in place of 456.000 the
  // sum is 1.560.000, its UnitPrice.
  trauma.SubItems = {
      {"2.1", "Stretcher", "Pc", "480.000", "912.000", "456.000", {"Foldable frame"}, 2},
      {"2.2", "Splint set", "Pc", "150.000", "600.000", "150.000", {}, 4},
  };
  in.Items = {panel, trauma};
  return in;
}

pdfengine::Input linesInput(int lines) {
  render::Input r = referenceInput();
  r.Items.clear();
  for (int i = 1; i <= lines; ++i) {
    render::Item it;
    it.No = i;
    it.DisplayDesc = fmt::format("Line {:03} valve assembly", i);
    it.UoM = "Pc";
    it.Qty = static_cast<uint32_t>(i);
    it.UnitPrice = "125.000";
    it.Disc = "118.750";
    it.Total = fmt::format("{}", 118'750 * i);
    r.Items.push_back(std::move(it));
  }
  return pdfengine::engineInput(r);
}

int pageCount(const std::filesystem::path& pdf) {
  auto run = pdftest::runTool("qpdf --show-npages '" + pdf.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  try {
    // Output that does not start with a number makes stoi throw; the -1 then fails any comparison
    // with a real count.
    return std::stoi(run.output);
  } catch (...) {
    return -1;
  }
}

std::string pageText(const std::filesystem::path& pdf, int page) {
  std::string range = page > 0 ? fmt::format("-f {0} -l {0} ", page) : "";
  auto run = pdftest::runTool("pdftotext -raw " + range + "'" + pdf.string() + "' -");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return run.output;
}

void keepForALook(const std::filesystem::path& path, const std::string& name) {
  const char* keep = std::getenv("NOLT_TEST_OUTPUT");
  if (keep == nullptr) return;
  // Needs a running test, since current_test_info() is null outside one. The target directory must
  // already exist, and a second file with the same test and name replaces the first.
  auto test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::copy_file(path, std::filesystem::path(keep) / fmt::format("{}-{}", test, name),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace nolt::enginetest
