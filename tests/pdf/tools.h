// Running the external PDF readers (qpdf, pdftotext, pdffonts, pdftoppm) on files in a test's
// temporary directory, and small fixtures shared by the PDF tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nolt::pdftest {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs `command` (arguments already safe for the shell) and collects its output.
ToolRun runTool(const std::string& command);

void writeFile(const std::filesystem::path& path, const std::string& bytes);

// One of the Inter faces under assets/fonts, e.g. "inter-bold.ttf".
std::vector<uint8_t> readFace(const char* name);

// A PNG of the given RGBA pixels (row-major, top row first) written with libpng; when
// `palette` is set the image is stored colour-mapped.
std::vector<uint8_t> makePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                             bool palette = false);

struct Rgb {
  int r, g, b;
};

// A "#RRGGBB" colour; whether two colours are within `tol` in every channel; "(r, g, b)".
Rgb hex(std::string_view colour);
bool near(Rgb a, Rgb b, int tol = 6);
std::string show(Rgb c);

// Renders one page (1-based) of `pdf` with pdftoppm at `dpi`; `at` reads a pixel of it.
struct Raster {
  uint32_t width = 0, height = 0;
  std::string rgb;
  Rgb at(uint32_t x, uint32_t y) const;
};
Raster renderPage(const std::filesystem::path& pdf, int dpi, int page = 1);

// One area of a page, rasterised alone so that a probe costs milliseconds, not a whole page.
struct Area {
  Raster raster;
  double x = 0, y = 0;  // the area's top-left corner in page points
  int dpi = 72;
  // The pixel at page point (px, py); (-1, -1, -1) outside the area.
  Rgb at(double px, double py) const;
};
// The area (x, y, w, h) of page `page` (1-based), in points from the page's top-left corner.
Area renderArea(const std::filesystem::path& pdf, int dpi, int page, double x, double y, double w,
                double h);

// A word as pdftotext -bbox places it: page (1-based), text, and its box in points from the
// page's top-left corner.
struct Word {
  int page = 0;
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<Word> words(const std::filesystem::path& pdf);

}  // namespace nolt::pdftest
