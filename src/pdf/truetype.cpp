/*
 * Turns the bytes of a TrueType font into a TrueTypeFont: global metrics, an advance for each
 * glyph, names and a character map. The table directory is read first into views of the input,
 * then each table has its own reader that fills part of the result. The readers run in a fixed
 * order, because the glyph count from maxp bounds the loca check and the character map. Sizes are
 * checked up front wherever a reader then dereferences its reads without a test. CharMap::glyph
 * later searches the sorted arrays that the cmap parsers have validated.
 */
#include "pdf/truetype.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "pdf/bytes.h"
#include "util/quote.h"
#include "util/utf8.h"

namespace nolt::pdf {

// Returns 0, the missing glyph, for an unmapped character or a glyph index at or past limit_.
// Groups come from format 12 and segments from format 4; when there are groups, the segments are
// not consulted. Both binary searches look for the first range whose end is not below the
// character, then test its start, so they depend on the ascending ends that CharMapParser
// enforces.
uint16_t CharMap::glyph(char32_t cp) const {
  uint32_t found = 0;
  if (!groups_.empty()) {
    auto it = std::lower_bound(groups_.begin(), groups_.end(), uint32_t{cp},
                               [](const Group& g, uint32_t c) { return g.last < c; });
    if (it != groups_.end() && it->first <= cp) found = it->glyph + (cp - it->first);
  } else if (cp <= 0xFFFF) {
    auto c = static_cast<uint16_t>(cp);
    auto it = std::lower_bound(segments_.begin(), segments_.end(), c,
                               [](const Segment& s, uint16_t v) { return s.end < v; });
    if (it != segments_.end() && it->start <= c) {
      if (it->rangeOffset == 0) {
        // The sum is taken modulo 65536, which lets a delta act as a negative number: 0x41 +
        // 0xFFC4 = 0x10005 gives glyph 5.
        found = static_cast<uint16_t>(c + it->delta);
      } else {
        std::size_t i = static_cast<std::size_t>(it - segments_.begin());
        // rangeOffset counts bytes from the segment's own idRangeOffset word, and words_ starts
        // with those words, so the segment's position i is the base. With 3 segments, i = 1,
        // rangeOffset = 4 and a character 2 past the start, the index is 1 + 2 + 2 = 5, the third
        // word after the offsets. A zero word there means no glyph, so delta is not added to it.
        std::size_t index = i + it->rangeOffset / 2 + (c - it->start);
        if (index < words_.size() && words_[index] != 0) {
          found = static_cast<uint16_t>(words_[index] + it->delta);
        }
      }
    }
  }
  return found < limit_ ? static_cast<uint16_t>(found) : 0;
}

// Zero advances, as combining marks often have, do not count: 500, 0, 500 is monospaced and 500,
// 600 is not. A font whose advances are all zero also gives true.
bool TrueTypeFont::monospaced() const {
  uint16_t seen = 0;
  for (uint16_t a : advances) {
    if (a == 0) continue;
    if (seen != 0 && a != seen) return false;
    seen = a;
  }
  return true;
}

// Fills a CharMap from a subtable. Both functions take the reader by value, placed just after the
// format field, and need limit to be the font's glyph count.
struct CharMapParser {
  static Status format4(ByteReader r, uint32_t limit, CharMap& out) {
    out.limit_ = limit;
    auto length = r.u16();
    if (!length || !r.skip(2)) return failure(Error("truetype: cmap format 4 is truncated"));
    auto segX2 = r.u16();
    // The field holds twice the segment count, so an odd value cannot be valid. The 6 bytes
    // skipped are binary search hints that the lookup here does not use.
    if (!segX2 || *segX2 % 2 != 0 || !r.skip(6)) {
      return failure(Error("truetype: cmap format 4 is truncated"));
    }
    std::size_t n = *segX2 / 2;
    std::vector<uint16_t> ends(n), starts(n), deltas(n);
    for (auto& v : ends) {
      auto x = r.u16();
      if (!x) return failure(Error("truetype: cmap format 4 is truncated"));
      v = *x;
    }
    // A padding word separates the end codes from the start codes.
    if (!r.skip(2)) return failure(Error("truetype: cmap format 4 is truncated"));
    for (auto* arr : {&starts, &deltas}) {
      for (auto& v : *arr) {
        auto x = r.u16();
        if (!x) return failure(Error("truetype: cmap format 4 is truncated"));
        v = *x;
      }
    }
    // Words from the idRangeOffset array to the end of the subtable (or of the table, for the
    // fonts whose 16-bit length field overflowed).
    std::size_t wordsStart = r.pos();
    std::size_t tableEnd = std::max<std::size_t>(*length, wordsStart + 2 * n);
    std::size_t avail = std::min(tableEnd, r.size());
    if (avail < wordsStart + 2 * n) return failure(Error("truetype: cmap format 4 is truncated"));
    out.words_.clear();
    while (r.pos() + 2 <= avail)
      out.words_.push_back(*r.u16());
    out.segments_.clear();
    for (std::size_t i = 0; i < n; i++) {
      // Ends must rise strictly because the lookup searches on them. Starts may reach back into
      // the previous segment; the earlier segment then wins for the shared characters.
      if (starts[i] > ends[i] || (i > 0 && ends[i] <= ends[i - 1])) {
        return failure(Error("truetype: cmap format 4 segments are out of order"));
      }
      // The first n words are the idRangeOffset values themselves, one for each segment.
      out.segments_.push_back({starts[i], ends[i], deltas[i], out.words_[i]});
    }
    return {};
  }

  static Status format12(ByteReader r, uint32_t limit, CharMap& out) {
    out.limit_ = limit;
    if (!r.skip(2 + 4 + 4)) return failure(Error("truetype: cmap format 12 is truncated"));
    auto count = r.u32();
    // Dividing the remaining bytes by 12, the size of a group, avoids an overflowing product and
    // guarantees that the three reads in the loop succeed.
    if (!count || *count > r.remaining() / 12) {
      return failure(Error("truetype: cmap format 12 is truncated"));
    }
    out.groups_.clear();
    for (uint32_t i = 0; i < *count; i++) {
      uint32_t first = *r.u32(), last = *r.u32(), glyph = *r.u32();
      if (first > last || last > 0x10FFFF ||
          (!out.groups_.empty() && first <= out.groups_.back().last)) {
        return failure(Error("truetype: cmap format 12 groups are out of order"));
      }
      out.groups_.push_back({first, last, glyph});
    }
    return {};
  }
};

namespace {

// A view into the caller's font bytes, valid only as long as they are.
struct Table {
  std::span<const uint8_t> data;
};

Error truncated(std::string_view tag) {
  return errorf("truetype: {} table is truncated", tag);
}

// Maps each tag to its bytes once the range is known to fit. The checksums are skipped, not
// compared, and when a tag occurs twice the first record stays, since emplace does not replace.
Result<std::map<std::string, Table>> readDirectory(ByteReader r) {
  auto version = r.u32();
  if (!version) return failure(Error("truetype: font too short"));
  if (*version == 0x4F54544F) {  // "OTTO"
    return failure(
        Error("truetype: font has CFF outlines; only TrueType outlines can be embedded"));
  }
  if (*version == 0x74746366) {  // "ttcf"
    return failure(Error("truetype: font collections are not supported"));
  }
  if (*version != 0x00010000 && *version != 0x74727565) {  // 1.0 or "true"
    return failure(Error("truetype: not a TrueType font"));
  }
  auto count = r.u16();
  if (!count || !r.skip(6)) return failure(Error("truetype: font too short"));
  std::map<std::string, Table> tables;
  for (uint16_t i = 0; i < *count; i++) {
    auto tag = r.bytes(4);
    if (!tag || !r.skip(4)) return failure(Error("truetype: truncated table directory"));
    auto offset = r.u32(), length = r.u32();
    if (!offset || !length) return failure(Error("truetype: truncated table directory"));
    std::string name(tag->begin(), tag->end());
    auto data = r.range(*offset, *length);
    if (!data)
      return failure(errorf("truetype: table {} runs past the end of the font", quote(name)));
    tables.emplace(std::move(name), Table{*data});
  }
  return tables;
}

Status readHead(std::span<const uint8_t> data, TrueTypeFont& f, int16_t& locFormat) {
  ByteReader r(data);
  // This one check covers every read below, the last of which ends at byte 52.
  if (data.size() < 54) return failure(truncated("head"));
  r.seek(12);
  if (*r.u32() != 0x5F0F3CF5) return failure(Error("truetype: head table has a bad magic number"));
  r.skip(2);
  f.unitsPerEm = *r.u16();
  if (f.unitsPerEm < 16 || f.unitsPerEm > 16384) {
    return failure(errorf("truetype: head unitsPerEm {} out of range", f.unitsPerEm));
  }
  r.seek(36);
  f.xMin = *r.i16();
  f.yMin = *r.i16();
  f.xMax = *r.i16();
  f.yMax = *r.i16();
  f.macStyle = *r.u16();
  r.seek(50);
  locFormat = *r.i16();
  return {};
}

// Needs maxp, hhea and hmtx to be in the map, since at() throws otherwise; ParseTrueType checks
// that first.
Status readMetrics(const std::map<std::string, Table>& t, TrueTypeFont& f) {
  ByteReader maxp(t.at("maxp").data);
  if (!maxp.skip(4)) return failure(truncated("maxp"));
  auto glyphs = maxp.u16();
  if (!glyphs) return failure(truncated("maxp"));
  if (*glyphs == 0) return failure(Error("truetype: font has no glyphs"));
  f.numGlyphs = *glyphs;

  ByteReader hhea(t.at("hhea").data);
  if (hhea.size() < 36) return failure(truncated("hhea"));
  hhea.seek(4);
  f.ascender = *hhea.i16();
  f.descender = *hhea.i16();
  f.lineGap = *hhea.i16();
  hhea.seek(34);
  uint16_t metrics = *hhea.u16();
  // At least one metric is required because the fill at the end copies the last one.
  if (metrics == 0 || metrics > f.numGlyphs) {
    return failure(
        errorf("truetype: hhea numberOfHMetrics {} does not fit {} glyphs", metrics, f.numGlyphs));
  }

  ByteReader hmtx(t.at("hmtx").data);
  f.advances.assign(f.numGlyphs, 0);
  for (uint16_t i = 0; i < metrics; i++) {
    auto adv = hmtx.u16();
    if (!adv || !hmtx.skip(2)) return failure(truncated("hmtx"));
    f.advances[i] = *adv;
  }
  // Glyphs past the last full metric share its advance; their side bearings must be present.
  if (hmtx.remaining() / 2 < static_cast<std::size_t>(f.numGlyphs - metrics)) {
    return failure(truncated("hmtx"));
  }
  std::fill(f.advances.begin() + metrics, f.advances.end(), f.advances[metrics - 1]);
  return {};
}

Status checkLoca(const std::map<std::string, Table>& t, int16_t format, uint16_t glyphs) {
  // There is one offset more than there are glyphs, so that the last glyph has an end too: 100
  // glyphs need 404 bytes in format 1 and 202 otherwise.
  std::size_t need = (std::size_t{glyphs} + 1) * (format == 1 ? 4 : 2);
  if (t.at("loca").data.size() < need) {
    return failure(Error("truetype: loca table is too short for maxp.numGlyphs"));
  }
  return {};
}

// Picks one subtable and parses only that one, but a Unicode subtable whose offset or format field
// lies outside the table fails the font even if a better one exists. Needs f.numGlyphs to be set
// already.
Status readCmap(std::span<const uint8_t> data, TrueTypeFont& f) {
  ByteReader r(data);
  if (!r.skip(2)) return failure(truncated("cmap"));
  auto count = r.u16();
  if (!count) return failure(truncated("cmap"));
  // Best first: a full-range map (format 12), then a BMP map (format 4); Windows before Unicode.
  int bestRank = 99;
  std::size_t bestOffset = 0;
  uint16_t bestFormat = 0;
  for (uint16_t i = 0; i < *count; i++) {
    auto platform = r.u16(), encoding = r.u16();
    auto offset = r.u32();
    if (!platform || !encoding || !offset) return failure(truncated("cmap"));
    bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    ByteReader sub(data);
    if (!sub.seek(*offset)) return failure(truncated("cmap"));
    auto format = sub.u16();
    if (!format) return failure(truncated("cmap"));
    int rank = 99;
    if (*format == 12) rank = *platform == 3 ? 0 : 1;
    if (*format == 4) rank = *platform == 3 ? 2 : 3;
    // Strictly less, so the first of equally ranked subtables wins and a format other than 4 or
    // 12, still at 99, is never chosen.
    if (rank < bestRank) {
      bestRank = rank;
      bestOffset = *offset;
      bestFormat = *format;
    }
  }
  if (bestRank == 99) {
    return failure(Error("truetype: no Unicode character map of format 4 or 12"));
  }
  // The subtable reader sees positions relative to the subtable start (its format field).
  ByteReader st(*ByteReader(data).range(bestOffset, data.size() - bestOffset));
  st.skip(2);
  return bestFormat == 12 ? CharMapParser::format12(st, f.numGlyphs, f.cmap)
                          : CharMapParser::format4(st, f.numGlyphs, f.cmap);
}

// Cannot fail: a short table leaves f.os2 untouched.
void readOs2(std::span<const uint8_t> data, TrueTypeFont& f) {
  if (data.size() < 78) return;  // too old or short to carry the typographic metrics
  ByteReader r(data);
  Os2Metrics m;
  m.version = *r.u16();
  r.seek(4);
  m.weightClass = *r.u16();
  r.seek(8);
  m.fsType = *r.u16();
  r.seek(62);
  m.fsSelection = *r.u16();
  r.seek(68);
  m.typoAscender = *r.i16();
  m.typoDescender = *r.i16();
  m.typoLineGap = *r.i16();
  m.winAscent = *r.u16();
  m.winDescent = *r.u16();
  // The two heights occupy bytes 86 to 89, so both the version and the length must allow for them;
  // otherwise they keep their defaults.
  if (m.version >= 2 && data.size() >= 90) {
    r.seek(86);
    m.xHeight = *r.i16();
    m.capHeight = *r.i16();
  }
  f.os2 = m;
}

Status readPost(std::span<const uint8_t> data, TrueTypeFont& f) {
  ByteReader r(data);
  if (!r.skip(4)) return failure(truncated("post"));
  auto angle = r.i32();
  auto pos = r.i16(), thick = r.i16();
  if (!angle || !pos || !thick) return failure(truncated("post"));
  // The angle is 16.16 fixed point: -786432 becomes -12.0 degrees.
  f.italicAngle = *angle / 65536.0;
  f.underlinePosition = *pos;
  f.underlineThickness = *thick;
  return {};
}

std::string decodeName(std::span<const uint8_t> raw, bool utf16) {
  std::string out;
  if (!utf16) {
    for (uint8_t b : raw)
      utf8::append(out, b);  // Mac Roman agrees with ASCII below 0x80
    return out;
  }
  ByteReader r(raw);
  while (r.remaining() >= 2) {
    char32_t u = *r.u16();
    if (u >= 0xD800 && u <= 0xDBFF && r.remaining() >= 2) {
      // Reads ahead on a copy, so a unit that is no low surrogate stays unread and is decoded by
      // the next round. The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An odd last
      // byte is dropped.
      ByteReader peek = r;
      char32_t lo = *peek.u16();
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        r = peek;
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      }
    }
    utf8::append(out, u);
  }
  return out;
}

// Keeps the best-ranked string for ids 1, 4 and 6; a name with no usable record stays empty.
Status readNames(std::span<const uint8_t> data, TrueTypeFont& f) {
  ByteReader r(data);
  if (!r.skip(2)) return failure(truncated("name"));
  auto count = r.u16(), strings = r.u16();
  if (!count || !strings) return failure(truncated("name"));
  // Rank per wanted id: Windows US English, other Windows Unicode, Mac Roman English.
  std::array<int, 7> rank{99, 99, 99, 99, 99, 99, 99};
  std::array<std::string, 7> found;
  for (uint16_t i = 0; i < *count; i++) {
    auto platform = r.u16(), encoding = r.u16(), language = r.u16(), id = r.u16();
    auto length = r.u16(), offset = r.u16();
    // Testing the last field is enough: a failed read does not move the cursor, so once one of
    // these equal-sized reads fails, the later ones fail too.
    if (!offset) return failure(truncated("name"));
    // Must come before rank and found are indexed, as they have room for ids 0 to 6 only.
    if (*id != 1 && *id != 4 && *id != 6) continue;
    int rk = 99;
    if (*platform == 3 && (*encoding == 1 || *encoding == 10)) rk = *language == 0x409 ? 0 : 1;
    if (*platform == 1 && *encoding == 0 && *language == 0) rk = 2;
    // Comes before the range check, so a string that would not be used cannot fail the font.
    if (rk >= rank[*id]) continue;
    auto raw = r.range(std::size_t{*strings} + *offset, *length);
    if (!raw) return failure(truncated("name"));
    rank[*id] = rk;
    // Ranks 0 and 1 are the Windows records, stored as UTF-16; rank 2 has one byte per character.
    found[*id] = decodeName(*raw, rk < 2);
  }
  f.familyName = found[1];
  f.fullName = found[4];
  f.postScriptName = found[6];
  return {};
}

}  // namespace

// The seven tables in the list are required. OS/2, post and name may be absent, but a post or name
// table that is present and truncated fails the whole parse.
Result<TrueTypeFont> ParseTrueType(std::span<const uint8_t> bytes) {
  auto dir = readDirectory(ByteReader(bytes));
  if (!dir) return failure(dir.error());
  const auto& tables = *dir;
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "cmap", "loca", "glyf"}) {
    if (!tables.contains(tag)) {
      if (std::string_view(tag) == "glyf" && tables.contains("CFF ")) {
        return failure(
            Error("truetype: font has CFF outlines; only TrueType outlines can be embedded"));
      }
      return failure(errorf("truetype: font has no {} table", tag));
    }
  }
  TrueTypeFont f;
  int16_t locFormat = 0;
  // readHead supplies locFormat and readMetrics supplies numGlyphs; checkLoca needs both and
  // readCmap the second, so these calls cannot be reordered freely.
  if (auto st = readHead(tables.at("head").data, f, locFormat); !st) return failure(st.error());
  if (auto st = readMetrics(tables, f); !st) return failure(st.error());
  if (auto st = checkLoca(tables, locFormat, f.numGlyphs); !st) return failure(st.error());
  if (auto st = readCmap(tables.at("cmap").data, f); !st) return failure(st.error());
  if (auto it = tables.find("OS/2"); it != tables.end()) readOs2(it->second.data, f);
  if (auto it = tables.find("post"); it != tables.end()) {
    if (auto st = readPost(it->second.data, f); !st) return failure(st.error());
  }
  if (auto it = tables.find("name"); it != tables.end()) {
    if (auto st = readNames(it->second.data, f); !st) return failure(st.error());
  }
  return f;
}

}  // namespace nolt::pdf
