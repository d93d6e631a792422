/*
 * Runs the poppler command-line tools on a PDF and turns what they leave behind into values a test
 * can compare. Pixels travel through a PNG that pdftoppm writes beside the PDF and DecodePng reads
 * back; words travel through the text that pdftotext prints. Both paths start in runTool, and a
 * failed run or decode is recorded as a test failure while the caller still gets a value, possibly
 * an empty one. The PNG names are fixed, so a later render in the same directory replaces the
 * earlier file, but results already returned own their pixels.
 */
#include "tools.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "pdf/png.h"
#include "testing.h"

namespace nolt::pdftest {

ToolRun runTool(const std::string& command) {
  ToolRun run;
#ifdef _WIN32
  // The Windows build's tests run under Wine, where the Linux tools are not to be had; the tests
  // that call them are filtered out there (tests/windows/linux-only.txt).
  (void)command;
  return run;
#else
  // The redirection joins error messages to the output, so a failed expectation can print the
  // tool's own complaint.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return run;
  std::array<char, 4096> buf;
  std::size_t n;
  // Reading to the end before pclose keeps a talkative tool from blocking on a full pipe or dying
  // on a closed one.
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
    run.output.append(buf.data(), n);
  int status = pclose(p);
  // pclose gives a wait status, not an exit code: a tool that exits with 1 must be unpacked to
  // yield 1. One killed by a signal has no exit code and reports -1, as does a pipe that never
  // opened.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
#endif
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  // The unnamed stream closes at the end of this statement, so the bytes are flushed before a tool
  // is started on the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> readFace(const char* name) {
  // A face that cannot be opened gives an empty vector.
  std::ifstream in(nolt::testing::sourceDir() / "assets/fonts" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `rgba` must hold width * height * 4 bytes, because libpng takes the pixel count from the image
// header and not from the vector.
std::vector<uint8_t> makePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                             bool palette) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = width;
  img.height = height;
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> map;
  std::vector<uint8_t> pixels = rgba;
  if (palette) {
    // Index each distinct colour; small test images never exceed 256 of them.
    std::vector<std::array<uint8_t, 4>> colours;
    pixels.clear();
    // Pixels red, blue, red become the colours {red, blue} and the indices 0, 1, 0. The index is
    // stored in one byte, hence the limit of 256 colours.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      std::array<uint8_t, 4> c{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
      std::size_t k = 0;
      while (k < colours.size() && colours[k] != c)
        k++;
      if (k == colours.size()) colours.push_back(c);
      pixels.push_back(static_cast<uint8_t>(k));
    }
    for (auto& c : colours)
      map.insert(map.end(), c.begin(), c.end());
    img.format = PNG_FORMAT_RGBA_COLORMAP;
    img.colormap_entries = static_cast<uint32_t>(colours.size());
  }
  // The first call has no buffer and just reports the size needed; the second writes the file and
  // sets `size` to the bytes used. A row stride of 0 means tightly packed rows.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0,
                            palette ? map.data() : nullptr);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0,
                                        palette ? map.data() : nullptr))
      << img.message;
  out.resize(size);
  return out;
}

Rgb hex(std::string_view colour) {
  // Drops the leading '#' and splits the number by shifts: "#1A2B3C" gives (26, 43, 60). An empty
  // string or one without hex digits throws.
  auto v = std::stoul(std::string(colour.substr(1)), nullptr, 16);
  return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
          static_cast<int>(v & 0xFF)};
}

bool near(Rgb a, Rgb b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string show(Rgb c) {
  std::string out = "(";
  for (int v : {c.r, c.g, c.b}) {
    // Past the opening bracket a longer string means a channel is already there, so the comma goes
    // between values and not before the first.
    if (out.size() > 1) out += ", ";
    out += std::to_string(v);
  }
  return out + ")";
}

Rgb Raster::at(uint32_t x, uint32_t y) const {
  // Coordinates outside the image give a value no real pixel can have; an empty raster answers
  // this way everywhere.
  if (x >= width || y >= height) return {-1, -1, -1};
  // Widening y first keeps the product out of 32-bit arithmetic. In a raster 10 wide, (1, 2) is
  // pixel 21, which starts at byte 63.
  std::size_t i = (std::size_t{y} * width + x) * 3;
  // The bytes sit in a std::string, whose char may be signed; without the cast 255 could come out
  // as -1.
  return {static_cast<uint8_t>(rgb[i]), static_cast<uint8_t>(rgb[i + 1]),
          static_cast<uint8_t>(rgb[i + 2])};
}

Raster renderPage(const std::filesystem::path& pdf, int dpi, int page) {
  auto prefix = pdf.parent_path() / "page";
  std::string n = std::to_string(page);
  // With -singlefile the tool adds ".png" to the prefix and no page number, which is the name
  // opened below.
  auto run = runTool("pdftoppm -png -r " + std::to_string(dpi) + " -f " + n + " -l " + n +
                     " -singlefile '" + pdf.string() + "' '" + prefix.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(prefix.string() + ".png", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto img = nolt::pdf::DecodePng(bytes);
  Raster r;
  if (!img) {
    ADD_FAILURE() << img.error().message();
    return r;
  }
  r.width = img->width;
  r.height = img->height;
  r.rgb = std::move(img->rgb);
  return r;
}

Rgb Area::at(double px, double py) const {
  double scale = dpi / 72.0;
  double fx = (px - x) * scale, fy = (py - y) * scale;
  // Must come before the casts: -0.5 would truncate to pixel 0, and converting a larger negative
  // value to unsigned is undefined. The far edges are left to Raster::at.
  if (fx < 0 || fy < 0) return {-1, -1, -1};
  return raster.at(static_cast<uint32_t>(fx), static_cast<uint32_t>(fy));
}

Area renderArea(const std::filesystem::path& pdf, int dpi, int page, double x, double y, double w,
                double h) {
  Area area;
  area.dpi = dpi;
  double scale = dpi / 72.0;
  // Whole pixels: the area starts on the pixel that holds (x, y).
  int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
  // Stores the corner of the starting pixel, not the x asked for, so that Area::at counts from
  // where the image really begins. At 100 dpi, x = 10 is 13.89 pixels, so the crop starts at pixel
  // 13 and area.x becomes 9.36.
  area.x = px / scale;
  area.y = py / scale;
  auto prefix = pdf.parent_path() / "area";
  std::string n = std::to_string(page);
  // The crop options count pixels, not points. The added 1 makes up for truncation, so even an
  // area thinner than a pixel asks for one.
  auto run = runTool("pdftoppm -png -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " -x " +
                     std::to_string(px) + " -y " + std::to_string(py) + " -W " +
                     std::to_string(static_cast<int>(w * scale) + 1) + " -H " +
                     std::to_string(static_cast<int>(h * scale) + 1) + " -singlefile '" +
                     pdf.string() + "' '" + prefix.string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::ifstream in(prefix.string() + ".png", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto img = nolt::pdf::DecodePng(bytes);
  if (!img) {
    ADD_FAILURE() << img.error().message();
    return area;
  }
  area.raster.width = img->width;
  area.raster.height = img->height;
  area.raster.rgb = std::move(img->rgb);
  return area;
}

std::vector<Word> words(const std::filesystem::path& pdf) {
  auto run = runTool("pdftotext -bbox '" + pdf.string() + "' -");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<Word> out;
  // Static, so the pattern is compiled once. The text is captured as the markup has it, with
  // character entities left undecoded.
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // Pages are numbered by counting their opening tags, so a word belongs to the page opened
    // last.
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (!std::regex_search(line, m, word)) continue;
    // Group 5 comes before the box because Word holds its text ahead of the coordinates.
    out.push_back({page, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return out;
}

}  // namespace nolt::pdftest
