// Engine inputs built from the fuzz bytes (descriptions, notes, labels, many lines, long words,
// combining marks, emoji, invalid UTF-8) must render or fail with a message, never crash or
// loop, and every primitive must lie on its page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "faces.h"
#include "pdfengine/compose.h"
#include "pdfengine/engine.h"
#include "pdfengine/metrics.h"
#include "render/content.h"
#include "vocab/labels.h"

namespace {

using namespace nolt;

const pdfengine::Engine& engine() {
  static const pdfengine::Engine e = [] {
    auto built = pdfengine::NewEngine(*testing::assetFaces(), pdfengine::kRegularFaceName,
                                      pdfengine::kBoldFaceName, pdfengine::kItalicFaceName);
    if (!built) std::abort();
    return *built;
  }();
  return e;
}

// Hands out pieces of the fuzz bytes: a length byte, then that many bytes.
struct Reader {
  const uint8_t* p;
  std::size_t n;
  std::string text(std::size_t max = 255) {
    if (n == 0) return {};
    std::size_t len = std::min<std::size_t>({std::size_t{p[0]}, max, n - 1});
    std::string s(reinterpret_cast<const char*>(p + 1), len);
    p += len + 1;
    n -= len + 1;
    return s;
  }
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

void checkOnPage(const pdfengine::Page& page) {
  // Texts may overflow to the right (long words) but start on the page; fuzzed documents are
  // never tall enough for a tail block to run past the page's lower edge.
  auto on = [](double x, double y) {
    if (!(x >= 0 && x <= pdfengine::kPageW && y >= 0 && y <= pdfengine::kPageH)) std::abort();
  };
  for (const auto& b : page.boxes())
    on(b.x, b.y);
  for (const auto& r : page.runs())
    on(r.x, r.baseline);
  for (const auto& p : page.pictures())
    on(p.x, p.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader rd{data, size};
  pdfengine::Input in;
  in.Labels = vocab::labels::DefaultLabels();
  in.CompanyName = rd.text();
  in.CompanyAddress = {rd.text(), rd.text()};
  in.Subject = rd.text();
  in.RecipientName = rd.text();
  in.RecipientCompany = rd.text();
  in.RecipientAddress = rd.text();
  in.QuoteNumber = rd.text();
  in.Note = rd.text(1024);
  in.Labels.DocTitle = rd.text();
  in.Labels.ColumnUnitPrice = rd.text();
  in.Terms = {rd.text(), rd.text()};
  in.DisplayGrandTotal = rd.text(40);
  in.Currency = rd.text(4);
  in.DiscountAmount = rd.byte();
  int lines = rd.byte();
  for (int i = 0; i < lines && rd.n > 0; ++i) {
    pdfengine::Item it;
    it.No = i + 1;
    it.DescMain = rd.text();
    it.Qty = rd.text(20);
    it.UoM = rd.text(20);
    it.UnitPrice = it.Total = it.Disc = rd.text(30);
    uint8_t shape = rd.byte();
    if (shape & 1) it.SubItems.push_back(rd.text());
    if (shape & 2) it.DescLines.push_back({rd.text(8), rd.text()});
    if (shape & 4) {
      pdfengine::Package pkg;
      pkg.ShowPrices = shape & 8;
      pkg.Parts.push_back({rd.text(8), rd.text(), rd.text(10), "Pc", "1", "2", "3", {rd.text()}});
      it.Package = std::move(pkg);
    }
    in.Items.push_back(std::move(it));
  }
  auto pages = pdfengine::compose(engine(), in);
  if (!pages) return 0;
  for (const auto& page : *pages)
    checkOnPage(page);
  auto pdf = engine().Render(in);
  if (pdf && !pdf->starts_with("%PDF-")) std::abort();
  return 0;
}
