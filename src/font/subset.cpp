/*
 * Cuts a TrueType face down to the outlines a set of characters needs and writes the result as a
 * new font file. subsetFace drives the work: it reads the table directory and glyph offsets, marks
 * the wanted glyphs in one flag vector and extends the marks through composite glyphs. compactGlyf
 * and buildCmap both read that vector, so the closure has to be finished before either runs.
 * encodeSfnt then lays out the tables, and applyCheckSumAdjustment comes last because it sums the
 * finished bytes. Failures travel back as Result errors.
 */
#include "font/subset.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "font/bytes.h"
#include "util/quote.h"

namespace nolt::font {
namespace {

// One directory record of the font being written.
struct Entry {
  std::string tag;
  uint32_t checksum = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// One character-to-glyph mapping of the new character map.
struct Pair {
  uint16_t cp = 0;
  uint16_t gid = 0;
};

// One segment of the new format-4 character map; glyph = code point + delta (mod 65536).
struct Seg {
  uint16_t first = 0;
  uint16_t last = 0;
  uint16_t delta = 0;
};

// floor(log2 n) for n > 0.
unsigned floorLog2(std::size_t n) {
  // Zero would wrap to a huge shift count. Both callers pass at least 1: buildCmap has its closing
  // segment, and encodeSfnt refuses an empty table list.
  return static_cast<unsigned>(std::bit_width(n) - 1);
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t pad4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

// A table of the directory that readTableDir returned (which checked its range).
std::vector<uint8_t> copyTable(std::span<const uint8_t> data, const SfntTable& t) {
  auto bytes = ByteReader(data).bytes(t.offset, t.length).value_or(std::span<const uint8_t>());
  return {bytes.begin(), bytes.end()};
}

// A version 3.0 post table (no glyph names). The style fields describe the face, so they are
// taken from the source post table when it has them: a proportional face must not claim to be
// fixed-pitch, nor an italic one to be upright.
std::vector<uint8_t> buildPost(std::span<const uint8_t> data, const SfntTable* source) {
  ByteWriter w;
  w.u32(0x00030000);
  std::optional<std::span<const uint8_t>> style;
  // The 16 bytes are the 4-byte version, which is skipped, and the 12 style bytes. A shorter
  // source table gets zeros instead.
  if (source && source->length >= 16) style = ByteReader(data).bytes(source->offset + 4, 12);
  // Zero words written one by one: g++ 12 misreads a zero fill inlined this deep as overflowing.
  if (style) {
    w.bytes(*style);  // italicAngle, underlinePosition, underlineThickness, isFixedPitch
  } else {
    for (int i = 0; i < 3; ++i)
      w.u32(0);
  }
  // Either branch above wrote 12 bytes, so the table comes to 4 + 12 + 16 = 32 bytes.
  for (int i = 0; i < 4; ++i)
    w.u32(0);  // the memory usage hints
  return w.take();
}

}  // namespace

uint32_t tableChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Bytes past the end count as zero: a tail of 01 02 03 makes the word 0x01020300.
      word = word << 8 | (i + k < data.size() ? data[i + k] : 0);
    }
    // Unsigned overflow is intended: the sum is defined modulo 2^32.
    sum += word;
  }
  return sum;
}

Result<std::map<std::string, SfntTable>> readTableDir(std::span<const uint8_t> data) {
  ByteReader r(data);
  if (data.size() < 12) return failure(Error("subset: font too short"));
  uint16_t count = *r.u16(4);
  std::map<std::string, SfntTable> dir;
  for (std::size_t i = 0; i < count; ++i) {
    // Records of 16 bytes follow the 12-byte header, so record 2 starts at 44. The checksum at rec
    // + 4 is not read or verified.
    std::size_t rec = 12 + 16 * i;
    if (!r.has(rec, 16)) return failure(Error("subset: truncated table directory"));
    SfntTable t{*r.tag(rec), *r.u32(rec + 8), *r.u32(rec + 12)};
    if (!r.has(t.offset, t.length)) {
      return failure(errorf("subset: table {} runs past the end of the font", quote(t.tag)));
    }
    // When a tag is repeated, the last record wins.
    dir[t.tag] = t;
  }
  return dir;
}

Result<std::vector<uint32_t>> readLoca(std::span<const uint8_t> data, const SfntTable& loca,
                                       int format, uint32_t glyphCount) {
  std::size_t width = format == 1 ? 4 : 2;
  // The extra entry marks where the last glyph ends.
  std::size_t count = std::size_t{glyphCount} + 1;
  ByteReader r(data);
  // Both the declared table length and the data itself must hold the offsets; the unchecked
  // dereferences below rely on it.
  if (loca.length < width * count || !r.has(loca.offset, width * count)) {
    return failure(Error("subset: loca table is too short for maxp.numGlyphs"));
  }
  std::vector<uint32_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A short entry of 50 means byte 100. The offsets are not checked for order or against glyf,
    // so users of the result must handle start >= end and ends beyond the data.
    offsets[i] =
        format == 1 ? *r.u32(loca.offset + 4 * i) : 2 * uint32_t{*r.u16(loca.offset + 2 * i)};
  }
  return offsets;
}

std::vector<uint16_t> compositeComponents(std::span<const uint8_t> data, std::size_t start,
                                          std::size_t end) {
  std::vector<uint16_t> out;
  ByteReader r(data);
  // The outline header takes 10 bytes: a contour count, negative for a composite, and four
  // bounding box values.
  if (end < start || end - start < 10 || end > data.size()) return out;
  if (*r.i16(start) >= 0) return out;  // a simple outline
  for (std::size_t pos = start + 10; pos + 4 <= end;) {
    uint16_t flags = *r.u16(pos);
    out.push_back(*r.u16(pos + 2));
    // A component record is flags and glyph index (4 bytes), two arguments (4 bytes as words, 2 as
    // bytes), then an optional transform of 2, 4 or 8 bytes. Flags 0x0029 mean word arguments, a
    // single scale and more to come, so the step is 4 + 4 + 2 = 10.
    std::size_t step = 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) {
      step += 2;
    } else if (flags & 0x0040) {
      step += 4;
    } else if (flags & 0x0080) {
      step += 8;
    }
    // Bit 0x0020 says another component follows. If the outline ends early, the loop condition
    // stops the walk and the components found so far are returned.
    if (!(flags & 0x0020)) break;
    pos += step;
  }
  return out;
}

CompactGlyf compactGlyf(std::span<const uint8_t> data, std::size_t glyfOffset,
                        const std::vector<uint32_t>& offsets, const std::vector<bool>& kept) {
  std::size_t n = offsets.empty() ? 0 : std::min(kept.size(), offsets.size() - 1);
  ByteReader r(data);
  ByteWriter glyf;
  std::vector<std::size_t> placed(n + 1);
  for (std::size_t g = 0; g < n; ++g) {
    // Recorded before the skips below, so a dropped glyph gets the same offset as its successor
    // and reads as empty. Keeping glyphs 0 and 2 of three, with 10 and 7 bytes, gives offsets 0,
    // 10, 10 and 18.
    placed[g] = glyf.size();
    if (!kept[g]) continue;
    std::size_t start = glyfOffset + offsets[g];
    std::size_t end = glyfOffset + offsets[g + 1];
    if (start >= end) continue;
    auto outline = r.bytes(start, end - start);
    if (!outline) continue;
    glyf.bytes(*outline);
    // Short loca entries store half the offset, which works only for even offsets.
    if (glyf.size() % 2 != 0) glyf.u8(0);
  }
  placed[n] = glyf.size();

  CompactGlyf out;
  ByteWriter loca;
  // The offsets never decrease, so testing the last one covers them all. Halved, the largest that
  // passes is 0xFFFF.
  if (placed[n] % 2 == 0 && placed[n] <= 0x1FFFF) {
    for (std::size_t off : placed)
      loca.u16(static_cast<uint16_t>(off / 2));
    out.indexToLocFormat = 0;
  } else {
    for (std::size_t off : placed)
      loca.u32(static_cast<uint32_t>(off));
    out.indexToLocFormat = 1;
  }
  out.glyf = glyf.take();
  out.loca = loca.take();
  return out;
}

Result<std::vector<uint8_t>> buildCmap(const CharMap& cmap, const CodePoints& characters,
                                       const std::vector<bool>& kept) {
  std::vector<Pair> pairs;
  for (char32_t c : characters) {
    // A format-4 map cannot hold a character above U+FFFF: such a character is left out of the
    // map (its glyph stays in the subset when it was drawn), rather than costing the document
    // the whole face. U+FFFF belongs to the closing segment every format-4 map ends with.
    if (c >= 0xFFFF) continue;
    auto it = cmap.find(c);
    // A character without a kept glyph gets no entry, so the new map never leads to an outline
    // that was dropped.
    if (it == cmap.end() || it->second >= kept.size() || !kept[it->second]) continue;
    pairs.push_back(Pair{static_cast<uint16_t>(c), it->second});
  }
  std::sort(pairs.begin(), pairs.end(), [](Pair a, Pair b) { return a.cp < b.cp; });

  std::vector<Seg> segs;
  for (Pair p : pairs) {
    // The difference wraps modulo 65536: character 65 with glyph 36 gives 65507, and 65 + 65507
    // wraps back to 36.
    auto delta = static_cast<uint16_t>(p.gid - p.cp);
    // A run grows only while characters are adjacent and their glyphs advance in step. With 65 to
    // 36, 66 to 37 and 67 to 50, the first two share a segment and 67 starts another. This needs
    // the pairs in ascending order.
    if (!segs.empty() && p.cp == segs.back().last + 1 && delta == segs.back().delta) {
      segs.back().last = p.cp;
    } else {
      segs.push_back(Seg{p.cp, p.cp, delta});
    }
  }
  // Delta 1 wraps 0xFFFF to glyph 0. This segment also keeps n at 1 or more when no character was
  // mapped.
  segs.push_back(Seg{0xFFFF, 0xFFFF, 1});

  std::size_t n = segs.size();
  // 14 header bytes, the 2-byte pad and four 16-bit values per segment. The length field has 16
  // bits, so at most 8189 segments fit.
  std::size_t length = 16 + 8 * n;
  if (length > 0xFFFF) return failure(Error("subset: character map is too large"));
  // Binary search hints for readers: 5 segments give searchRange 8, entrySelector 2 and rangeShift
  // 10 - 8 = 2.
  std::size_t searchRange = 2 * (std::size_t{1} << floorLog2(n));

  ByteWriter w;
  w.u16(0);  // version
  w.u16(1);  // one encoding record: Windows, Unicode BMP
  w.u16(3);
  w.u16(1);
  // The subtable starts after the 4-byte cmap header and this 8-byte record.
  w.u32(12);
  w.u16(4);
  w.u16(static_cast<uint16_t>(length));
  w.u16(0);  // language
  w.u16(static_cast<uint16_t>(2 * n));
  w.u16(static_cast<uint16_t>(searchRange));
  w.u16(static_cast<uint16_t>(floorLog2(n)));
  w.u16(static_cast<uint16_t>(2 * n - searchRange));
  for (const Seg& s : segs)
    w.u16(s.last);
  w.u16(0);  // reserved pad
  for (const Seg& s : segs)
    w.u16(s.first);
  for (const Seg& s : segs)
    w.u16(s.delta);
  w.zeros(2 * n);  // idRangeOffset: every glyph comes from its delta
  return w.take();
}

Result<std::vector<uint8_t>> encodeSfnt(std::vector<SfntOut> tables) {
  if (tables.empty()) return failure(Error("subset: no tables to write"));
  // The directory must be in ascending tag order. Entries and table bodies are both produced from
  // this order, which keeps the offsets matched to the data.
  std::sort(tables.begin(), tables.end(),
            [](const SfntOut& a, const SfntOut& b) { return a.tag < b.tag; });
  std::size_t n = tables.size();
  std::size_t total = 12 + 16 * n;
  std::vector<Entry> entries;
  for (const SfntOut& t : tables) {
    entries.push_back(Entry{t.tag, tableChecksum(t.data), static_cast<uint32_t>(total),
                            static_cast<uint32_t>(t.data.size())});
    // The offset moves on by the padded size while the entry keeps the true length: a 5-byte table
    // at 172 puts the next one at 180.
    total += pad4(t.data.size());
    // The casts above may have truncated, but this returns before the entries are used.
    if (n > 0xFFFF || t.data.size() > std::numeric_limits<uint32_t>::max() ||
        total > std::numeric_limits<uint32_t>::max()) {
      return failure(Error("subset: font is too large to write"));
    }
  }

  // For 10 tables this is 128, with entrySelector 3 and rangeShift 160 - 128 = 32.
  std::size_t searchRange = 16 * (std::size_t{1} << floorLog2(n));
  ByteWriter w;
  w.data().reserve(total);
  w.u32(0x00010000);
  w.u16(static_cast<uint16_t>(n));
  w.u16(static_cast<uint16_t>(searchRange));
  w.u16(static_cast<uint16_t>(floorLog2(n)));
  w.u16(static_cast<uint16_t>(16 * n - searchRange));
  for (const Entry& e : entries) {
    w.tag(e.tag);
    w.u32(e.checksum);
    w.u32(e.offset);
    w.u32(e.length);
  }
  for (const SfntOut& t : tables) {
    w.bytes(t.data);
    // tableChecksum also counts missing tail bytes as zero, so each recorded checksum holds for
    // the padded table too.
    w.zeros(pad4(t.data.size()) - t.data.size());
  }
  return w.take();
}

Status applyCheckSumAdjustment(std::vector<uint8_t>& font) {
  ByteReader r(font);
  std::optional<std::size_t> head;
  // A font shorter than its header counts as having no records and ends in the missing head error.
  std::size_t count = font.size() >= 12 ? *r.u16(4) : 0;
  for (std::size_t i = 0; i < count && !head; ++i) {
    std::size_t rec = 12 + 16 * i;
    if (r.has(rec, 16) && *r.tag(rec) == "head") head = *r.u32(rec + 8);
  }
  if (!head) return failure(Error("subset: built font without a head table"));
  if (!r.has(*head, 12)) return failure(Error("subset: head table offset is out of range"));
  // The field must be zero while the font is summed, or its old value would enter the result.
  std::fill_n(font.begin() + static_cast<std::ptrdiff_t>(*head + 8), 4, uint8_t{0});
  // The subtraction wraps as the sum does. Storing the result adds exactly the missing amount,
  // provided head is 4-byte aligned, as encodeSfnt places it, so that the field is one whole word
  // of the sum.
  uint32_t adjustment = 0xB1B0AFBA - tableChecksum(font);
  for (std::size_t k = 0; k < 4; ++k) {
    font[*head + 8 + k] = static_cast<uint8_t>(adjustment >> (24 - 8 * k));
  }
  return {};
}

Result<std::vector<uint8_t>> subsetFace(std::span<const uint8_t> face, const CharMap& cmap,
                                        const CodePoints& characters) {
  auto dir = readTableDir(face);
  if (!dir) return failure(dir.error());
  // The pointers refer into dir, which must stay unchanged while they are in use.
  auto find = [&dir](const char* tag) -> const SfntTable* {
    auto it = dir->find(tag);
    return it == dir->end() ? nullptr : &it->second;
  };
  const SfntTable* head = find("head");
  const SfntTable* maxp = find("maxp");
  const SfntTable* glyfTable = find("glyf");
  const SfntTable* locaTable = find("loca");
  if (!head) return failure(Error("subset: font has no head table"));
  if (!maxp) return failure(Error("subset: font has no maxp table"));
  if (!glyfTable) return failure(Error("subset: font has no glyf table"));
  if (!locaTable) return failure(Error("subset: font has no loca table"));
  // indexToLocFormat occupies bytes 50 and 51; the read below and the writes into newHead depend
  // on this length.
  if (head->length < 52) return failure(Error("subset: head table is too short"));
  if (maxp->length < 6) return failure(Error("subset: maxp table is too short"));

  ByteReader r(face);
  uint16_t glyphCount = *r.u16(maxp->offset + 4);
  if (glyphCount == 0) return failure(Error("subset: font has no glyphs"));
  int16_t format = *r.i16(head->offset + 50);
  auto offsets = readLoca(face, *locaTable, format, glyphCount);
  if (!offsets) return failure(offsets.error());

  std::vector<bool> kept(glyphCount);
  // Glyph 0 is the missing-glyph shape, needed for characters the new map does not hold.
  kept[0] = true;
  for (char32_t c : characters) {
    auto it = cmap.find(c);
    if (it != cmap.end() && it->second < glyphCount) kept[it->second] = true;
  }

  // Close over composite glyphs. Outlines of a sound font never overlap, so the kept outlines
  // add up to at most the font's size; a loca that points many glyphs at the same bytes is
  // refused before it can multiply the output.
  std::vector<uint16_t> work;
  for (std::size_t g = 0; g < glyphCount; ++g) {
    if (kept[g]) work.push_back(static_cast<uint16_t>(g));
  }
  std::size_t outlineBytes = 0;
  // A glyph is queued only when its flag turns true, so composites that refer to each other still
  // come to an end.
  while (!work.empty()) {
    uint16_t g = work.back();
    work.pop_back();
    std::size_t start = glyfTable->offset + std::size_t{(*offsets)[g]};
    std::size_t end = glyfTable->offset + std::size_t{(*offsets)[g + 1]};
    if (start >= end) continue;
    // An outline running past the face is not counted: compositeComponents finds nothing in it and
    // compactGlyf leaves it empty.
    if (end <= face.size()) {
      outlineBytes += end - start;
      if (outlineBytes > face.size()) return failure(Error("subset: glyph outlines overlap"));
    }
    for (uint16_t component : compositeComponents(face, start, end)) {
      if (component < glyphCount && !kept[component]) {
        kept[component] = true;
        work.push_back(component);
      }
    }
  }

  CompactGlyf compact = compactGlyf(face, glyfTable->offset, *offsets, kept);
  auto newCmap = buildCmap(cmap, characters, kept);
  if (!newCmap) return failure(newCmap.error());

  std::vector<uint8_t> newHead = copyTable(face, *head);
  // encodeSfnt must compute head's own checksum with this field at zero.
  std::fill_n(newHead.begin() + 8, 4, uint8_t{0});
  // compactGlyf may pick another loca form than the source had, so the format is rewritten, high
  // byte first.
  newHead[50] = static_cast<uint8_t>(compact.indexToLocFormat >> 8);
  newHead[51] = static_cast<uint8_t>(compact.indexToLocFormat);

  std::vector<SfntOut> tables;
  tables.push_back({"cmap", std::move(*newCmap)});
  tables.push_back({"glyf", std::move(compact.glyf)});
  tables.push_back({"head", std::move(newHead)});
  tables.push_back({"loca", std::move(compact.loca)});
  // The glyph count still holds because the new loca keeps an entry for every glyph, dropped ones
  // included.
  tables.push_back({"maxp", copyTable(face, *maxp)});
  tables.push_back({"post", buildPost(face, find("post"))});
  for (const char* tag : {"hhea", "hmtx", "name", "OS/2"}) {
    if (const SfntTable* t = find(tag)) tables.push_back({tag, copyTable(face, *t)});
  }
  auto font = encodeSfnt(std::move(tables));
  if (!font) return failure(font.error());
  if (auto st = applyCheckSumAdjustment(*font); !st) return failure(st.error());
  return std::move(*font);
}

}  // namespace nolt::font
