// Engine::Render of 1, 40 and 400 lines, of one line with Chinese text, and the engine build (the
// faces parsed once per process). Peak memory of one 400-line render: run with
// --benchmark_filter=Render/400 under /usr/bin/time -v.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "faces.h"
#include "pdfengine/convert.h"
#include "pdfengine/engine.h"
#include "render/content.h"
#include "vocab/labels.h"

namespace {

using namespace nolt;

// Aborts on failure, since neither benchmark has anything to measure without an engine.
pdfengine::Engine build() {
  auto e = pdfengine::NewEngine(*testing::assetFaces(), pdfengine::kRegularFaceName,
                                pdfengine::kBoldFaceName, pdfengine::kItalicFaceName);
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().message().c_str());
    std::abort();
  }
  return *e;
}

// Builds the same quotation for a given count each time, so runs can be compared.
pdfengine::Input document(int lines) {
  render::Input r;
  r.Labels = vocab::labels::DefaultLabels();
  auto terms = r.Labels.Terms({30, 14, "4 weeks", "FCA"});
  r.Terms.assign(terms.begin(), terms.end());
  r.CompanyName = "PT Nolt Teknik Indonesia";
  r.CompanyAddress = "Jl. Industri Raya No. 1\nBatam 29432, Indonesia";
  r.Currency = "IDR";
  r.Date = "14 December 2026";
  r.ValidUntil = "28 December 2026";
  r.Subject = "Supply of valves and fittings";
  r.Note = "Prices exclude installation.\n- **Delivery** to site\n- Warranty *12 months*";
  r.RecipientName = "Ibu Sari";
  r.RecipientCompany = "PT Contoh";
  r.RecipientAddress = "Jl. Sudirman 1, Jakarta";
  // Amounts are fixed text and do not add up from the items; rendering receives them as strings
  // ready to show.
  r.DisplaySubTotal = r.DisplayGrandTotal = "123.456.789";
  for (int i = 1; i <= lines; ++i) {
    render::Item it;
    it.No = i;
    // The size cycles through seven values, so neighbouring descriptions differ: item 1 gives
    // DN75, item 6 DN200 and item 7 DN50.
    it.DisplayDesc = fmt::format(
        "Gate valve DN{} PN16 flanged, cast steel body with stainless trim", 50 + i % 7 * 25);
    it.UoM = "Pc";
    it.Qty = static_cast<uint32_t>(i % 9 + 1);
    it.UnitPrice = "1.250.000";
    it.Disc = "1.187.500";
    it.Total = "9.500.000";
    // Every fifth item carries a sub-line, numbered "5.1" for item 5: none in the 1-line document,
    // 8 in the 40-line one and 80 in the 400-line one.
    if (i % 5 == 0)
      it.DescriptionLines = {{fmt::format("{}.1", i), "Hydrostatic test certificate"}};
    r.Items.push_back(std::move(it));
  }
  return pdfengine::engineInput(r);
}

// Each pass makes a whole engine and destroys it, including the copy that build() returns.
void BM_EngineBuild(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(build());
}
BENCHMARK(BM_EngineBuild)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
  // Static, so the runs for all three sizes share one engine and its construction is not timed.
  static const pdfengine::Engine engine = build();
  // The input is also made ahead of the loop, leaving only Render and the release of its result in
  // the timing.
  pdfengine::Input in = document(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = engine.Render(in);
    if (!pdf) {
      state.SkipWithError(pdf.error().message().c_str());
      return;
    }
    // Overwritten on each pass; the counter reports the last document's size.
    bytes = pdf->size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Render)->Arg(1)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);

// The same one-line quotation with 20 Chinese characters in the customer's name and the line's
// description: pdf_growth_bytes is what they add to the file (the target is at most 12 KB). The
// first render also pays for inflating the CJK face, once per process.
void BM_RenderChinese(benchmark::State& state) {
  static const pdfengine::Engine engine = build();
  pdfengine::Input latin = document(1);
  pdfengine::Input chinese = latin;
  chinese.RecipientName = "陈氏贸易有限公司";  // 8 characters
  chinese.Items[0].DescMain = "不锈钢离心泵及配套电机控制柜" + latin.Items[0].DescMain;  // 12 more
  auto base = engine.Render(latin);
  if (!base) {
    state.SkipWithError(base.error().message().c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = engine.Render(chinese);
    if (!pdf) {
      state.SkipWithError(pdf.error().message().c_str());
      return;
    }
    bytes = pdf->size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["pdf_growth_bytes"] =
      static_cast<double>(bytes) - static_cast<double>(base->size());
}
BENCHMARK(BM_RenderChinese)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
