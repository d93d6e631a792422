/*
 * Builds a smaller TrueType font from the requested glyphs, the components they refer to and glyph
 * 0, numbered afresh without gaps. compactSubset checks the required tables, completes the set of
 * kept glyphs and numbers it before rewriting an outline, because a composite may refer to a glyph
 * that comes later. One pass over that set writes outlines, offsets and metrics in the same order,
 * and head, hhea and maxp are patched to agree with them. An outline that rewriteOutline rejects
 * becomes empty, while an absent or short required table fails the whole call.
 */
#include "font/compact.h"

#include <algorithm>
#include <optional>
#include <string>

#include "font/bytes.h"
#include "font/subset.h"

namespace nolt::font {
namespace {

// Composite component flags.
constexpr uint16_t kArgsAreWords = 0x0001, kHasScale = 0x0008, kMoreComponents = 0x0020,
                   kXYScale = 0x0040, kTwoByTwo = 0x0080, kHasInstructions = 0x0100;

// One outline without its instructions, composite components renumbered; nothing when the
// outline is damaged (it is then left empty, which draws nothing rather than something wrong).
std::optional<std::vector<uint8_t>> rewriteOutline(
    std::span<const uint8_t> outline, const std::unordered_map<uint16_t, uint16_t>& renumber) {
  ByteReader r(outline);
  auto contours = r.i16(0);
  // An outline starts with 10 bytes, the contour count and the bounding box; a negative count
  // marks a composite.
  if (!contours || outline.size() < 10) return std::nullopt;
  ByteWriter w;
  if (*contours >= 0) {
    // Header, end points, then the instruction length and instructions, flags and coordinates.
    std::size_t endPts = 10 + 2 * static_cast<std::size_t>(*contours);
    // The instruction length follows two bytes per contour: with 3 contours it stands at 10 + 6 =
    // 16.
    auto insLen = r.u16(endPts);
    if (!insLen) return std::nullopt;
    std::size_t rest = endPts + 2 + *insLen;
    if (rest > outline.size()) return std::nullopt;
    // The flags and coordinates end where their counts say, before any padding of the source.
    std::size_t points = *contours == 0 ? 0 : std::size_t{r.u16(endPts - 2).value_or(0)} + 1;
    auto byteAt = [&r](std::size_t at) -> std::optional<uint8_t> {
      auto b = r.bytes(at, 1);
      return b ? std::optional<uint8_t>((*b)[0]) : std::nullopt;
    };
    // The flags alone give the size of the coordinates, so no coordinate is decoded.
    std::size_t pos = rest, xBytes = 0, yBytes = 0;
    for (std::size_t p = 0; p < points;) {
      auto flag = byteAt(pos);
      if (!flag) return std::nullopt;
      ++pos;
      std::size_t repeat = 1;
      // Bit 0x08 means the next byte holds extra repeats: a 3 there makes this flag count for 4
      // points.
      if (*flag & 0x08) {
        auto n = byteAt(pos);
        if (!n) return std::nullopt;
        ++pos;
        repeat += *n;
      }
      // A short coordinate takes one byte, one equal to the previous takes none, and another takes
      // two. Three points with flag 0x01 need 6 bytes for x and 6 for y.
      xBytes += repeat * ((*flag & 0x02) ? 1 : (*flag & 0x10) ? 0 : 2);
      yBytes += repeat * ((*flag & 0x04) ? 1 : (*flag & 0x20) ? 0 : 2);
      p += repeat;
    }
    std::size_t end = pos + xBytes + yBytes;
    if (end > outline.size()) return std::nullopt;
    w.bytes(outline.subspan(0, endPts));
    // A zero length replaces the old length and instructions, so copying resumes at `rest`.
    w.u16(0);
    w.bytes(outline.subspan(rest, end - rest));
    return w.take();
  }
  w.bytes(outline.subspan(0, 10));
  for (std::size_t pos = 10;;) {
    auto flags = r.u16(pos);
    auto glyph = r.u16(pos + 2);
    if (!flags || !glyph) return std::nullopt;
    // Flags and glyph number take 4 bytes, then come two arguments and an optional scale: word
    // arguments with a single scale give 4 + 4 + 2 = 10.
    std::size_t step = 4 + ((*flags & kArgsAreWords) ? 4 : 2);
    if (*flags & kHasScale) {
      step += 2;
    } else if (*flags & kXYScale) {
      step += 4;
    } else if (*flags & kTwoByTwo) {
      step += 8;
    }
    auto record = r.bytes(pos, step);
    auto it = renumber.find(*glyph);
    // A component without a new number rejects the whole outline, as its old number could name a
    // different glyph.
    if (!record || it == renumber.end()) return std::nullopt;
    // Instructions after the last component are not copied, so the flag announcing them must go
    // too.
    w.u16(static_cast<uint16_t>(*flags & ~kHasInstructions));
    w.u16(it->second);
    w.bytes(record->subspan(4));
    if (!(*flags & kMoreComponents)) break;
    pos += step;
  }
  return w.take();
}

}  // namespace

Result<CompactSubset> compactSubset(std::span<const uint8_t> face, const std::set<uint16_t>& glyphs,
                                    const std::map<char32_t, uint16_t>& nominal) {
  auto dir = readTableDir(face);
  if (!dir) return failure(dir.error());
  auto find = [&dir](const char* tag) -> const SfntTable* {
    auto it = dir->find(tag);
    return it == dir->end() ? nullptr : &it->second;
  };
  const SfntTable* head = find("head");
  const SfntTable* hhea = find("hhea");
  const SfntTable* hmtx = find("hmtx");
  const SfntTable* maxp = find("maxp");
  const SfntTable* glyf = find("glyf");
  const SfntTable* loca = find("loca");
  for (auto [table, tag] : {std::pair{head, "head"},
                            {hhea, "hhea"},
                            {hmtx, "hmtx"},
                            {maxp, "maxp"},
                            {glyf, "glyf"},
                            {loca, "loca"}}) {
    if (!table) return failure(errorf("subset: font has no {} table", tag));
  }
  // These lengths cover the fixed fields read and patched below, at byte 50 of head, 34 of hhea
  // and 4 of maxp.
  if (head->length < 54) return failure(Error("subset: head table is too short"));
  if (hhea->length < 36) return failure(Error("subset: hhea table is too short"));
  if (maxp->length < 6) return failure(Error("subset: maxp table is too short"));

  ByteReader r(face);
  const uint16_t glyphCount = *r.u16(maxp->offset + 4);
  const uint16_t longMetrics = *r.u16(hhea->offset + 34);
  // `longMetrics - 1` serves as an index later, so zero must be ruled out here.
  if (glyphCount == 0 || longMetrics == 0 || longMetrics > glyphCount)
    return failure(Error("subset: font has no usable metrics"));
  if (hmtx->length < 4u * longMetrics) return failure(Error("subset: hmtx table is too short"));
  // The head field at byte 50 tells whether loca holds halved 16-bit offsets or full 32-bit ones.
  auto offsets = readLoca(face, *loca, *r.i16(head->offset + 50), glyphCount);
  if (!offsets) return failure(offsets.error());
  // The end is the offset of glyph g + 1, so g must be below glyphCount. Equal or falling offsets
  // give an empty span, as does a range outside the font.
  auto outlineOf = [&](uint16_t g) -> std::span<const uint8_t> {
    std::size_t start = glyf->offset + std::size_t{(*offsets)[g]};
    std::size_t end = glyf->offset + std::size_t{(*offsets)[g + 1]};
    if (start >= end) return {};
    return r.bytes(start, end - start).value_or(std::span<const uint8_t>());
  };

  // Glyph 0, the glyphs drawn, and every component they are built from.
  std::set<uint16_t> kept{0};
  std::vector<uint16_t> work{0};
  for (uint16_t g : glyphs) {
    if (g < glyphCount && kept.insert(g).second) work.push_back(g);
  }
  // A glyph enters `work` only when it is new to `kept`, so composites that refer to each other in
  // a circle still come to an end.
  while (!work.empty()) {
    uint16_t g = work.back();
    work.pop_back();
    std::span<const uint8_t> o = outlineOf(g);
    for (uint16_t c : compositeComponents(o, 0, o.size())) {
      if (c < glyphCount && kept.insert(c).second) work.push_back(c);
    }
  }
  CompactSubset out;
  // The set is sorted, so glyph 0 stays 0 and the order is kept: {0, 5, 9} becomes 0, 1, 2.
  for (uint16_t g : kept)
    out.glyphs.emplace(g, static_cast<uint16_t>(out.glyphs.size()));

  ByteWriter newGlyf, newHmtx;
  std::vector<uint32_t> placed;
  for (uint16_t g : kept) {
    // A glyph that writes no outline gets the same offset as the next one, which is how loca marks
    // it empty.
    placed.push_back(static_cast<uint32_t>(newGlyf.size()));
    if (std::span<const uint8_t> o = outlineOf(g); !o.empty()) {
      if (auto rewritten = rewriteOutline(o, out.glyphs)) newGlyf.bytes(*rewritten);
      // Even offsets can be halved for the short loca format without loss.
      if (newGlyf.size() % 2 != 0) newGlyf.u8(0);
    }
    // Glyphs past the last long metric share its advance and keep their own side bearing.
    std::size_t metric = std::min<std::size_t>(g, longMetrics - 1u);
    uint16_t advance = r.u16(hmtx->offset + 4 * metric).value_or(0);
    // With 3 long metrics, glyph 5 takes the advance of metric 2 and its bearing from byte 4 * 3 +
    // 2 * 2 = 16 of hmtx.
    std::size_t lsbAt = g < longMetrics ? hmtx->offset + 4 * std::size_t{g} + 2
                                        : hmtx->offset + 4u * longMetrics + 2 * (g - longMetrics);
    uint16_t lsb =
        lsbAt + 2 <= hmtx->offset + std::size_t{hmtx->length} ? r.u16(lsbAt).value_or(0) : 0;
    // Each kept glyph gets a full metric, which is why hhea's count is later set to the glyph
    // count.
    newHmtx.u16(advance);
    newHmtx.u16(lsb);
  }
  // loca needs one offset more than there are glyphs, to end the last outline.
  placed.push_back(static_cast<uint32_t>(newGlyf.size()));
  // The largest even offset within the limit, 0x1FFFE, halves to 0xFFFF and still fits 16 bits.
  const bool shortLoca = placed.back() <= 0x1FFFF;
  ByteWriter newLoca;
  for (uint32_t off : placed) {
    if (shortLoca) {
      newLoca.u16(static_cast<uint16_t>(off / 2));
    } else {
      newLoca.u32(off);
    }
  }

  const auto count = static_cast<uint16_t>(kept.size());
  auto patch16 = [](std::vector<uint8_t>& t, std::size_t at, uint16_t v) {
    t[at] = static_cast<uint8_t>(v >> 8);
    t[at + 1] = static_cast<uint8_t>(v);
  };
  auto copy = [&](const SfntTable& t) {
    auto b = r.bytes(t.offset, t.length).value_or(std::span<const uint8_t>());
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  std::vector<uint8_t> newHead = copy(*head);
  // The checksum adjustment in head must be zero while the font's sum is taken; the real value is
  // set at the end.
  std::fill_n(newHead.begin() + 8, 4, uint8_t{0});
  patch16(newHead, 50, shortLoca ? 0 : 1);
  std::vector<uint8_t> newHhea = copy(*hhea);
  patch16(newHhea, 34, count);
  std::vector<uint8_t> newMaxp = copy(*maxp);
  patch16(newMaxp, 4, count);

  CharMap map;
  CodePoints characters;
  // Characters whose glyph was not kept get no entry; the others point to the new number.
  for (const auto& [c, g] : nominal) {
    auto it = out.glyphs.find(g);
    if (it == out.glyphs.end()) continue;
    map.emplace(c, it->second);
    characters.insert(c);
  }
  auto cmap = buildCmap(map, characters, std::vector<bool>(count, true));
  if (!cmap) return failure(cmap.error());

  ByteWriter post;  // version 3: no glyph names
  post.u32(0x00030000);
  // Seven zero words complete the 32-byte header, which is the whole table in version 3.
  for (int i = 0; i < 7; ++i)
    post.u32(0);

  std::vector<SfntOut> tables;
  tables.push_back({"cmap", std::move(*cmap)});
  tables.push_back({"glyf", newGlyf.take()});
  tables.push_back({"head", std::move(newHead)});
  tables.push_back({"hhea", std::move(newHhea)});
  tables.push_back({"hmtx", newHmtx.take()});
  tables.push_back({"loca", newLoca.take()});
  tables.push_back({"maxp", std::move(newMaxp)});
  tables.push_back({"post", post.take()});
  // The names carry the face's copyright and licence, which travel with every copy of it.
  for (const char* tag : {"OS/2", "name"}) {
    if (const SfntTable* t = find(tag)) tables.push_back({tag, copy(*t)});
  }
  auto font = encodeSfnt(std::move(tables));
  if (!font) return failure(font.error());
  // This comes last because the adjustment depends on the bytes of the finished font.
  if (auto st = applyCheckSumAdjustment(*font); !st) return failure(st.error());
  out.bytes = std::move(*font);
  return out;
}

}  // namespace nolt::font
