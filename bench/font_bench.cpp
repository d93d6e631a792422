// Text measurement and subsetting at the sizes a one-page quotation asks for: the engine
// measures every table cell and wraps every paragraph word by word, and subsets each face once
// per render.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "font/shape.h"
#include "font/subset.h"
#include "util/utf8.h"

namespace {

using nolt::font::Shaper;

// A file that cannot be opened gives an empty vector, because the iterators over a failed stream
// meet at once; nothing is reported here.
std::vector<uint8_t> readFace(const std::string& name) {
  const char* env = std::getenv("NOLT_SOURCE_DIR");
  // A set variable wins over the path compiled in, so a built benchmark can be pointed at another
  // source tree.
  std::filesystem::path dir = env ? env : NOLT_DEFAULT_SOURCE_DIR;
  std::ifstream in(dir / "assets" / "fonts" / name, std::ios::binary);
  // The empty braces are a default-built iterator, which marks the end of the stream. Reading the
  // raw buffer keeps every byte, whitespace included.
  return {std::istreambuf_iterator<char>(in), {}};
}

// A font's bytes together with what was parsed from them; subsetting needs both, and they must
// come from the same font. The member order matters to the braced initialiser in face().
struct Face {
  std::vector<uint8_t> bytes;
  Shaper shaper;
};

// Index 0 is medium, 1 bold and 2 italic, in the order of the list below. The index is not
// range-checked. The reference stays good until the process ends.
const Face& face(int index) {
  // Loaded on the first call and then shared. The benchmarks call face() before their timed loops,
  // so disk reads stay out of the figures.
  static const std::vector<Face> faces = [] {
    std::vector<Face> out;
    for (const char* name : {"inter-medium.ttf", "inter-bold.ttf", "inter-italic.ttf"}) {
      Face f{readFace(name), {}};
      f.shaper = nolt::font::parseShaper(f.bytes);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return faces[static_cast<std::size_t>(index)];
}

// The escapes spell an en dash and a bullet in UTF-8, so text outside ASCII is measured too. The
// space after each ends the last hex escape.
const char* kCells[] = {"No",
                        "Uraian",
                        "Qty",
                        "Satuan",
                        "Harga Satuan",
                        "Jumlah",
                        "1",
                        "Control panel replacement",
                        "2",
                        "Lot",
                        "Rp 18.000.000",
                        "Rp 36.000.000",
                        "Commissioning and handover",
                        "LS",
                        "Rp 4.500.000",
                        "Sub-total",
                        "Diskon 5%",
                        "PPN 11%",
                        "Grand Total",
                        "Rp 5.153.341",
                        "Jl. Raya Bekasi Km. 21",
                        "Penawaran Harga",
                        "Trauma system upgrade \xE2\x80\x93 Panel beds",
                        "\xE2\x80\xA2 Monitor arms"};

// Sixty words, as in a note or a long item description.
const char* kParagraph =
    "Delivery is ex-works from our warehouse in Bekasi. Installation is carried out by the "
    "customer under the supervision of our engineers, who will be on site after 09:00 on "
    "working days. Prices are quoted in rupiah and include packing for road transport but "
    "exclude unloading, scaffolding and any civil works. Payment is due ninety calendar days after "
    "the invoice date.";

void BM_ParseShaper(benchmark::State& state) {
  const Face& f = face(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(nolt::font::parseShaper(f.bytes));
}
BENCHMARK(BM_ParseShaper)->Unit(benchmark::kMicrosecond);

// Uses the same cells and size as BM_ShapeTableCells, so the two figures compare measuring a width
// with shaping in full.
void BM_ShapeWidthTableCells(benchmark::State& state) {
  const Shaper& s = face(0).shaper;
  for (auto _ : state) {
    for (const char* cell : kCells)
      benchmark::DoNotOptimize(s.ShapeWidth(cell, 8.25));
  }
  // Counts cells rather than passes: with 24 cells, 1,000 iterations report 24,000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kCells)));
}
BENCHMARK(BM_ShapeWidthTableCells);

void BM_ShapeTableCells(benchmark::State& state) {
  const Shaper& s = face(0).shaper;
  for (auto _ : state) {
    for (const char* cell : kCells)
      benchmark::DoNotOptimize(s.Shape(cell, 8.25));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kCells)));
}
BENCHMARK(BM_ShapeTableCells);

// A greedy line fill by whole words, measuring each candidate line whole.
void BM_WrapParagraph(benchmark::State& state) {
  const Shaper& s = face(0).shaper;
  std::vector<std::string> words;
  std::string text = kParagraph;
  // Splits before timing starts. "Delivery is" finds the space at 8, stores "Delivery" and resumes
  // at 9.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find(' ', pos);
    // Without this the last word would leave `end` at npos, and adding one would wrap `pos` to 0
    // and start the text again.
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  const double maxW = 280;
  std::size_t lines = 0;
  for (auto _ : state) {
    std::string line, candidate;
    // The first line is counted up front, since only a break adds one.
    lines = 1;
    for (const std::string& word : words) {
      candidate = line.empty() ? word : line + " " + word;
      // The empty test lets a word wider than the limit stand alone instead of leaving an empty
      // line before it.
      if (!line.empty() && s.ShapeWidth(candidate, 9) > maxW) {
        ++lines;
        line = word;
      } else {
        // `candidate` is assigned afresh on the next word, so moving it out is harmless.
        line = std::move(candidate);
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["words"] = static_cast<double>(words.size());
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMicrosecond);

// Each face subset for the characters of a one-page document.
void BM_SubsetFace(benchmark::State& state) {
  const Face& f = face(static_cast<int>(state.range(0)));
  std::string text = kParagraph;
  // Cells are joined without separators, since only their characters are collected.
  for (const char* cell : kCells)
    text += cell;
  nolt::font::CodePoints chars;
  for (char32_t c : nolt::utf8::decodeAll(text))
    chars.insert(c);
  std::size_t size = 0;
  for (auto _ : state) {
    auto subset = nolt::font::subsetFace(f.bytes, f.shaper.cmap, chars);
    if (!subset) {
      // Returning ends the timed loop, as a skipped run must, and leaves the counters below unset.
      state.SkipWithError(subset.error().message().c_str());
      return;
    }
    size = subset->size();
    benchmark::DoNotOptimize(subset);
  }
  state.counters["chars"] = static_cast<double>(chars.size());
  state.counters["in_kB"] = static_cast<double>(f.bytes.size()) / 1024;
  state.counters["out_kB"] = static_cast<double>(size) / 1024;
}
// One run for each face that face() holds; a larger argument would index past its list.
BENCHMARK(BM_SubsetFace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
