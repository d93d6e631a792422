#include "font/shape.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "font/bytes.h"
#include "util/utf8.h"

namespace nolt::font {
namespace {

// Offsets inside a font may point many records at the same bytes, so a font of a few kilobytes
// could ask for billions of entries. Each part of the parse gets a fixed amount of work and a
// font that asks for more ends up with a partial table. The character maps may cover the whole
// basic plane sixteen times over; the layout budget holds the class kerning of a large text
// face expanded to pairs (the shipped faces' kern lookups, were they named, take about 3
// million units for half a million pairs).
constexpr std::size_t kCmapWork = std::size_t{1} << 20;
constexpr std::size_t kLayoutWork = std::size_t{1} << 22;
// Reading a subtable costs a few allocations whatever it holds, so each one is charged as
// much as a small table's worth of entries.
constexpr std::size_t kSubtableWork = 64;

class Budget {
 public:
  explicit Budget(std::size_t units) : left_(units) {}
  bool take(std::size_t units = 1) {
    if (left_ < units) {
      left_ = 0;
      return false;
    }
    left_ -= units;
    return true;
  }

 private:
  std::size_t left_;
};

struct TableRef {
  std::size_t offset = 0;
  std::size_t length = 0;
};

std::unordered_map<std::string, TableRef> tableDir(const ByteReader& r) {
  std::unordered_map<std::string, TableRef> dir;
  auto count = r.u16(4);
  if (r.size() < 12 || !count) return dir;
  for (std::size_t i = 0; i < *count; ++i) {
    std::size_t rec = 12 + 16 * i;
    if (!r.has(rec, 16)) break;
    dir[*r.tag(rec)] = TableRef{*r.u32(rec + 8), *r.u32(rec + 12)};
  }
  return dir;
}

void mergeCmap4(const ByteReader& r, std::size_t base, std::vector<uint16_t>& out) {
  Budget work(kCmapWork);
  auto count = r.u16(base + 2);
  if (!r.has(base, 4) || !count) return;
  for (std::size_t i = 0; i < *count; ++i) {
    auto offset = r.u32(base + 8 + 8 * i);
    if (!offset) break;
    std::size_t sub = base + *offset;
    if (!r.has(sub, 14) || *r.u16(sub) != 4) continue;
    std::size_t n = *r.u16(sub + 6) / 2;
    for (std::size_t k = 0; k < n && work.take(); ++k) {
      std::size_t rangePos = sub + 16 + 6 * n + 2 * k;
      auto end = r.u16(sub + 14 + 2 * k);
      auto start = r.u16(sub + 16 + 2 * n + 2 * k);
      auto delta = r.u16(sub + 16 + 4 * n + 2 * k);
      auto rangeOffset = r.u16(rangePos);
      if (!end || !start || !delta || !rangeOffset) break;
      for (uint32_t c = *start; c <= *end; ++c) {
        if (!work.take()) return;
        uint16_t glyph = 0;
        if (*rangeOffset == 0) {
          glyph = static_cast<uint16_t>(c + *delta);
        } else {
          auto v = r.u16(rangePos + *rangeOffset + 2 * (c - *start));
          if (v && *v != 0) glyph = static_cast<uint16_t>(*v + *delta);
        }
        if (glyph != 0) out[c] = glyph;
      }
    }
  }
}

// Merges every format-4 subtable in encoding-record order; later subtables win. Codes are
// collected in a flat table first (glyph 0 meaning unmapped), so overlapping segments cost
// array writes rather than hash-map inserts.
CharMap parseCmap4(const ByteReader& r, std::size_t base) {
  std::vector<uint16_t> glyphs(0x10000);
  mergeCmap4(r, base, glyphs);
  CharMap out;
  for (std::size_t c = 0; c < glyphs.size(); ++c) {
    if (glyphs[c] != 0) out.emplace(static_cast<char32_t>(c), glyphs[c]);
  }
  return out;
}

// The lookup indices of every feature record tagged `want`. The first 16-bit field of a feature
// table is taken as the index count; the faces we ship keep 0 there, so their kern features
// name no lookups and text is measured with plain advances, which is how the PDF library draws
// it.
std::vector<uint16_t> featureLookupIndices(const ByteReader& r, std::size_t base,
                                           std::string_view want, Budget& work) {
  std::vector<uint16_t> out;
  auto listOffset = r.u16(base + 6);
  if (!listOffset) return out;
  std::size_t list = base + *listOffset;
  auto count = r.u16(list);
  if (!count) return out;
  for (std::size_t i = 0; i < *count; ++i) {
    std::size_t rec = list + 2 + 6 * i;
    if (!r.has(rec, 6)) break;
    if (*r.tag(rec) != want) continue;
    std::size_t feature = list + *r.u16(rec + 4);
    auto n = r.u16(feature);
    if (!n) continue;
    for (std::size_t j = 0; j < *n; ++j) {
      auto index = r.u16(feature + 2 + 2 * j);
      if (!index || !work.take()) break;
      out.push_back(*index);
    }
  }
  return out;
}

// Calls visit(subtable position) for every subtable of type `wanted` among the lookups of the
// feature, looking through extension lookups (type `extension`) to the subtables they wrap.
template <class Visit>
void forEachSubtable(const ByteReader& r, std::size_t base, std::string_view feature,
                     uint16_t wanted, uint16_t extension, Budget& work, Visit visit) {
  std::vector<uint16_t> indices = featureLookupIndices(r, base, feature, work);
  if (indices.empty()) return;
  auto listOffset = r.u16(base + 8);
  if (!listOffset) return;
  std::size_t list = base + *listOffset;
  auto lookupCount = r.u16(list);
  if (!lookupCount) return;
  for (uint16_t index : indices) {
    if (index >= *lookupCount) continue;
    auto lookupOffset = r.u16(list + 2 + 2 * std::size_t{index});
    if (!lookupOffset) continue;
    std::size_t lookup = list + *lookupOffset;
    auto type = r.u16(lookup);
    auto subCount = r.u16(lookup + 4);
    if (!type || !subCount) continue;
    bool wrapped = *type == extension;
    if (wrapped) {
      auto first = r.u16(lookup + 6);
      auto real = first ? r.u16(lookup + *first + 2) : std::nullopt;
      if (!real || *real != wanted) continue;
    } else if (*type != wanted) {
      continue;
    }
    for (std::size_t s = 0; s < *subCount; ++s) {
      auto subOffset = r.u16(lookup + 6 + 2 * s);
      if (!subOffset || !work.take(kSubtableWork)) break;
      std::size_t sub = lookup + *subOffset;
      if (wrapped) {
        auto inner = r.u32(sub + 4);
        if (!inner) continue;
        sub += *inner;
      }
      visit(sub);
    }
  }
}

// Glyph-keyed values of a coverage or class table: each glyph once with the value written last,
// in the order the glyphs were first seen.
using GlyphValues = std::vector<std::pair<uint16_t, uint32_t>>;

// Builds GlyphValues through one slot per glyph, so a table whose ranges overlap costs an array
// write per entry, and answers lookups by glyph while it holds a table.
class GlyphCollector {
 public:
  void set(uint16_t glyph, uint32_t value) {
    // Allocated on first use: most faces never reach a coverage table.
    if (slot_.empty()) slot_.assign(0x10000, kNone);
    uint32_t& slot = slot_[glyph];
    if (slot == kNone) {
      slot = static_cast<uint32_t>(values_.size());
      values_.emplace_back(glyph, value);
    } else {
      values_[slot].second = value;
    }
  }
  // The value set for glyph since the last take, if any.
  std::optional<uint32_t> get(uint16_t glyph) const {
    if (slot_.empty()) return std::nullopt;
    uint32_t slot = slot_[glyph];
    if (slot == kNone) return std::nullopt;
    return values_[slot].second;
  }
  // The values set since the last take, leaving the collector empty.
  GlyphValues take() {
    for (auto [glyph, value] : values_) {
      slot_[glyph] = kNone;
    }
    GlyphValues out = std::move(values_);
    values_.clear();
    return out;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  std::vector<uint32_t> slot_;
  GlyphValues values_;
};

// Glyph to coverage index; nullopt when the table's first 4 bytes are missing, empty for an
// unknown format.
std::optional<GlyphValues> readCoverage(const ByteReader& r, std::size_t pos, Budget& work,
                                        GlyphCollector& glyphs) {
  auto format = r.u16(pos);
  auto count = r.u16(pos + 2);
  if (!format || !count) return std::nullopt;
  if (*format == 1) {
    for (uint32_t i = 0; i < *count; ++i) {
      auto glyph = r.u16(pos + 4 + 2 * std::size_t{i});
      if (!glyph || !work.take()) break;
      glyphs.set(*glyph, i);
    }
  } else if (*format == 2) {
    for (std::size_t i = 0; i < *count; ++i) {
      std::size_t rec = pos + 4 + 6 * i;
      auto start = r.u16(rec);
      auto end = r.u16(rec + 2);
      auto startIndex = r.u16(rec + 4);
      if (!start || !end || !startIndex) break;
      for (uint32_t g = *start; g <= *end && work.take(); ++g) {
        glyphs.set(static_cast<uint16_t>(g), *startIndex + (g - *start));
      }
    }
  }
  return glyphs.take();
}

// Puts the glyph-to-class entries into `glyphs` (glyphs not listed are class 0); false when
// the table's first 4 bytes are missing. An unknown format adds nothing.
bool fillClassDef(const ByteReader& r, std::size_t pos, Budget& work, GlyphCollector& glyphs) {
  if (!r.has(pos, 4)) return false;
  uint16_t format = *r.u16(pos);
  if (format == 1) {
    uint32_t start = *r.u16(pos + 2);
    auto count = r.u16(pos + 4);
    for (uint32_t i = 0; count && i < *count && start + i <= 0xFFFF; ++i) {
      auto cls = r.u16(pos + 6 + 2 * std::size_t{i});
      if (!cls || !work.take()) break;
      glyphs.set(static_cast<uint16_t>(start + i), *cls);
    }
  } else if (format == 2) {
    uint16_t count = *r.u16(pos + 2);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t rec = pos + 4 + 6 * i;
      auto start = r.u16(rec);
      auto end = r.u16(rec + 2);
      auto cls = r.u16(rec + 4);
      if (!start || !end || !cls) break;
      for (uint32_t g = *start; g <= *end && work.take(); ++g) {
        glyphs.set(static_cast<uint16_t>(g), *cls);
      }
    }
  }
  return true;
}

// Bytes of a value record: every set bit of the value format is one 16-bit field.
std::size_t valueRecordSize(uint16_t format) {
  return 2 * std::size_t(std::popcount(format));
}

// The horizontal advance adjustment of the value record at pos; 0 when the format has none,
// nullopt when the record lies outside the data.
std::optional<int16_t> xAdvance(const ByteReader& r, std::size_t pos, uint16_t format) {
  if (!(format & 0x0004))
    return r.has(pos, valueRecordSize(format)) ? std::optional<int16_t>(0) : std::nullopt;
  return r.i16(pos + 2 * std::size_t(std::popcount(static_cast<uint16_t>(format & 0x0003))));
}

// `glyphs` collects the tables that are walked; `classes1` holds the first class table of a
// class-pair subtable for lookups by glyph.
void readPairSubtable(const ByteReader& r, std::size_t sub, Budget& work, GlyphCollector& glyphs,
                      GlyphCollector& classes1, std::unordered_map<uint32_t, int32_t>& kern) {
  auto format = r.u16(sub);
  auto coverageOffset = r.u16(sub + 2);
  auto vf1 = r.u16(sub + 4);
  auto vf2 = r.u16(sub + 6);
  if (!format || !coverageOffset || !vf1 || !vf2) return;
  auto coverage = readCoverage(r, sub + *coverageOffset, work, glyphs);
  if (!coverage) return;
  auto store = [&](uint16_t left, uint16_t right, int16_t value) {
    if (value != 0) kern[Shaper::pairKey(left, right)] = value;
  };
  std::size_t size1 = valueRecordSize(*vf1);
  std::size_t size2 = valueRecordSize(*vf2);

  if (*format == 1) {
    auto setCount = r.u16(sub + 8);
    if (!setCount) return;
    for (auto [left, index] : *coverage) {
      if (index >= *setCount) continue;
      auto setOffset = r.u16(sub + 10 + 2 * std::size_t{index});
      if (!setOffset) continue;
      std::size_t set = sub + *setOffset;
      auto pairs = r.u16(set);
      if (!pairs) continue;
      std::size_t recordSize = 2 + size1 + size2;
      for (std::size_t j = 0; j < *pairs; ++j) {
        std::size_t rec = set + 2 + j * recordSize;
        auto right = r.u16(rec);
        auto value = xAdvance(r, rec + 2, *vf1);
        if (!right || !value || !work.take()) break;
        store(left, *right, *value);
      }
    }
  } else if (*format == 2) {
    auto classDef1 = r.u16(sub + 8);
    auto classDef2 = r.u16(sub + 10);
    auto class1Count = r.u16(sub + 12);
    auto class2Count = r.u16(sub + 14);
    if (!classDef1 || !classDef2 || !class1Count || !class2Count) return;
    if (!fillClassDef(r, sub + *classDef2, work, glyphs)) return;
    GlyphValues classes2 = glyphs.take();
    struct Emptied {
      GlyphCollector& collector;
      ~Emptied() { (void)collector.take(); }
    } emptied{classes1};
    if (!fillClassDef(r, sub + *classDef1, work, classes1)) return;
    std::size_t recordSize = size1 + size2;
    // Right glyphs are expanded from those the second class table lists; the implicit class 0
    // (every other glyph) would mean pairing with the whole font.
    for (auto [left, index] : *coverage) {
      std::size_t class1 = classes1.get(left).value_or(0);
      if (class1 >= *class1Count) continue;
      for (auto [right, class2] : classes2) {
        if (!work.take()) return;
        if (class2 >= *class2Count) continue;
        std::size_t rec = sub + 16 + (class1 * *class2Count + class2) * recordSize;
        if (auto value = xAdvance(r, rec, *vf1)) store(left, right, *value);
      }
    }
  }
}

void readLigatureSubtable(const ByteReader& r, std::size_t sub, Budget& work,
                          GlyphCollector& glyphs,
                          std::unordered_map<uint16_t, std::vector<Ligature>>& out) {
  auto format = r.u16(sub);
  auto coverageOffset = r.u16(sub + 2);
  auto setCount = r.u16(sub + 4);
  if (!format || *format != 1 || !coverageOffset || !setCount) return;
  auto coverage = readCoverage(r, sub + *coverageOffset, work, glyphs);
  if (!coverage) return;
  for (auto [first, index] : *coverage) {
    if (index >= *setCount) continue;
    auto setOffset = r.u16(sub + 6 + 2 * std::size_t{index});
    if (!setOffset) continue;
    std::size_t set = sub + *setOffset;
    auto count = r.u16(set);
    if (!count) continue;
    for (std::size_t j = 0; j < *count; ++j) {
      auto ligOffset = r.u16(set + 2 + 2 * j);
      if (!ligOffset || !work.take()) break;
      std::size_t pos = set + *ligOffset;
      auto glyph = r.u16(pos);
      auto components = r.u16(pos + 2);
      if (!glyph || !components || *components == 0) continue;
      Ligature lig;
      lig.glyph = *glyph;
      bool whole = true;
      for (std::size_t m = 0; m + 1 < *components; ++m) {
        auto component = r.u16(pos + 4 + 2 * m);
        if (!component || !work.take()) {
          whole = false;
          break;
        }
        lig.components.push_back(*component);
      }
      if (whole) out[first].push_back(std::move(lig));
    }
  }
}

// Moves the pen from glyph to glyph: kerning with the previous glyph, then the glyph's advance.
struct Pen {
  const Shaper& shaper;
  double sizePt;
  int64_t units = 0;
  bool started = false;
  uint16_t previous = 0;

  // The glyph's dx and advance in points.
  std::pair<double, double> place(uint16_t gid) {
    if (started && !shaper.kern.empty()) {
      auto it = shaper.kern.find(Shaper::pairKey(previous, gid));
      if (it != shaper.kern.end()) units += it->second;
    }
    double dx = static_cast<double>(units) * sizePt / shaper.upem;
    uint16_t adv = shaper.advance(gid);
    units += adv;
    started = true;
    previous = gid;
    return {dx, static_cast<double>(adv) * sizePt / shaper.upem};
  }
};

// The first ligature of glyphs[j] whose components all follow it; null when none does.
const Ligature* matchLigature(const Shaper& shaper, std::span<const uint16_t> glyphs,
                              std::size_t j) {
  auto it = shaper.ligatures.find(glyphs[j]);
  if (it == shaper.ligatures.end()) return nullptr;
  for (const Ligature& lig : it->second) {
    if (lig.components.size() > glyphs.size() - j - 1) continue;
    if (std::equal(lig.components.begin(), lig.components.end(), glyphs.begin() + j + 1)) {
      return &lig;
    }
  }
  return nullptr;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

uint16_t Shaper::advance(uint32_t gid) const {
  if (gid < hmtx.size()) return hmtx[gid];
  if (numHMetrics > 0 && static_cast<std::size_t>(numHMetrics - 1) < hmtx.size()) {
    return hmtx[numHMetrics - 1];
  }
  return 0;
}

std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune rune = utf8::decode(text, pos);
    if (rune.valid && isControl(rune.value)) {
      out += ' ';
    } else {
      out.append(text.substr(pos, rune.width));
    }
    pos += rune.width;
  }
  return out;
}

uint16_t Shaper::glyphOf(char32_t c) const {
  if (isControl(c)) c = U' ';
  auto it = cmap.find(c);
  return it == cmap.end() ? static_cast<uint16_t>(fallbackGID) : it->second;
}

std::vector<GlyphRun> Shaper::Shape(std::string_view text, double sizePt) const {
  std::vector<GlyphRun> runs;
  if (upem == 0 || text.empty()) return runs;

  struct Char {
    std::size_t begin;
    std::size_t width;
    bool valid;
    bool control;
  };
  std::vector<Char> chars;
  std::vector<uint16_t> glyphs;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune rune = utf8::decode(text, pos);
    glyphs.push_back(glyphOf(rune.value));
    chars.push_back(Char{pos, rune.width, rune.valid, rune.valid && isControl(rune.value)});
    pos += rune.width;
  }

  Pen pen{*this, sizePt};
  runs.reserve(glyphs.size());
  for (std::size_t j = 0; j < glyphs.size();) {
    std::size_t n = 1;
    uint16_t gid = glyphs[j];
    if (!ligatures.empty()) {
      if (const Ligature* lig = matchLigature(*this, glyphs, j)) {
        n = lig->components.size() + 1;
        gid = lig->glyph;
      }
    }
    GlyphRun run;
    run.gid = gid;
    for (std::size_t k = j; k < j + n; ++k) {
      if (!chars[k].valid) {
        run.text += kReplacement;
      } else if (chars[k].control) {
        run.text += ' ';
      } else {
        run.text += text.substr(chars[k].begin, chars[k].width);
      }
    }
    std::tie(run.dx, run.advance) = pen.place(gid);
    runs.push_back(std::move(run));
    j += n;
  }
  return runs;
}

double Shaper::ShapeWidth(std::string_view text, double sizePt, bool* missing) const {
  if (upem == 0 || text.empty()) return 0;
  Pen pen{*this, sizePt};
  std::pair<double, double> last{0, 0};
  // No character maps to glyph 0, so it stands for a character the face lacks.
  bool lacks = false;
  if (ligatures.empty()) {
    for (std::size_t pos = 0; pos < text.size();) {
      utf8::Rune rune = utf8::decode(text, pos);
      uint16_t g = glyphOf(rune.value);
      lacks |= g == 0;
      last = pen.place(g);
      pos += rune.width;
    }
    if (missing) *missing = lacks;
    return last.first + last.second;
  }
  std::vector<uint16_t> glyphs;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune rune = utf8::decode(text, pos);
    glyphs.push_back(glyphOf(rune.value));
    lacks |= glyphs.back() == 0;
    pos += rune.width;
  }
  if (missing) *missing = lacks;
  for (std::size_t j = 0; j < glyphs.size();) {
    const Ligature* lig = matchLigature(*this, glyphs, j);
    last = pen.place(lig ? lig->glyph : glyphs[j]);
    j += lig ? lig->components.size() + 1 : 1;
  }
  return last.first + last.second;
}

std::unordered_map<int, double> Shaper::advanceTable() const {
  std::unordered_map<int, double> table;
  if (upem == 0) return table;
  table.reserve(hmtx.size());
  for (std::size_t g = 0; g < hmtx.size(); ++g) {
    table[static_cast<int>(g)] = static_cast<double>(hmtx[g]) * 1000 / upem;
  }
  return table;
}

Shaper parseShaper(std::span<const uint8_t> font) {
  ByteReader r(font);
  Shaper s;
  auto dir = tableDir(r);
  auto table = [&dir](const char* tag) -> std::optional<std::size_t> {
    auto it = dir.find(tag);
    if (it == dir.end()) return std::nullopt;
    return it->second.offset;
  };

  if (auto head = table("head")) {
    if (auto upem = r.u16(*head + 18)) s.upem = *upem;
  }
  if (auto hhea = table("hhea")) {
    if (auto n = r.u16(*hhea + 34)) s.numHMetrics = *n;
  }
  if (auto hmtx = table("hmtx")) {
    s.hmtx.reserve(s.numHMetrics);
    for (std::size_t g = 0; g < static_cast<std::size_t>(s.numHMetrics); ++g) {
      auto adv = r.u16(*hmtx + 4 * g);
      if (!adv) break;
      s.hmtx.push_back(*adv);
    }
  }
  if (auto cmap = table("cmap")) s.cmap = parseCmap4(r, *cmap);
  if (auto gpos = table("GPOS")) {
    Budget work(kLayoutWork);
    GlyphCollector glyphs, classes1;
    // GPOS wraps lookups of other types in type 9.
    forEachSubtable(r, *gpos, "kern", 2, 9, work, [&](std::size_t sub) {
      readPairSubtable(r, sub, work, glyphs, classes1, s.kern);
    });
  }
  if (auto gsub = table("GSUB")) {
    Budget work(kLayoutWork);
    GlyphCollector glyphs;
    forEachSubtable(r, *gsub, "liga", 4, 7, work, [&](std::size_t sub) {
      readLigatureSubtable(r, sub, work, glyphs, s.ligatures);
    });
    for (auto& [first, list] : s.ligatures) {
      std::stable_sort(list.begin(), list.end(), [](const Ligature& a, const Ligature& b) {
        return a.components.size() > b.components.size();
      });
    }
  }
  return s;
}

}  // namespace nolt::font
