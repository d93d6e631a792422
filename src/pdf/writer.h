// The PDF writer the engine draws through. It writes one fixed form that post-processing
// edits as bytes: a classic cross-reference table, objects numbered from 1 without gaps
// (catalog 1, page tree 2), one deflated content stream per page referenced as
// "/Contents N 0 R", each primitive in its own "q ... Q" with its fill colour alone on a line
// as three shortest exact decimals and " rg", and composite TrueType fonts (Type0 over
// CIDFontType2, Identity-H, glyph indices of the registered face, /BaseFont = the family name,
// integer /W in "c [w ...]" runs and an integer /DW) with a ToUnicode map.
//
// Coordinates are points with the origin at the top-left of the page and y downwards; the
// writer turns them into the PDF's bottom-up system with the page height. The output depends
// only on the calls made: nothing reads the clock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/sink.h"
#include "pdf/truetype.h"
#include "util/error.h"

namespace nolt::pdf {

// An opaque RGB colour, each channel from 0 to 1.
struct Color {
  double r = 0, g = 0, b = 0;
};

// One glyph of text shaped outside the writer: its index in the registered face, where its
// origin lies in points from the start of the run, how far it is lifted above the baseline, and
// the characters (UTF-8) it stands for in the text layer (empty for the later glyphs of one
// character or ligature).
struct PlacedGlyph {
  uint16_t gid = 0;
  double x = 0, rise = 0;
  std::string text;
};

// The document information dictionary; empty fields are written as empty strings, except
// creationDate (a PDF date such as "D:20260102030405Z"), which is left out when empty.
struct Info {
  std::string title, author, subject, creator, producer, creationDate;
};

struct Point {
  double x = 0, y = 0;
};

// One path segment: move and line use pts[0]; a cubic curve uses pts[0] and pts[1] as its
// control points and pts[2] as its end; close uses none.
struct Segment {
  enum class Op { Move, Line, Cubic, Close } op = Op::Move;
  std::array<Point, 3> pts{};

  static Segment MoveTo(double x, double y) { return {Op::Move, {{{x, y}}}}; }
  static Segment LineTo(double x, double y) { return {Op::Line, {{{x, y}}}}; }
  static Segment CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return {Op::Cubic, {{{x1, y1}, {x2, y2}, {x3, y3}}}};
  }
  static Segment Close() { return {Op::Close, {}}; }
};

// How a page's content stream is stored. Plain is for a page that post-processing rewrites
// before anyone reads the document: it reads the content back exactly ("stream", a line feed,
// the content, which begins with an operator, then "endstream" with no line end of its own
// before it) and deflates it when it writes it again, so a page's content is compressed once.
enum class StreamForm { Deflated, Plain };

class Writer {
 public:
  Writer();
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void SetInfo(Info info);

  // Text in `family` is drawn with this face. The face is embedded at Close only if some text
  // used it. Fails when the family is empty or already registered.
  [[nodiscard]] Status RegisterFace(std::string family, TrueTypeFont face,
                                    std::vector<uint8_t> bytes);

  // Fails when a page is already open or the size is not positive.
  [[nodiscard]] Status BeginPage(double width, double height);

  // One line of text whose em box starts at `top` (the baseline lies `size` below it). Code
  // points go through the face's character map; those it lacks become its missing glyph.
  // Fails outside a page and for an unregistered family.
  [[nodiscard]] Status Text(std::string_view utf8, double x, double top, std::string_view family,
                            double size, Color color);

  // Glyphs placed one by one from `x` (text shaped outside the writer: fallback faces and
  // right-to-left runs), each at its own position, which a reader reaches from the face's advance
  // widths through the adjustments written between the glyphs. Every glyph's characters go into
  // the face's ToUnicode map. Fails as Text does.
  [[nodiscard]] Status Glyphs(std::span<const PlacedGlyph> glyphs, double x, double top,
                              std::string_view family, double size, Color color);

  // A rectangle filled and/or stroked; with neither colour nothing is drawn.
  [[nodiscard]] Status Rect(std::optional<Color> fill, std::optional<Color> stroke,
                            double lineWidth, double x, double y, double w, double h);

  // A path of segments filled (non-zero rule) and/or stroked, solid lines.
  [[nodiscard]] Status Path(std::span<const Segment> segments, std::optional<Color> fill,
                            std::optional<Color> stroke, double lineWidth);

  // A PNG image stretched into the box. The pixel size is taken from the image itself; the
  // size passed by the caller is not trusted. Fails with the decoder's error.
  [[nodiscard]] Status Image(std::span<const uint8_t> png, int pixelWidth, int pixelHeight,
                             double x, double y, double w, double h);

  // Opens a marked-content sequence of structure type `tag` with id `mcid` on the page, or an
  // artifact (content that is not part of the document's structure) when `tag` is empty.
  // Sequences are not nested. Fails outside a page.
  [[nodiscard]] Status BeginMarked(std::string_view tag, int mcid);
  // Closes the open sequence. Fails outside a page.
  [[nodiscard]] Status EndMarked();

  // Writes the page's content stream and page object. Fails when no page is open.
  [[nodiscard]] Status EndPage(StreamForm form = StreamForm::Deflated);

  // Writes fonts, page tree, catalog, information, cross-reference table and trailer and
  // returns the whole document. Fails with a page still open or when called twice.
  [[nodiscard]] Result<std::string> Close();

 private:
  struct Face;
  struct Page;

  int allocate();
  // Opens a text object in `face` at its place, up to the text matrix, and marks the face used
  // on the page; Text and Glyphs then write what it shows.
  void beginText(Face& face, double x, double top, double size, Color color);
  void beginObject(int num);
  Status writeStreamObject(int num, std::string_view dict, std::string_view data);
  Status writeFont(Face& face);
  Status usable() const;

  CountingSink out_;
  std::vector<uint64_t> offsets_;  // by object number; index 0 unused
  std::map<std::string, std::unique_ptr<Face>, std::less<>> faces_;
  std::vector<int> pageObjects_;
  std::unique_ptr<Page> page_;
  Info info_;
  bool hasInfo_ = false;
  bool closed_ = false;
  int nextFontTag_ = 1;
  int nextImageTag_ = 1;
};

}  // namespace nolt::pdf
