/*
 * Turns drawing calls into a PDF held in memory. Between BeginPage and EndPage the drawing methods
 * append operators to the open page's buffer and note the fonts and images it needs; EndPage then
 * sends that buffer and a page object to the sink, while image objects go there at once. Object
 * numbers come from allocate, often well before the object is written, and beginObject records the
 * byte offset when it is. Fonts wait for Close, since only then is the set of used glyphs
 * complete; it also writes the page tree, catalog and cross-reference table from the collected
 * state.
 */
#include "pdf/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "pdf/flate.h"
#include "pdf/png.h"
#include "util/decimal.h"
#include "util/quote.h"
#include "util/utf8.h"

namespace nolt::pdf {
namespace {

// Coordinates and sizes: five decimals are finer than any device, and enough to keep the
// A4 size 595.91998 exact; trailing zeros go so the numbers stay short.
void appendCoord(std::string& out, double v) {
  const std::size_t start = out.size();
  decimal::appendFixed(out, v, 5);
  // The decimal point stops this loop, so whole numbers keep their own zeros: "100.00000" becomes
  // "100." and then "100".
  while (out.back() == '0')
    out.pop_back();
  if (out.back() == '.') out.pop_back();
  // Looks only at the number just added, as out may hold earlier content. A tiny negative such as
  // -0.000001 is down to "-0" here; Glyphs relies on the plain "0" to see that no adjustment is
  // needed.
  if (std::string_view(out).substr(start) == "-0") out.replace(start, 2, "0");
}

std::string coord(double v) {
  std::string s;
  appendCoord(s, v);
  return s;
}

// Colour channels: the shortest decimal that reads back as the same double, never in
// exponent form, so post-processing can compare them with a sentinel colour. A page uses a
// handful of colours thousands of times, so each is written out once.
class ColourTexts {
 public:
  // "r g b " for `c`.
  const std::string& of(const Color& c) {
    // Bit patterns give the map a strict order for every double. They are taken before clamping,
    // so 1.5 and 1 are two entries with the same text.
    const std::array<uint64_t, 3> key{std::bit_cast<uint64_t>(c.r), std::bit_cast<uint64_t>(c.g),
                                      std::bit_cast<uint64_t>(c.b)};
    // A miss inserts an empty string that the loop below fills in place. Map nodes do not move, so
    // a returned reference survives later insertions.
    auto [it, added] = texts_.try_emplace(key);
    if (added) {
      for (double v : {c.r, c.g, c.b}) {
        decimal::appendShortest(it->second, std::clamp(v, 0.0, 1.0));
        it->second += ' ';
      }
    }
    return it->second;
  }

 private:
  std::map<std::array<uint64_t, 3>, std::string> texts_;
};

void appendColourLine(std::string& out, ColourTexts& colours, const Color& c, std::string_view op) {
  out += colours.of(c);
  out += op;
  out += '\n';
}

// Callers check their numbers with this before they append anything: a NaN or infinity has no PDF
// notation and would spoil the content stream.
bool finite(std::initializer_list<double> vs) {
  for (double v : vs) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A PDF name: bytes outside the regular printable set are written as #xx.
std::string pdfName(std::string_view s) {
  std::string out = "/";
  for (unsigned char c : s) {
    // '#' is excluded because it introduces the escapes themselves. "My Font" becomes
    // "/My#20Font".
    bool regular =
        c > 0x20 && c < 0x7F &&
        std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) == std::string_view::npos;
    if (regular) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("#{:02X}", c);
    }
  }
  return out;
}

// Code points above U+FFFF become a surrogate pair. U+1F600 leaves 0xF600 after the subtraction;
// its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
void appendUtf16Hex(std::string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += fmt::format("{:04X}{:04X}", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
  } else {
    out += fmt::format("{:04X}", static_cast<uint32_t>(cp));
  }
}

// Text strings as UTF-16BE hex: no byte of the text can end a string or an object early.
std::string pdfText(std::string_view utf8) {
  // An empty field becomes an empty string rather than a lone byte-order mark.
  if (utf8.empty()) return "<>";
  std::string out = "<FEFF";
  for (char32_t cp : utf8::decodeAll(utf8))
    appendUtf16Hex(out, cp);
  out += ">";
  return out;
}

// The codes on the left are glyph indices, since those are what Text and Glyphs write. Glyph 5
// drawn for the ligature "fi" gives "<0005> <00660069>".
std::string toUnicodeCMap(const std::map<uint16_t, std::u32string>& used) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<uint16_t, const std::u32string*>> entries;
  for (const auto& [gid, text] : used) {
    // Glyph 0 stands for any character the face lacks, so no single text fits it. Empty texts
    // belong to the later glyphs of a character or ligature.
    if (gid != 0 && !text.empty()) entries.emplace_back(gid, &text);
  }
  // A bfchar block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and 50.
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    s += fmt::format("{} beginbfchar\n", n);
    for (std::size_t j = i; j < i + n; j++) {
      std::string dst;
      for (char32_t cp : *entries[j].second)
        appendUtf16Hex(dst, cp);
      s += fmt::format("<{:04X}> <{}>\n", entries[j].first, dst);
    }
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /defineresource pop\nend\nend\n";
  return s;
}

// Widths in whole thousandths of an em, cut down from the exact value, as runs of
// consecutive glyphs: "c [w1 w2 ...]".
std::string widthsArray(const TrueTypeFont& font, const std::map<uint16_t, std::u32string>& used) {
  std::string s = "/W [";
  // Starts at -2 so that glyph 0 does not look like the successor of a previous glyph; -1 would
  // leave its run without an opening bracket. Glyphs 3, 4 and 7 give "/W [ 3 [500 600] 7 [250] ]".
  int prev = -2;
  for (const auto& [gid, text] : used) {
    // Integer division drops the fraction: an advance of 1229 at 2048 units per em is 600.09 and
    // is written as 600. The largest advance times 1000 still fits 32 bits.
    auto w = static_cast<uint32_t>(font.advance(gid)) * 1000 / font.unitsPerEm;
    if (gid != prev + 1) {
      if (prev >= 0) s += "]";
      s += fmt::format(" {} [{}", gid, w);
    } else {
      s += fmt::format(" {}", w);
    }
    prev = gid;
  }
  if (prev >= 0) s += "]";
  s += " ]";
  return s;
}

// Truncates towards zero, for negative values too: -431 at 2048 units per em gives -210, not -211.
int scaled(int v, uint16_t unitsPerEm) {
  return v * 1000 / unitsPerEm;
}

// A stream object body in the plain form of StreamForm.
std::string plainStream(std::string_view content) {
  // The length covers the content alone. "endstream" follows its last byte directly, so a line
  // feed added there would have to be kept out of the count.
  std::string body = fmt::format("<<\n/Length {}\n>>\nstream\n", content.size());
  body += content;
  body += "endstream";
  return body;
}

}  // namespace

// One registered family. A non-zero objNum is what makes Close embed the face, and used supplies
// both the widths and the ToUnicode map; its ascending glyph order is what lets widthsArray find
// runs.
struct Writer::Face {
  std::string family;
  TrueTypeFont font;
  std::vector<uint8_t> bytes;
  std::string tag;  // resource name on pages
  int objNum = 0;   // the Type0 font dictionary; 0 while no text has used the face
  std::map<uint16_t, std::u32string> used;  // glyph → the characters first drawn with it
};

// The page being drawn. Nothing here reaches the sink before EndPage, which turns the two maps
// into the resource dictionary. A null page_ in the writer means that no page is open.
struct Writer::Page {
  double width = 0, height = 0;
  std::string content;
  ColourTexts colours;
  std::map<std::string, int> fonts;   // resource name → object
  std::map<std::string, int> images;  // resource name → object
};

Writer::Writer() {
  // The index is the object number, so the first allocate returns 3. An offset of 0 means "not
  // written yet"; no object can start there because the 15 header bytes come first.
  offsets_.assign(3, 0);  // catalog 1 and page tree 2 are reserved
  // The comment line of four bytes above 127 tells transfer tools that the file is binary.
  out_.write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// Defined here because the unique_ptr members need Face and Page as complete types to destroy
// them.
Writer::~Writer() = default;

void Writer::SetInfo(Info info) {
  info_ = std::move(info);
  // Kept apart from the fields, so an Info whose fields are all empty still gets a dictionary. A
  // later call replaces an earlier one.
  hasInfo_ = true;
}

Status Writer::usable() const {
  if (closed_) return failure(Error("pdf: writer is closed"));
  return {};
}

// Reserves a number so that other objects can refer to it before it is written. Each reserved
// number must reach beginObject by the end, or Close fails.
int Writer::allocate() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void Writer::beginObject(int num) {
  // Must come before the write: the cross-reference table has to point at the first digit of the
  // object number.
  offsets_[num] = out_.count();
  out_.write(fmt::format("{} 0 obj\n", num));
}

Status Writer::writeStreamObject(int num, std::string_view dict, std::string_view data) {
  // Compressing first means a failure leaves no half-written object in the sink, and the packed
  // size is known for /Length. The line feed before "endstream" is not counted.
  auto packed = Deflate(data);
  if (!packed) return failure(packed.error());
  beginObject(num);
  out_.write(
      fmt::format("<< {} /Filter /FlateDecode /Length {} >>\nstream\n", dict, packed->size()));
  out_.write(*packed);
  out_.write("\nendstream\nendobj\n");
  return {};
}

Status Writer::RegisterFace(std::string family, TrueTypeFont face, std::vector<uint8_t> bytes) {
  if (auto st = usable(); !st) return st;
  if (family.empty()) return failure(Error("pdf: empty font family name"));
  if (faces_.contains(family)) {
    return failure(errorf("pdf: font family {} registered twice", quote(family)));
  }
  auto f = std::make_unique<Face>();
  // A copy, because the parameter itself is moved into the map as the key below.
  f->family = family;
  f->font = std::move(face);
  f->bytes = std::move(bytes);
  f->tag = fmt::format("F{}", nextFontTag_++);
  faces_.emplace(std::move(family), std::move(f));
  return {};
}

Status Writer::BeginPage(double width, double height) {
  if (auto st = usable(); !st) return st;
  if (page_) return failure(Error("pdf: a page is already open"));
  // The finiteness test is needed beside the comparisons, since NaN <= 0 is false and would pass.
  if (!finite({width, height}) || width <= 0 || height <= 0) {
    return failure(errorf("pdf: bad page size {} x {}", width, height));
  }
  page_ = std::make_unique<Page>();
  page_->width = width;
  page_->height = height;
  return {};
}

void Writer::beginText(Face& face, double x, double top, double size, Color color) {
  // First use of the face in the document: the number is reserved now for the page resources, and
  // the font objects follow in Close.
  if (face.objNum == 0) face.objNum = allocate();
  page_->fonts[face.tag] = face.objNum;
  std::string& out = page_->content;
  out += "q\nBT\n";
  appendColourLine(out, page_->colours, color, "rg");
  out += pdfName(face.tag);
  out += ' ';
  appendCoord(out, size);
  out += " Tf\n1 0 0 1 ";
  appendCoord(out, x);
  out += ' ';
  // The baseline lies one size below top, counted from the bottom of the page: height 800, top 100
  // and size 12 give 688.
  appendCoord(out, page_->height - top - size);
  out += " Tm\n";
}

Status Writer::Text(std::string_view text, double x, double top, std::string_view family,
                    double size, Color color) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: text outside a page"));
  auto it = faces_.find(family);
  if (it == faces_.end()) return failure(errorf("pdf: unknown font family {}", quote(family)));
  if (!finite({x, top, size, color.r, color.g, color.b})) {
    return failure(Error("pdf: text position is not a finite number"));
  }
  // Checked after the arguments, so bad ones fail even for empty text, and before beginText, so
  // the face is not marked as used.
  if (text.empty()) return {};
  Face& face = *it->second;
  beginText(face, x, top, size, color);
  std::string& out = page_->content;
  out += '<';
  for (std::size_t i = 0; i < text.size();) {
    auto rune = utf8::decode(text, i);
    i += rune.width;
    uint16_t gid = face.font.glyphIndex(rune.value);
    decimal::appendHex4(out, gid);
    auto& chars = face.used[gid];
    // The first character drawn with a glyph stays its text. If a space and a no-break space share
    // a glyph, both are extracted as whichever came first.
    if (chars.empty()) chars.push_back(rune.value);
  }
  out += "> Tj\nET\nQ\n";
  return {};
}

Status Writer::Glyphs(std::span<const PlacedGlyph> glyphs, double x, double top,
                      std::string_view family, double size, Color color) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: text outside a page"));
  auto it = faces_.find(family);
  if (it == faces_.end()) return failure(errorf("pdf: unknown font family {}", quote(family)));
  // Unlike Text, this needs a positive size because the adjustments below are divided by it.
  if (!finite({x, top, size, color.r, color.g, color.b}) || size <= 0) {
    return failure(Error("pdf: text position is not a finite number"));
  }
  // All positions are checked before the first operator is written, so a failing call leaves the
  // page content as it was.
  for (const PlacedGlyph& g : glyphs) {
    if (!finite({g.x, g.rise})) return failure(Error("pdf: glyph position is not a finite number"));
  }
  if (glyphs.empty()) return {};
  Face& face = *it->second;
  beginText(face, x, top, size, color);
  std::string& out = page_->content;
  out += '[';
  // The pen as a reader moves it: by each glyph's advance from the face's widths, and by the
  // adjustments written, in thousandths of the size and against the direction of writing.
  double pen = 0, rise = 0;
  bool inString = false;
  for (const PlacedGlyph& g : glyphs) {
    std::string adjust;
    // With size 10, the pen at 5 and the glyph at 6, this is -100: a negative number moves the pen
    // forwards. The test below is on the rounded text; when that is "0" the pen keeps its value,
    // so a tiny difference is carried to the next glyph instead of being lost.
    appendCoord(adjust, (pen - g.x) * 1000 / size);
    if (adjust != "0") {
      if (inString) out += '>';
      inString = false;
      out += adjust;
      pen = g.x;
    }
    // Ts cannot stand inside a TJ array, so the array is shown and a new one opened. The text
    // position carries on from one TJ to the next, and the closing Q undoes the last rise.
    if (g.rise != rise) {
      if (inString) out += '>';
      inString = false;
      out += "] TJ\n";
      appendCoord(out, g.rise);
      out += " Ts\n[";
      rise = g.rise;
    }
    if (!inString) out += '<';
    inString = true;
    decimal::appendHex4(out, g.gid);
    // An advance of 600 thousandths at size 10 moves the pen 6 points.
    pen += face.font.advanceThousandths(g.gid) * size / 1000;
    auto& chars = face.used[g.gid];
    // A glyph first seen with empty text keeps its entry, so its width is written, and takes the
    // text of a later use that has some.
    if (chars.empty()) chars = utf8::decodeAll(g.text);
  }
  if (inString) out += '>';
  out += "] TJ\nET\nQ\n";
  return {};
}

namespace {

// The colour and width operators shared by rectangles and paths, and the painting operator
// that ends them.
void appendPaint(std::string& out, ColourTexts& colours, const std::optional<Color>& fill,
                 const std::optional<Color>& stroke, double lineWidth) {
  // These operators must precede the path itself, because PDF allows no state changes between
  // building a path and painting it. The caller's q and Q keep them from leaking into the next
  // primitive.
  if (fill) appendColourLine(out, colours, *fill, "rg");
  if (stroke) {
    appendColourLine(out, colours, *stroke, "RG");
    appendCoord(out, lineWidth);
    out += " w\n";
  }
}

// At least one colour must be set; Rect and Path return early when there is none. "B" fills first
// and strokes on top.
std::string_view paintOperator(const std::optional<Color>& fill,
                               const std::optional<Color>& stroke) {
  return fill && stroke ? "B\n" : fill ? "f\n" : "S\n";
}

bool finiteColours(const std::optional<Color>& a, const std::optional<Color>& b) {
  return (!a || finite({a->r, a->g, a->b})) && (!b || finite({b->r, b->g, b->b}));
}

}  // namespace

Status Writer::Rect(std::optional<Color> fill, std::optional<Color> stroke, double lineWidth,
                    double x, double y, double w, double h) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: rectangle outside a page"));
  if (!finite({lineWidth, x, y, w, h}) || !finiteColours(fill, stroke)) {
    return failure(Error("pdf: rectangle is not made of finite numbers"));
  }
  if (!fill && !stroke) return {};
  std::string& out = page_->content;
  out += "q\n";
  appendPaint(out, page_->colours, fill, stroke, lineWidth);
  // PDF wants the lower-left corner: on a page 800 high, y 100 and h 50 give 650. The height stays
  // positive.
  for (double v : {x, page_->height - y - h, w, h}) {
    appendCoord(out, v);
    out += ' ';
  }
  out += "re\n";
  out += paintOperator(fill, stroke);
  out += "Q\n";
  return {};
}

Status Writer::Path(std::span<const Segment> segments, std::optional<Color> fill,
                    std::optional<Color> stroke, double lineWidth) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: path outside a page"));
  if (!finite({lineWidth}) || !finiteColours(fill, stroke)) {
    return failure(Error("pdf: path is not made of finite numbers"));
  }
  if ((!fill && !stroke) || segments.empty()) return {};
  // Looks at all three points even where the operator uses fewer, so unused ones must be finite
  // too; the Segment helpers leave them at zero.
  for (const Segment& s : segments) {
    for (const Point& p : s.pts) {
      if (!finite({p.x, p.y})) return failure(Error("pdf: path is not made of finite numbers"));
    }
  }
  // PDF needs a current point before a line or curve. This too is tested before anything is
  // appended.
  if (segments.front().op != Segment::Op::Move) {
    return failure(Error("pdf: path does not start with a move"));
  }
  std::string& out = page_->content;
  const double H = page_->height;
  // Writes the points with y flipped, then the operator; the caller passes just as many points as
  // the operator takes.
  auto points = [&](std::span<const Point> pts, std::string_view op) {
    for (const Point& p : pts) {
      appendCoord(out, p.x);
      out += ' ';
      appendCoord(out, H - p.y);
      out += ' ';
    }
    out += op;
  };
  out += "q\n";
  appendPaint(out, page_->colours, fill, stroke, lineWidth);
  for (const Segment& s : segments) {
    switch (s.op) {
      case Segment::Op::Move:
        points(std::span(s.pts).first(1), "m\n");
        break;
      case Segment::Op::Line:
        points(std::span(s.pts).first(1), "l\n");
        break;
      case Segment::Op::Cubic:
        points(std::span(s.pts).first(3), "c\n");
        break;
      case Segment::Op::Close:
        out += "h\n";
        break;
    }
  }
  out += paintOperator(fill, stroke);
  out += "Q\n";
  return {};
}

Status Writer::Image(std::span<const uint8_t> png, int, int, double x, double y, double w,
                     double h) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: image outside a page"));
  if (!finite({x, y, w, h})) return failure(Error("pdf: image box is not made of finite numbers"));
  auto img = DecodePng(png);
  if (!img) return failure(wrap(img.error(), "pdf: image"));
  // Both numbers are reserved before the first write because the image dictionary names its mask.
  // A mask of 0 means the image is opaque.
  int num = allocate();
  int mask = img->alpha.empty() ? 0 : allocate();
  std::string dict = fmt::format(
      "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      img->width, img->height);
  if (mask) dict += fmt::format(" /SMask {} 0 R", mask);
  if (auto st = writeStreamObject(num, dict, img->rgb); !st) return st;
  if (mask) {
    std::string mdict = fmt::format(
        "/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        img->width, img->height);
    if (auto st = writeStreamObject(mask, mdict, img->alpha); !st) return st;
  }
  // Each call makes a new object and name, even for a PNG drawn before.
  std::string tag = fmt::format("Im{}", nextImageTag_++);
  page_->images[tag] = num;
  // An image fills the unit square, so the matrix scales it by w and h and moves its lower-left
  // corner into place.
  page_->content += fmt::format("q\n{} 0 0 {} {} {} cm\n{} Do\nQ\n", coord(w), coord(h), coord(x),
                                coord(page_->height - y - h), pdfName(tag));
  return {};
}

Status Writer::BeginMarked(std::string_view tag, int mcid) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: marked content outside a page"));
  if (tag.empty()) {
    // Artifacts carry no id, so mcid is ignored here.
    page_->content += "/Artifact BMC\n";
  } else {
    page_->content += fmt::format("{} <</MCID {}>> BDC\n", pdfName(tag), mcid);
  }
  return {};
}

Status Writer::EndMarked() {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: marked content outside a page"));
  // The same operator ends tagged content and artifacts. Pairing the calls is up to the caller, as
  // the page keeps no record of open sequences.
  page_->content += "EMC\n";
  return {};
}

Status Writer::EndPage(StreamForm form) {
  if (auto st = usable(); !st) return st;
  if (!page_) return failure(Error("pdf: no page to end"));
  int content = allocate();
  if (form == StreamForm::Plain) {
    beginObject(content);
    out_.write(plainStream(page_->content));
    out_.write("\nendobj\n");
  } else if (auto st = writeStreamObject(content, "", page_->content); !st) {
    // The page stays open when compression fails, as it is released only at the end.
    return st;
  }
  int num = allocate();
  std::string resources = "<<";
  if (!page_->fonts.empty()) {
    resources += " /Font <<";
    for (const auto& [tag, obj] : page_->fonts)
      resources += fmt::format(" {} {} 0 R", pdfName(tag), obj);
    resources += " >>";
  }
  if (!page_->images.empty()) {
    resources += " /XObject <<";
    for (const auto& [tag, obj] : page_->images)
      resources += fmt::format(" {} {} 0 R", pdfName(tag), obj);
    resources += " >>";
  }
  resources += " >>";
  beginObject(num);
  // The parent is the reserved number 2, written by Close. Image objects are already in the sink
  // at this point, while font numbers still point ahead.
  out_.write(fmt::format(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources {} /Contents {} 0 R >>\n"
      "endobj\n",
      coord(page_->width), coord(page_->height), resources, content));
  // The order of this list is the page order of the document.
  pageObjects_.push_back(num);
  page_.reset();
  return {};
}

Status Writer::writeFont(Face& f) {
  const TrueTypeFont& font = f.font;
  uint16_t upm = font.unitsPerEm;
  // All four are reserved first, since the dictionaries refer to objects that come later.
  int cid = allocate(), desc = allocate(), file = allocate(), cmap = allocate();
  std::string base = pdfName(f.family);

  beginObject(f.objNum);
  out_.write(fmt::format(
      "<< /Type /Font /Subtype /Type0 /BaseFont {} /Encoding /Identity-H /DescendantFonts "
      "[{} 0 R] /ToUnicode {} 0 R >>\nendobj\n",
      base, cid, cmap));

  beginObject(cid);
  // /DW, used for glyphs without an entry in /W, is the width of the missing glyph 0.
  out_.write(fmt::format(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont {} /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor {} 0 R /CIDToGIDMap /Identity "
      "/DW {} {} >>\nendobj\n",
      base, desc, static_cast<uint32_t>(font.advance(0)) * 1000 / upm, widthsArray(font, f.used)));

  // The typographic metrics of OS/2 win over those of hhea. A cap height of 0 means the table has
  // none, and the ascent takes its place.
  int ascent = font.os2 ? font.os2->typoAscender : font.ascender;
  int descent = font.os2 ? font.os2->typoDescender : font.descender;
  int cap = font.os2 && font.os2->capHeight > 0 ? font.os2->capHeight : ascent;
  // Weight classes run from 1 to 1000; the stem width is estimated from the weight.
  int weight = std::clamp(font.os2 ? int{font.os2->weightClass} : 400, 1, 1000);
  bool italic = font.italicAngle != 0 || (font.macStyle & 2) != 0;
  // The PDF descriptor flags: 32 nonsymbolic, 64 italic, 1 fixed pitch. An italic monospaced face
  // gets 97.
  int flags = 32 | (italic ? 64 : 0) | (font.monospaced() ? 1 : 0);
  beginObject(desc);
  // For /StemV, weight 400 gives 50 + 37 = 87 and weight 700 gives 50 + 115 = 165.
  out_.write(fmt::format(
      "<< /Type /FontDescriptor /FontName {} /Flags {} /FontBBox [{} {} {} {}] /ItalicAngle {} "
      "/Ascent {} /Descent {} /CapHeight {} /StemV {} /FontFile2 {} 0 R >>\nendobj\n",
      base, flags, scaled(font.xMin, upm), scaled(font.yMin, upm), scaled(font.xMax, upm),
      scaled(font.yMax, upm), coord(font.italicAngle), scaled(ascent, upm), scaled(descent, upm),
      scaled(cap, upm), 50 + weight * weight / 4225, file));

  std::string_view bytes(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
  // /Length1 is the size of the font before compression; writeStreamObject adds the packed size as
  // /Length. The whole face goes in, so the glyph indices in the content stay valid.
  if (auto st = writeStreamObject(file, fmt::format("/Length1 {}", bytes.size()), bytes); !st) {
    return st;
  }
  return writeStreamObject(cmap, "", toUnicodeCMap(f.used));
}

Result<std::string> Writer::Close() {
  if (auto st = usable(); !st) return failure(st.error());
  if (page_) return failure(Error("pdf: close with a page still open"));
  // Set before any writing, so a Close that fails halfway cannot be repeated on top of its own
  // partial output.
  closed_ = true;
  // Faces come in order of family name, not of registration, which fixes the numbers of their
  // other objects.
  for (auto& [family, face] : faces_) {
    if (face->objNum == 0) continue;  // no text used it: not embedded
    if (auto st = writeFont(*face); !st) return failure(st.error());
  }
  // Written this late because the list of pages is only now complete. Objects may stand in any
  // order in the file, as the table finds them by offset.
  beginObject(2);
  std::string kids;
  for (int p : pageObjects_)
    kids += fmt::format("{}{} 0 R", kids.empty() ? "" : " ", p);
  out_.write(
      fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>\nendobj\n", kids, pageObjects_.size()));
  beginObject(1);
  out_.write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  int info = 0;
  if (hasInfo_) {
    info = allocate();
    beginObject(info);
    std::string dict =
        fmt::format("<< /Title {} /Author {} /Subject {} /Creator {} /Producer {}",
                    pdfText(info_.title), pdfText(info_.author), pdfText(info_.subject),
                    pdfText(info_.creator), pdfText(info_.producer));
    if (!info_.creationDate.empty()) dict += " /CreationDate " + pdfText(info_.creationDate);
    out_.write(dict + " >>\nendobj\n");
  }
  // Taken before the table is written, since startxref must point at the word "xref".
  uint64_t xref = out_.count();
  // Entry 0 is the head of the free list. Every entry must be exactly 20 bytes, which is why a
  // space precedes each line feed: offset 15 gives "0000000015 00000 n " and the line feed.
  std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size());
  for (std::size_t n = 1; n < offsets_.size(); n++) {
    // Catches a number that was reserved but never begun, for example after an image failed to
    // compress.
    if (offsets_[n] == 0) return failure(errorf("pdf: object {} was never written", n));
    table += fmt::format("{:010d} 00000 n \n", offsets_[n]);
  }
  out_.write(table);
  // /Size is the highest object number plus one, which is the length of offsets_ because it
  // includes index 0.
  std::string trailer = fmt::format("trailer\n<< /Size {} /Root 1 0 R", offsets_.size());
  if (info) trailer += fmt::format(" /Info {} 0 R", info);
  out_.write(trailer + fmt::format(" >>\nstartxref\n{}\n%%EOF\n", xref));
  return out_.take();
}

}  // namespace nolt::pdf
