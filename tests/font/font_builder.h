// Builds small TrueType fonts in memory so tests can show the shaper and subsetter on exactly
// the structures they read: a handful of glyphs, a format-4 character map, and GPOS/GSUB tables
// whose kern/liga features name their lookups.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "font/bytes.h"

namespace nolt::font::testfont {

using Bytes = std::vector<uint8_t>;

// Tables by tag, written with a plain directory (no checksums needed by the readers).
inline Bytes sfnt(const std::map<std::string, Bytes>& tables) {
  ByteWriter w;
  w.u32(0x00010000);
  w.u16(static_cast<uint16_t>(tables.size()));
  w.zeros(6);
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    w.tag(tag);
    w.u32(0);
    w.u32(static_cast<uint32_t>(offset));
    w.u32(static_cast<uint32_t>(data.size()));
    offset += (data.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    w.bytes(data);
    w.zeros(((data.size() + 3) & ~std::size_t{3}) - data.size());
  }
  return w.take();
}

inline Bytes head(uint16_t upem, uint16_t indexToLocFormat = 0) {
  ByteWriter w;
  w.u32(0x00010000);  // version
  w.u32(0x00010000);  // fontRevision
  w.u32(0);           // checkSumAdjustment
  w.u32(0x5F0F3CF5);  // magicNumber
  w.u16(0);           // flags
  w.u16(upem);
  w.zeros(16);  // created, modified
  w.zeros(8);   // bounding box
  w.zeros(6);   // macStyle, lowestRecPPEM, fontDirectionHint
  w.u16(indexToLocFormat);
  w.u16(0);  // glyphDataFormat
  return w.take();
}

inline Bytes hhea(uint16_t numHMetrics) {
  ByteWriter w;
  w.u32(0x00010000);
  w.zeros(30);
  w.u16(numHMetrics);
  return w.take();
}

inline Bytes hmtx(const std::vector<uint16_t>& advances) {
  ByteWriter w;
  for (uint16_t a : advances) {
    w.u16(a);
    w.u16(0);
  }
  return w.take();
}

inline Bytes maxp(uint16_t numGlyphs) {
  ByteWriter w;
  w.u32(0x00005000);
  w.u16(numGlyphs);
  return w.take();
}

// A format-4 subtable with one segment per entry of `map` (idRangeOffset 0) and the closing
// 0xFFFF segment.
inline Bytes cmap4Subtable(const std::map<uint16_t, uint16_t>& map) {
  std::vector<std::pair<uint16_t, uint16_t>> segs(map.begin(), map.end());
  segs.push_back({0xFFFF, 0});
  uint16_t n = static_cast<uint16_t>(segs.size());
  ByteWriter w;
  w.u16(4);
  w.u16(static_cast<uint16_t>(16 + 8 * n));
  w.u16(0);
  w.u16(2 * n);
  w.zeros(6);  // the search fields are not read
  for (auto [c, g] : segs)
    w.u16(c);
  w.u16(0);
  for (auto [c, g] : segs)
    w.u16(c);
  for (auto [c, g] : segs)
    w.u16(c == 0xFFFF ? 1 : static_cast<uint16_t>(g - c));
  w.zeros(2 * n);
  return w.take();
}

// A cmap table holding the given subtables, one encoding record each (platform 3, encoding 1).
inline Bytes cmap(const std::vector<Bytes>& subtables) {
  ByteWriter w;
  w.u16(0);
  w.u16(static_cast<uint16_t>(subtables.size()));
  std::size_t offset = 4 + 8 * subtables.size();
  for (const Bytes& s : subtables) {
    w.u16(3);
    w.u16(1);
    w.u32(static_cast<uint32_t>(offset));
    offset += s.size();
  }
  for (const Bytes& s : subtables)
    w.bytes(s);
  return w.take();
}

inline Bytes coverage1(const std::vector<uint16_t>& glyphs) {
  ByteWriter w;
  w.u16(1);
  w.u16(static_cast<uint16_t>(glyphs.size()));
  for (uint16_t g : glyphs)
    w.u16(g);
  return w.take();
}

struct Range {
  uint16_t start, end, value;  // value: start coverage index, or class
};

inline Bytes ranges2(const std::vector<Range>& ranges) {
  ByteWriter w;
  w.u16(2);
  w.u16(static_cast<uint16_t>(ranges.size()));
  for (const Range& r : ranges) {
    w.u16(r.start);
    w.u16(r.end);
    w.u16(r.value);
  }
  return w.take();
}

inline Bytes classDef1(uint16_t start, const std::vector<uint16_t>& classes) {
  ByteWriter w;
  w.u16(1);
  w.u16(start);
  w.u16(static_cast<uint16_t>(classes.size()));
  for (uint16_t c : classes)
    w.u16(c);
  return w.take();
}

// Pair adjustment format 1 with XAdvance-only first values: pairs[left] = {(right, x), ...}.
// `coverage` lists the left glyphs in the order of `pairs`.
inline Bytes pairPos1(const Bytes& coverage,
                      const std::vector<std::vector<std::pair<uint16_t, int16_t>>>& sets) {
  std::size_t header = 10 + 2 * sets.size();
  ByteWriter w;
  w.u16(1);
  std::size_t setsAt = header + coverage.size();
  w.u16(static_cast<uint16_t>(header));
  w.u16(0x0004);  // valueFormat1: XAdvance
  w.u16(0);       // valueFormat2
  w.u16(static_cast<uint16_t>(sets.size()));
  std::size_t offset = setsAt;
  for (const auto& set : sets) {
    w.u16(static_cast<uint16_t>(offset));
    offset += 2 + 4 * set.size();
  }
  w.bytes(coverage);
  for (const auto& set : sets) {
    w.u16(static_cast<uint16_t>(set.size()));
    for (auto [right, x] : set) {
      w.u16(right);
      w.u16(static_cast<uint16_t>(x));
    }
  }
  return w.take();
}

// Pair adjustment format 2: values[c1][c2] is the XAdvance of the class pair. valueFormat1
// carries XPlacement as well, so the reader must find XAdvance after it.
inline Bytes pairPos2(const Bytes& coverage, const Bytes& classes1, const Bytes& classes2,
                      const std::vector<std::vector<int16_t>>& values) {
  uint16_t c1n = static_cast<uint16_t>(values.size());
  uint16_t c2n = static_cast<uint16_t>(values.empty() ? 0 : values[0].size());
  std::size_t records = 16 + std::size_t{c1n} * c2n * 4;
  ByteWriter w;
  w.u16(2);
  w.u16(static_cast<uint16_t>(records));
  w.u16(0x0005);  // XPlacement | XAdvance
  w.u16(0);
  w.u16(static_cast<uint16_t>(records + coverage.size()));
  w.u16(static_cast<uint16_t>(records + coverage.size() + classes1.size()));
  w.u16(c1n);
  w.u16(c2n);
  for (const auto& row : values) {
    for (int16_t x : row) {
      w.u16(0x7777);  // XPlacement, ignored
      w.u16(static_cast<uint16_t>(x));
    }
  }
  w.bytes(coverage);
  w.bytes(classes1);
  w.bytes(classes2);
  return w.take();
}

struct LigatureSpec {
  uint16_t first;
  std::vector<uint16_t> components;
  uint16_t glyph;
};

// Ligature substitution format 1; ligatures of one first glyph keep the given order.
inline Bytes ligatureSubst(const std::vector<LigatureSpec>& ligs) {
  std::map<uint16_t, std::vector<const LigatureSpec*>> byFirst;
  for (const LigatureSpec& l : ligs)
    byFirst[l.first].push_back(&l);
  std::vector<uint16_t> firsts;
  for (const auto& [f, list] : byFirst)
    firsts.push_back(f);
  Bytes cov = coverage1(firsts);

  std::vector<Bytes> sets;
  for (const auto& [f, list] : byFirst) {
    ByteWriter s;
    s.u16(static_cast<uint16_t>(list.size()));
    std::size_t offset = 2 + 2 * list.size();
    for (const LigatureSpec* l : list) {
      s.u16(static_cast<uint16_t>(offset));
      offset += 4 + 2 * l->components.size();
    }
    for (const LigatureSpec* l : list) {
      s.u16(l->glyph);
      s.u16(static_cast<uint16_t>(l->components.size() + 1));
      for (uint16_t c : l->components)
        s.u16(c);
    }
    sets.push_back(s.take());
  }
  ByteWriter w;
  std::size_t header = 6 + 2 * sets.size();
  w.u16(1);
  w.u16(static_cast<uint16_t>(header));
  w.u16(static_cast<uint16_t>(sets.size()));
  std::size_t offset = header + cov.size();
  for (const Bytes& s : sets) {
    w.u16(static_cast<uint16_t>(offset));
    offset += s.size();
  }
  w.bytes(cov);
  for (const Bytes& s : sets)
    w.bytes(s);
  return w.take();
}

struct Lookup {
  uint16_t type;
  std::vector<Bytes> subtables;
};

// An extension lookup of `extensionType` wrapping the subtables of `inner`.
inline Lookup extension(uint16_t extensionType, const Lookup& inner) {
  Lookup out{extensionType, {}};
  for (const Bytes& s : inner.subtables) {
    ByteWriter w;
    w.u16(1);
    w.u16(inner.type);
    w.u32(8);
    w.bytes(s);
    out.subtables.push_back(w.take());
  }
  return out;
}

struct Feature {
  std::string tag;
  std::vector<uint16_t> lookups;
  // true: the feature table opens with the index count, which is how the shaper reads it;
  // false: the layout of the OpenType feature table (a parameters offset of 0 first).
  bool countFirst = true;
};

// A GPOS or GSUB table (the two share this layout) with an empty script list.
inline Bytes layout(const std::vector<Feature>& features, const std::vector<Lookup>& lookups) {
  ByteWriter features_;
  features_.u16(static_cast<uint16_t>(features.size()));
  std::size_t offset = 2 + 6 * features.size();
  for (const Feature& f : features) {
    features_.tag(f.tag);
    features_.u16(static_cast<uint16_t>(offset));
    offset += 2 + 2 * f.lookups.size() + (f.countFirst ? 0 : 2);
  }
  for (const Feature& f : features) {
    if (!f.countFirst) features_.u16(0);
    features_.u16(static_cast<uint16_t>(f.lookups.size()));
    for (uint16_t l : f.lookups)
      features_.u16(l);
  }

  ByteWriter lookups_;
  lookups_.u16(static_cast<uint16_t>(lookups.size()));
  std::vector<Bytes> tables;
  for (const Lookup& l : lookups) {
    ByteWriter t;
    t.u16(l.type);
    t.u16(0);
    t.u16(static_cast<uint16_t>(l.subtables.size()));
    std::size_t at = 6 + 2 * l.subtables.size();
    for (const Bytes& s : l.subtables) {
      t.u16(static_cast<uint16_t>(at));
      at += s.size();
    }
    for (const Bytes& s : l.subtables)
      t.bytes(s);
    tables.push_back(t.take());
  }
  std::size_t at = 2 + 2 * tables.size();
  for (const Bytes& t : tables) {
    lookups_.u16(static_cast<uint16_t>(at));
    at += t.size();
  }
  for (const Bytes& t : tables)
    lookups_.bytes(t);

  ByteWriter w;
  w.u32(0x00010000);
  w.u16(10);  // script list: an empty one right after the header
  w.u16(12);
  w.u16(static_cast<uint16_t>(12 + features_.size()));
  w.u16(0);
  w.bytes(features_.data());
  w.bytes(lookups_.data());
  return w.take();
}

// A simple glyph outline of `size` bytes (one contour); its bytes are filled with `fill` so
// outlines can be told apart after subsetting.
inline Bytes simpleGlyph(std::size_t size, uint8_t fill) {
  ByteWriter w;
  w.u16(1);
  w.zeros(8);
  while (w.size() < size)
    w.u8(fill);
  return w.take();
}

// A composite outline referring to `components`, each with byte arguments and no scale.
inline Bytes compositeGlyph(const std::vector<uint16_t>& components) {
  ByteWriter w;
  w.u16(0xFFFF);  // numberOfContours -1
  w.zeros(8);
  for (std::size_t i = 0; i < components.size(); ++i) {
    bool more = i + 1 < components.size();
    w.u16(more ? 0x0020 : 0);
    w.u16(components[i]);
    w.u16(0);  // two byte arguments
  }
  return w.take();
}

// glyf and short-form loca tables for these outlines (each padded to an even length).
inline std::pair<Bytes, Bytes> glyfLoca(const std::vector<Bytes>& outlines) {
  ByteWriter glyf, loca;
  for (const Bytes& o : outlines) {
    loca.u16(static_cast<uint16_t>(glyf.size() / 2));
    glyf.bytes(o);
    if (glyf.size() % 2) glyf.u8(0);
  }
  loca.u16(static_cast<uint16_t>(glyf.size() / 2));
  return {glyf.take(), loca.take()};
}

}  // namespace nolt::font::testfont
