/*
 * Drives a PDF writer through whole documents and judges the finished bytes in two ways: by
 * searching them for exact PDF syntax, and by saving them and asking external readers what they
 * see. Each fixture test starts with a fresh writer and follows one order: register faces, begin a
 * page, draw, end the page, close, and take the bytes that closing returns. Drawing coordinates
 * are in points from the top left of the page, while the file counts from the bottom, so many
 * expected numbers are page height minus something. The last test breaks that order on purpose and
 * checks the errors.
 */
#include "pdf/writer.h"

#include <regex>

#include <gtest/gtest.h>

#include "pdf/flate.h"
#include "testing.h"
#include "tools.h"
#include "util/decimal.h"

namespace nolt::pdf {
namespace {

using pdftest::readFace;
using pdftest::runTool;

constexpr double kW = 595.91998, kH = 841.91998;

// GoogleTest builds a new fixture object for each test, so no registered face, open page or closed
// state passes from one test to the next.
class WriterTest : public ::testing::Test {
 public:
  nolt::testing::TempDir dir;
  Writer w;

  // Registers three faces under the family names that the tests pass to Text and later look for as
  // /BaseFont. Registering does not embed a face; text has to use it first.
  void registerInter() {
    // The first entry spells out std::pair because it fixes the element type of the list; the
    // braced entries after it are converted to that type.
    for (auto [family, file] : {std::pair{"inter", "inter-medium.ttf"},
                                {"interb", "inter-bold.ttf"},
                                {"interi", "inter-italic.ttf"}}) {
      auto bytes = readFace(file);
      auto face = ParseTrueType(bytes);
      ASSERT_OK(face);
      ASSERT_OK(w.RegisterFace(family, *face, bytes));
    }
  }
  std::filesystem::path save(const std::string& pdf, const char* name = "out.pdf") {
    auto path = dir.path() / name;
    pdftest::writeFile(path, pdf);
    return path;
  }
};

// The decoded content streams of a document, in file order (fonts and images excluded).
std::vector<std::string> contentStreams(const std::string& pdf) {
  std::vector<std::string> out;
  // The pattern accepts a stream whose dictionary holds nothing but /Filter and /Length, two
  // spaces after "<<" included. That is what keeps out streams with further keys, and it also lets
  // the ToUnicode map through, so callers count it along with the pages. Group 2 is the compressed
  // length.
  std::regex obj(R"((\d+) 0 obj\n<<  /Filter /FlateDecode /Length (\d+) >>\nstream\n)");
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), obj), end; it != end; ++it) {
    // The match ends right after "stream\n", so its position plus its length is the offset of the
    // first compressed byte.
    auto start = static_cast<std::size_t>(it->position() + it->length());
    auto data = Inflate(std::string_view(pdf).substr(start, std::stoul((*it)[2])));
    // A stream that does not inflate fails the test and is left out, which also shifts the indexes
    // of the streams after it.
    EXPECT_TRUE(data.has_value());
    if (data) out.push_back(*data);
  }
  return out;
}

TEST_F(WriterTest, DocumentPassesTheReaders) {
  registerInter();
  w.SetInfo({"Quotation", "", "", "nolt pdfengine", "nolt pdfengine", ""});
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Text("Total harga Rp 1.250.000", 36, 40, "inter", 12, {}));
  ASSERT_OK(w.Text("PT Sinar Teknik", 36, 60, "interb", 22.5, {0.1, 0.2, 0.5}));
  ASSERT_OK(w.Text("Catatan: harga belum termasuk ongkir", 36, 90, "interi", 9, {}));
  ASSERT_OK(w.Rect(Color{1, 0, 0}, Color{0, 0, 1}, 0.75, 36, 120, 200, 40));
  std::vector<Segment> tri{Segment::MoveTo(300, 120), Segment::LineTo(360, 120),
                           Segment::CurveTo(380, 140, 380, 150, 330, 170), Segment::Close()};
  ASSERT_OK(w.Path(tri, Color{0, 0.5, 0}, std::nullopt, 0));
  // Four pixels with alpha 255, 128, 0 and 255, so the readers meet opaque, half transparent and
  // fully transparent samples in one image.
  ASSERT_OK(w.Image(
      pdftest::makePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}), 2,
      2, 400, 200, 50, 50));
  ASSERT_OK(w.EndPage());
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Text("Halaman kedua", 36, 40, "inter", 12, {}));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  auto path = save(*pdf);

  // qpdf exits with 0 when it has neither errors nor warnings to report; the sentence it prints is
  // checked as well.
  auto check = runTool("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
      << check.output;

  // The final "-" sends the text to standard output, where runTool collects it. The strings come
  // back whole only if the glyph numbers in the page map back to characters.
  auto text = runTool("pdftotext '" + path.string() + "' -");
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* s : {"Total harga Rp 1.250.000", "PT Sinar Teknik",
                        "Catatan: harga belum termasuk ongkir", "Halaman kedua"}) {
    EXPECT_NE(text.output.find(s), std::string::npos) << s << " in\n" << text.output;
  }

  auto fonts = runTool("pdffonts '" + path.string() + "'");
  ASSERT_EQ(fonts.exitCode, 0) << fonts.output;
  // The last three columns of a pdffonts row are embedded, subset and Unicode map: each face must
  // be embedded whole and carry a map. The comparison below also fixes the order of the rows.
  std::regex row(R"((\w+)\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(fonts.output.begin(), fonts.output.end(), row), end; it != end;
       ++it) {
    names.push_back((*it)[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"inter", "interb", "interi"})) << fonts.output;

  // Each string is a regular expression: " +" takes up the padding pdfinfo puts before its values,
  // and the brackets around A4 are escaped.
  auto info = runTool("pdfinfo '" + path.string() + "'");
  for (const char* line : {"Title: +Quotation\n", "Producer: +nolt pdfengine\n", "Pages: +2\n",
                           "Page size: +595.92 x 841.92 pts \\(A4\\)"}) {
    EXPECT_TRUE(std::regex_search(info.output, std::regex(line))) << line << " in\n" << info.output;
  }
}

// Pins the layout byte for byte: object numbers, key order and spacing. A change that leaves the
// PDF valid but moves a space or renumbers an object fails here.
TEST_F(WriterTest, WritesTheFormPostProcessingEdits) {
  registerInter();
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Rect(Color{254 / 255.0, 253 / 255.0, 252 / 255.0}, std::nullopt, 0, 10, 20, 30, 40));
  ASSERT_OK(w.Text("Aa", 10, 100, "inter", 10, {1, 1, 1}));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);

  EXPECT_TRUE(pdf->starts_with("%PDF-1.7\n"));
  EXPECT_NE(pdf->find("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>"), std::string::npos);
  EXPECT_NE(pdf->find("2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>"), std::string::npos);
  EXPECT_NE(pdf->find("/Type /Page /Parent 2 0 R /MediaBox [0 0 595.91998 841.91998]"),
            std::string::npos);
  EXPECT_NE(pdf->find("5 0 obj\n<< /Type /Page"), std::string::npos);
  EXPECT_NE(pdf->find("/Contents 4 0 R >>"), std::string::npos);
  // Objects 1..N, one classic table whose every entry points at "N 0 obj".
  std::size_t xref = pdf->rfind("\nxref\n");
  ASSERT_NE(xref, std::string::npos);
  // Matches entries in use: a ten-digit offset, generation 0 and "n". Object 0 heads the free list
  // and ends in "f", so it is passed over and counting starts at 1.
  std::regex entry(R"((\d{10}) 00000 n )");
  int n = 1;
  for (std::sregex_iterator it(pdf->begin() + static_cast<long>(xref), pdf->end(), entry), end;
       it != end; ++it, ++n) {
    // Offsets count from the start of the file and so index the string directly. The 6 is the
    // length of " 0 obj": for object 12, eight characters are compared with "12 0 obj".
    EXPECT_EQ(pdf->compare(std::stoul((*it)[1]), std::to_string(n).size() + 6,
                           std::to_string(n) + " 0 obj"),
              0)
        << "object " << n;
  }
  // After the loop n is one more than the last object number, which is what /Size needs, as it
  // counts object 0 too.
  EXPECT_NE(pdf->find(fmt::format("trailer\n<< /Size {} /Root 1 0 R >>", n)), std::string::npos);

  auto streams = contentStreams(*pdf);
  ASSERT_EQ(streams.size(), 2u);  // the page, then the ToUnicode map
  // The rectangle's y is its lower edge seen from the bottom: 841.91998 - 20 - 40 = 781.91998. The
  // text baseline lies one font size below the given y: 841.91998 - 100 - 10 = 731.91998. The
  // string holds glyph numbers in four hex digits: 2 for A, and 507, or 01FB, for a.
  EXPECT_EQ(streams[0],
            "q\n0.996078431372549 0.9921568627450981 0.9882352941176471 rg\n"
            "10 781.91998 30 40 re\nf\nQ\n"
            "q\nBT\n1 1 1 rg\n/F1 10 Tf\n1 0 0 1 10 731.91998 Tm\n<000201FB> Tj\nET\nQ\n");
  EXPECT_NE(streams[1].find("<0002> <0041>\n<01FB> <0061>"), std::string::npos) << streams[1];

  // Widths cut down to whole thousandths: A 1452/2048 em, a 1163/2048 em, .notdef as default.
  auto face = ParseTrueType(readFace("inter-medium.ttf"));
  ASSERT_OK(face);
  // 1452 * 1000 / 2048 is 708.98 and 1163 * 1000 / 2048 is 567.87, so rounding to nearest would
  // give 709 and 568 and fail here.
  EXPECT_NE(
      pdf->find(fmt::format("/DW {} /W [ 2 [708] 507 [567] ]", face->advance(0) * 1000 / 2048)),
      std::string::npos);
  // The space after the name matters: without it the search would also accept /interb or /interi.
  EXPECT_NE(pdf->find("/CIDFontType2 /BaseFont /inter "), std::string::npos);
}

// Glyphs shaped outside the writer land where they were placed, through adjustments against the
// face's own widths, and copy out as the characters they stand for: a ligature as its letters,
// the later glyphs of one character as nothing, never as U+0000.
TEST_F(WriterTest, PlacedGlyphsKeepTheirPlacesAndTheirCharacters) {
  registerInter();
  ASSERT_OK(w.BeginPage(kW, kH));
  auto face = ParseTrueType(readFace("inter-medium.ttf"));
  ASSERT_OK(face);
  const uint16_t a = face->glyphIndex(U'A'), b = face->glyphIndex(U'B');
  // Advances are in units of 1/2048 em, so at size 10 this is the width of A in points.
  const double aw = face->advance(a) * 10.0 / 2048;
  const std::vector<PlacedGlyph> glyphs = {
      {a, 0, 0, "A"},
      {b, aw, 0, "ffi"},  // right after A: no adjustment; a ligature's letters

      {a, aw + 20, 1.5, ""},  // 20 points further, raised
  };
  // The glyph places are offsets from (10, 100), and the 1.5 of the third glyph raises it above
  // the baseline.
  ASSERT_OK(w.Glyphs(glyphs, 10, 100, "inter", 10, {0, 0, 0}));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  auto streams = contentStreams(*pdf);
  ASSERT_EQ(streams.size(), 2u);
  // A TJ number is in thousandths of the font size and is subtracted from the pen position, so it
  // is pen minus wanted place. After B the pen stands at aw plus B's width and the next glyph
  // belongs at aw + 20. Were B 6.5 points wide, the gap would be -13.5 points, or -1350; negative
  // moves right.
  const double gap = (aw + face->advance(b) * 10.0 / 2048 - (aw + 20)) * 1000 / 10;
  std::string adjust;
  decimal::appendFixed(adjust, gap, 5);
  // Trims the five decimals to the short form expected in the stream: "-1350.00000" loses its
  // zeros up to the point, then the point. The point stops the loop, so zeros of the whole part
  // stay.
  while (adjust.back() == '0')
    adjust.pop_back();
  if (adjust.back() == '.') adjust.pop_back();
  // The change of rise splits the run into two TJ arrays, and the adjustment closes the first,
  // before the rise is set.
  EXPECT_NE(
      streams[0].find(fmt::format("[<{:04X}{:04X}>{}] TJ\n1.5 Ts\n[<{:04X}>] TJ", a, b, adjust, a)),
      std::string::npos)
      << streams[0];
  // Glyph a is placed twice, first for "A" and then with empty text; the second use must not wipe
  // out the mapping of the first.
  EXPECT_NE(streams[1].find(fmt::format("<{:04X}> <0041>", a)), std::string::npos) << streams[1];
  // The ligature's three letters stand in the map as UTF-16 units: 0066, 0066, 0069.
  EXPECT_NE(streams[1].find(fmt::format("<{:04X}> <006600660069>", b)), std::string::npos)
      << streams[1];
  EXPECT_EQ(streams[1].find("> <0000>"), std::string::npos) << streams[1];

  auto text = runTool("pdftotext " + save(*pdf).string() + " -");
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.output.find("Affi"), std::string::npos) << text.output;
}

TEST_F(WriterTest, OnlyFacesUsedByTextAreEmbedded) {
  registerInter();
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Text("Bold only", 10, 10, "interb", 10, {}));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  EXPECT_EQ(pdf->find("/BaseFont /inter "), std::string::npos);
  EXPECT_EQ(pdf->find("/BaseFont /interi"), std::string::npos);
  auto fonts = runTool("pdffonts '" + save(*pdf).string() + "'");
  EXPECT_NE(fonts.output.find("interb"), std::string::npos) << fonts.output;
  // Two heading lines and one font row; a second embedded face would add a fourth line.
  EXPECT_EQ(std::count(fonts.output.begin(), fonts.output.end(), '\n'), 3) << fonts.output;
}

TEST_F(WriterTest, SameCallsGiveSameBytes) {
  // Each call builds its own writer, so the two runs share no state. A clock time or random
  // identifier written into the file could make them differ.
  auto once = [] {
    Writer w;
    auto bytes = readFace("inter-medium.ttf");
    EXPECT_OK(w.RegisterFace("inter", *ParseTrueType(bytes), bytes));
    w.SetInfo({"Quotation", "", "", "c", "p", ""});
    EXPECT_OK(w.BeginPage(kW, kH));
    EXPECT_OK(w.Text("Rp 10.000", 5, 5, "inter", 9, {}));
    EXPECT_OK(w.EndPage());
    return *w.Close();
  };
  EXPECT_EQ(once(), once());
}

// Paths and strokes judged by what a reader draws, on the last of three pages: coordinates run
// from the top of the page, a stroke is drawn as a line and a fill as an area.
TEST_F(WriterTest, PathsAndStrokesLandWhereDrawn) {
  // Two empty pages come first, so a drawing that lands on the wrong page is noticed: page 3 is
  // probed for the shapes and page 1 for staying white.
  for (int blank = 0; blank < 2; ++blank) {
    ASSERT_OK(w.BeginPage(kW, kH));
    ASSERT_OK(w.EndPage());
  }
  ASSERT_OK(w.BeginPage(kW, kH));
  // A filled triangle near the top left, its right angle at (72, 72).
  std::vector<Segment> triangle{Segment::MoveTo(72, 72), Segment::LineTo(216, 72),
                                Segment::LineTo(72, 216), Segment::Close()};
  ASSERT_OK(w.Path(triangle, Color{0, 0.6, 0}, std::nullopt, 0));
  // A rectangle stroked in blue, 8 points wide, and not filled.
  ASSERT_OK(w.Rect(std::nullopt, Color{0, 0, 1}, 8, 288, 72, 144, 144));
  // An open path stroked in red along y = 432.
  std::vector<Segment> rule{Segment::MoveTo(72, 432), Segment::LineTo(504, 432)};
  ASSERT_OK(w.Path(rule, std::nullopt, Color{1, 0, 0}, 6));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  auto path = save(*pdf);
  EXPECT_EQ(runTool("qpdf --check '" + path.string() + "'").exitCode, 0);

  // The tolerance takes up small rounding differences in the renderer's colours; 0.6 of full
  // green, for one, is 153 of 255.
  auto near = [](pdftest::Rgb p, pdftest::Rgb q) {
    return std::abs(p.r - q.r) < 16 && std::abs(p.g - q.g) < 16 && std::abs(p.b - q.b) < 16;
  };
  const pdftest::Rgb white{255, 255, 255};
  // A stroke is centred on its path, so the 8 point outline covers y from 68 to 76 along the top
  // edge, and the 6 point rule covers 429 to 435. The probes on them sit mid-stroke, and the one
  // at 442 is clear of the rule. The triangle's long side is x + y = 288, with (100, 100) inside
  // and (200, 200) beyond.
  auto page = pdftest::renderPage(path, 72, 3);  // one pixel per point
  ASSERT_EQ(page.height, 842u);
  EXPECT_TRUE(near(page.at(100, 100), {0, 153, 0}));  // inside the triangle
  EXPECT_TRUE(near(page.at(200, 200), white));        // beyond its long side
  EXPECT_TRUE(near(page.at(100, 742), white));        // where a page upside down would put it
  EXPECT_TRUE(near(page.at(360, 72), {0, 0, 255}));   // on the rectangle's top edge
  EXPECT_TRUE(near(page.at(288, 144), {0, 0, 255}));  // on its left edge
  EXPECT_TRUE(near(page.at(360, 144), white));        // inside: stroked, not filled
  EXPECT_TRUE(near(page.at(288, 432), {255, 0, 0}));  // on the rule
  EXPECT_TRUE(near(page.at(288, 442), white));        // just below it
  EXPECT_TRUE(near(page.at(288, 410), white));        // the open path is not filled
  auto first = pdftest::renderPage(path, 72, 1);
  EXPECT_TRUE(near(first.at(100, 100), white));
}

TEST_F(WriterTest, PaletteAndTransparentImagesLandInTheirBox) {
  // Left half opaque red, right half a palette blue; the page is white underneath.
  std::vector<uint8_t> px;
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      if (x < 2)
        px.insert(px.end(), {255, 0, 0, 255});
      else
        px.insert(px.end(), {0, 0, 255, 255});
    }
  }
  std::vector<uint8_t> hole = px;
  // Steps through the alpha bytes, every fourth from index 3. i / 4 is the pixel and % 4 its
  // column: i = 19 is pixel 4, column 0, made transparent; i = 27 is pixel 6, column 2, kept
  // opaque.
  for (int i = 3; i < 64; i += 4)
    hole[static_cast<std::size_t>(i)] = (i / 4) % 4 < 2 ? 0 : 255;
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Image(pdftest::makePng(4, 4, px, true), 4, 4, 72, 72, 144, 72));
  // This image passes 0, 0 where the first passes 4, 4, and must fill its box all the same.
  ASSERT_OK(w.Image(pdftest::makePng(4, 4, hole), 0, 0, 72, 288, 144, 72));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  // PDF keeps transparency in a separate greyscale image, which the picture refers to through
  // /SMask.
  EXPECT_NE(pdf->find("/SMask"), std::string::npos);
  auto path = save(*pdf);
  EXPECT_EQ(runTool("qpdf --check '" + path.string() + "'").exitCode, 0);
  auto page = pdftest::renderPage(path, 72);  // one pixel per point
  auto near = [](pdftest::Rgb p, pdftest::Rgb q) {
    return std::abs(p.r - q.r) < 8 && std::abs(p.g - q.g) < 8 && std::abs(p.b - q.b) < 8;
  };
  // Each image pixel covers 36 by 18 points and the colours meet at x = 144. The probes at 100 and
  // 190 fall in the outermost columns, away from any blending at the seam.
  EXPECT_TRUE(near(page.at(100, 100), {255, 0, 0}));
  EXPECT_TRUE(near(page.at(190, 100), {0, 0, 255}));
  EXPECT_TRUE(near(page.at(100, 60), {255, 255, 255}));   // above the box
  EXPECT_TRUE(near(page.at(100, 320), {255, 255, 255}));  // transparent half
  EXPECT_TRUE(near(page.at(190, 320), {0, 0, 255}));
}

TEST_F(WriterTest, OutOfRangeWeightClassStillGivesASaneStem) {
  auto bytes = readFace("inter-medium.ttf");
  // OS/2 usWeightClass (byte 4 of the table) set to 65535.
  std::size_t tables = (bytes[4] << 8) | bytes[5];
  // The table directory follows a 12-byte header in records of 16 bytes: tag, checksum, offset,
  // length, all big-endian. The offset is therefore at byte 8 of a record. The checksum is not
  // updated, so the reader has to accept a table that no longer matches it.
  for (std::size_t i = 0; i < tables; i++) {
    std::size_t rec = 12 + 16 * i;
    if (std::string_view(reinterpret_cast<const char*>(&bytes[rec]), 4) != "OS/2") continue;
    std::size_t at = (std::size_t{bytes[rec + 8]} << 24) | (bytes[rec + 9] << 16) |
                     (bytes[rec + 10] << 8) | bytes[rec + 11];
    bytes[at + 4] = bytes[at + 5] = 0xFF;
  }
  auto face = ParseTrueType(bytes);
  ASSERT_OK(face);
  // The reader hands on the raw value, so the limit that the stem width below shows is applied by
  // the writer.
  ASSERT_EQ(face->os2->weightClass, 65535);
  ASSERT_OK(w.RegisterFace("inter", *face, bytes));
  ASSERT_OK(w.BeginPage(kW, kH));
  ASSERT_OK(w.Text("A", 0, 0, "inter", 9, {}));
  ASSERT_OK(w.EndPage());
  auto pdf = w.Close();
  ASSERT_OK(pdf);
  EXPECT_NE(pdf->find("/StemV 286 "), std::string::npos);  // as for weight 1000
}

TEST_F(WriterTest, MisuseFailsWithAnError) {
  registerInter();
  // The cases share one writer and run in order, each resting on the state the earlier ones left.
  // The first two need no page open; "unknown family" opens one that stays open for the rest. A
  // new case has to go where its state holds.
  struct Case {
    const char* name;
    std::function<Status(Writer&)> call;
    std::string message;
  } cases[] = {
      {"text outside a page", [](Writer& w) { return w.Text("x", 0, 0, "inter", 9, {}); },
       "pdf: text outside a page"},
      {"end without page", [](Writer& w) { return w.EndPage(); }, "pdf: no page to end"},
      {"twice registered",
       [](Writer& w) {
         auto bytes = readFace("inter-medium.ttf");
         return w.RegisterFace("inter", *ParseTrueType(bytes), bytes);
       },
       "pdf: font family \"inter\" registered twice"},
      {"unknown family",
       [](Writer& w) {
         (void)w.BeginPage(kW, kH);
         return w.Text("x", 0, 0, "helvetica", 9, {});
       },
       "pdf: unknown font family \"helvetica\""},
      {"page in page", [](Writer& w) { return w.BeginPage(kW, kH); },
       "pdf: a page is already open"},
      {"bad png",
       [](Writer& w) {
         std::vector<uint8_t> junk{1, 2, 3};
         return w.Image(junk, 1, 1, 0, 0, 1, 1);
       },
       "pdf: image: png: "},
      {"not finite", [](Writer& w) { return w.Rect(Color{}, std::nullopt, 0, 0, NAN, 1, 1); },
       "pdf: rectangle is not made of finite numbers"},
      {"close with page open",
       [](Writer& w) -> Status {
         // Close yields the document's bytes on success, so its result is turned into a plain
         // Status to fit the table.
         auto r = w.Close();
         if (!r) return failure(r.error());
         return {};
       },
       "pdf: close with a page still open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = c.call(w);
    // A call that succeeds by mistake ends the test here, since there is no error to read and the
    // later cases could no longer count on the writer's state.
    ASSERT_FALSE(st.has_value());
    // Compared as a prefix, because the image case goes on with the PNG decoder's own words.
    EXPECT_TRUE(st.error().message().starts_with(c.message)) << st.error().message();
  }
  // None of the failed calls, the early close included, may spoil the writer: the open page still
  // ends and the document still closes. A further close is then refused.
  ASSERT_OK(w.EndPage());
  ASSERT_OK(w.Close());
  auto again = w.Close();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "pdf: writer is closed");
}

}  // namespace
}  // namespace nolt::pdf
