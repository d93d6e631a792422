/*
 * Splits text between a primary shaper and fallback faces and places the glyphs that come back.
 * classify decodes the text into one Char per character with its face; Shape and Lay cut that list
 * into runs of one face and add up advances in points. Shape keeps logical order and needs
 * classify only when the primary shaper returns glyph 0. Lay places runs in visual order from the
 * bidi levels, then lists them in logical order. A null fallbacks_ leaves every Char on the
 * primary face, so the fallback branches are not entered.
 */
#include "font/chain.h"

#include <algorithm>
#include <map>
#include <set>

#include "font/bidi.h"
#include "util/utf8.h"

namespace nolt::font {
namespace {

constexpr int kPrimary = -1;

// Characters that belong to the letter before them and so stay in its face's run: joiners,
// variation selectors and the common combining marks; and the spaces between words, which keep a
// phrase in one run, so HarfBuzz shapes it whole and readers copy it out as one piece of text.
bool clingsToPrevious(char32_t c) {
  return c == 0x200C || c == 0x200D || (c >= 0x0300 && c <= 0x036F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == U' ' || c == 0x00A0;
}

std::string utf8Of(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps)
    utf8::append(out, c);
  return out;
}

// The cluster starts of a HarfBuzz run in logical order.
std::vector<uint32_t> clusterStarts(const std::vector<ShapedGlyph>& glyphs) {
  // The set sorts and drops repeats; HarfBuzz returns the clusters of a right-to-left run in
  // falling order.
  std::set<uint32_t> starts;
  for (const ShapedGlyph& g : glyphs)
    starts.insert(g.cluster);
  return {starts.begin(), starts.end()};
}

// Where the cluster that starts at `start` ends: the next cluster's start, or `end`.
uint32_t clusterEnd(const std::vector<uint32_t>& starts, uint32_t start, uint32_t end) {
  // With starts {0, 2, 3} and `end` 5, the cluster at 0 ends at 2 and the one at 3 ends at 5.
  auto it = std::upper_bound(starts.begin(), starts.end(), start);
  return it == starts.end() ? end : std::min(*it, end);
}

}  // namespace

std::vector<FaceChain::Char> FaceChain::classify(std::string_view text) const {
  std::vector<Char> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    pos += r.width;
    Char ch{r.value, r.value, {}, kPrimary};
    // A control copies out as a space too, but `source` keeps it for the bidi step. It stays on
    // the primary face and so ends a fallback run.
    if (r.valid && isControl(r.value)) {
      ch.c = U' ';
      ch.text = " ";
      chars.push_back(std::move(ch));
      continue;
    }
    // Filled before a face is chosen, so a character drawn as the box still copies out as itself.
    utf8::append(ch.text, r.value);
    std::optional<Fallback> f;
    // Asked before the primary face, which would otherwise take the space inside a fallback phrase
    // and split the run.
    if (!chars.empty() && chars.back().face != kPrimary && clingsToPrevious(r.value)) {
      auto prev = static_cast<Fallback>(chars.back().face);
      if (fallbacks_->face(prev)->shaping->has(r.value)) f = prev;
    }
    if (!f && primary_->cmap.contains(r.value)) {
      chars.push_back(std::move(ch));
      continue;
    }
    if (!f && fallbacks_) f = fallbacks_->faceFor(r.value, bold_);
    if (f) {
      ch.face = static_cast<int>(*f);
    } else {
      // The face stays kPrimary, so the primary shaper draws the box.
      ch.c = kReplacementBox;
    }
    chars.push_back(std::move(ch));
  }
  return chars;
}

bool FaceChain::PrimaryOnly(std::string_view text) const {
  for (std::size_t pos = 0; pos < text.size();) {
    utf8::Rune r = utf8::decode(text, pos);
    pos += r.width;
    if (!r.valid) return false;
    if (!isControl(r.value) && !primary_->cmap.contains(r.value)) return false;
  }
  return true;
}

bool FaceChain::Draws(char32_t c) const {
  if (isControl(c) || primary_->cmap.contains(c)) return true;
  return fallbacks_ && fallbacks_->faceFor(c, bold_).has_value();
}

// Builds the runs only when the primary shaper reports a missing character; the end of the last
// cluster is then the width.
double FaceChain::ShapeWidth(std::string_view text, double sizePt) const {
  bool missing = false;
  double w = primary_->ShapeWidth(text, sizePt, &missing);
  if (!missing) return w;
  auto runs = Shape(text, sizePt);
  return runs.empty() ? 0 : runs.back().dx + runs.back().advance;
}

std::vector<GlyphRun> FaceChain::Shape(std::string_view text, double sizePt) const {
  std::vector<GlyphRun> runs = primary_->Shape(text, sizePt);
  bool missing = false;
  for (const GlyphRun& r : runs)
    missing = missing || r.gid == 0;
  if (!missing) return runs;
  // The first result is dropped whole, because a fallback segment shifts the position of
  // everything after it.
  runs.clear();

  std::vector<Char> chars = classify(text);
  double pen = 0;
  for (std::size_t lo = 0; lo < chars.size();) {
    std::size_t hi = lo;
    while (hi < chars.size() && chars[hi].face == chars[lo].face)
      ++hi;
    std::u32string seg;
    for (std::size_t i = lo; i < hi; ++i)
      seg.push_back(chars[i].c);
    if (chars[lo].face == kPrimary) {
      std::size_t at = lo;
      for (GlyphRun& g : primary_->Shape(utf8Of(seg), sizePt)) {
        // The shaper saw substituted characters, so its text serves only as a count, and the
        // original text is taken from the Chars. With `at` 4, a ligature of two characters takes
        // entries 4 and 5 and moves `at` to 6.
        std::size_t n = utf8::count(g.text);
        g.text.clear();
        for (std::size_t k = at; k < std::min(at + n, hi); ++k)
          g.text += chars[k].text;
        at += n;
        g.dx += pen;
        runs.push_back(std::move(g));
      }
      if (!runs.empty()) pen = runs.back().dx + runs.back().advance;
    } else {
      const FallbackFace* face = fallbacks_->face(static_cast<Fallback>(chars[lo].face));
      // HarfBuzz advances are in font units: at 10 pt and 1000 units per em, 600 becomes 6 pt.
      const double scale = sizePt / face->shaping->upem();
      auto glyphs = face->shaping->Shape(seg, hasRightToLeft(seg));
      // Keyed by cluster, the map brings right-to-left glyphs back to logical order and sums the
      // advances within a cluster. It keeps the id of the first glyph only.
      std::map<uint32_t, GlyphRun> clusters;
      for (const ShapedGlyph& g : glyphs) {
        auto [it, added] = clusters.try_emplace(g.cluster);
        if (added) it->second.gid = g.gid;
        it->second.advance += g.xAdvance * scale;
      }
      std::vector<uint32_t> starts = clusterStarts(glyphs);
      for (auto& [start, run] : clusters) {
        uint32_t end = clusterEnd(starts, start, static_cast<uint32_t>(seg.size()));
        for (std::size_t k = lo + start; k < lo + end; ++k)
          run.text += chars[k].text;
        run.dx = pen;
        pen += run.advance;
        runs.push_back(std::move(run));
      }
    }
    lo = hi;
  }
  return runs;
}

LaidLine FaceChain::Lay(std::string_view text, double sizePt, double tracking) const {
  LaidLine line;
  std::vector<Char> chars = classify(text);
  if (chars.empty()) return line;
  std::u32string sources;
  for (const Char& ch : chars)
    sources.push_back(ch.source);
  BidiLine bidi;
  // Levels come from the characters as written, so a Hebrew letter drawn as the box still runs
  // right to left.
  if (hasRightToLeft(sources)) {
    bidi = bidiLine(sources);
  } else {
    bidi.levels.assign(chars.size(), 0);
    for (uint32_t i = 0; i < chars.size(); ++i)
      bidi.visualToLogical.push_back(i);
  }

  // `pen` holds advances and `extra` the tracking so far; kept apart, the tracking enters each
  // glyph's x just once.
  double pen = 0, extra = 0;
  const std::size_t n = chars.size();
  for (std::size_t v = 0; v < n;) {
    // A run: visually adjacent characters of one face and level that are logical neighbours too.
    const uint32_t first = bidi.visualToLogical[v];
    const bool rtl = bidi.levels[first] % 2 == 1;
    std::size_t w = v + 1;
    while (w < n) {
      uint32_t prev = bidi.visualToLogical[w - 1], cur = bidi.visualToLogical[w];
      if (chars[cur].face != chars[first].face || bidi.levels[cur] != bidi.levels[first] ||
          cur != (rtl ? prev - 1 : prev + 1)) {
        break;
      }
      ++w;
    }
    // Logical indices fall along a right-to-left run: visual order 7, 6, 5 gives `lo` 5 and `hi`
    // 8.
    const uint32_t lo = rtl ? bidi.visualToLogical[w - 1] : first;
    const uint32_t hi = (rtl ? first : bidi.visualToLogical[w - 1]) + 1;
    LaidRun run;
    run.logicalStart = lo;
    if (chars[first].face == kPrimary) {
      // Visual order for our own shaper: a right-to-left run reversed, its brackets mirrored.
      std::vector<uint32_t> order;
      for (std::size_t k = v; k < w; ++k)
        order.push_back(bidi.visualToLogical[k]);
      for (uint32_t i : order)
        run.shaped.push_back(rtl ? mirrored(chars[i].c) : chars[i].c);
      const double start = pen;
      std::size_t at = 0;
      for (const GlyphRun& g : primary_->Shape(utf8Of(run.shaped), sizePt)) {
        LaidGlyph lg{static_cast<uint16_t>(g.gid), start + g.dx + extra, 0, {}};
        std::size_t count = utf8::count(g.text);
        // `at` counts in visual order here, so `order` leads back to the Char.
        for (std::size_t k = at; k < std::min(at + count, order.size()); ++k)
          lg.text += chars[order[k]].text;
        at += count;
        extra += tracking;
        pen = start + g.dx + g.advance;
        run.glyphs.push_back(std::move(lg));
      }
    } else {
      run.face = static_cast<Fallback>(chars[first].face);
      const FallbackFace* face = fallbacks_->face(*run.face);
      const double scale = sizePt / face->shaping->upem();
      // HarfBuzz takes logical order and turns a right-to-left run itself, so its cluster numbers
      // count from `lo`.
      for (uint32_t i = lo; i < hi; ++i)
        run.shaped.push_back(chars[i].c);
      auto glyphs = face->shaping->Shape(run.shaped, rtl);
      std::vector<uint32_t> starts = clusterStarts(glyphs);
      std::set<uint32_t> seen;
      for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const ShapedGlyph& g = glyphs[k];
        // The offsets move this glyph alone; `pen` advances without them.
        LaidGlyph lg{g.gid, pen + g.xOffset * scale + extra, g.yOffset * scale, {}};
        if (seen.insert(g.cluster).second) {
          uint32_t end = clusterEnd(starts, g.cluster, hi - lo);
          for (uint32_t c = lo + g.cluster; c < lo + end; ++c)
            lg.text.insert(rtl ? 0 : lg.text.size(), chars[c].text);
        }
        pen += g.xAdvance * scale;
        // Tracking waits for the last glyph of a cluster, so a mark is not pulled off its letter.
        if (k + 1 == glyphs.size() || glyphs[k + 1].cluster != g.cluster) extra += tracking;
        run.glyphs.push_back(std::move(lg));
      }
    }
    line.runs.push_back(std::move(run));
    v = w;
  }
  // Tracking after the last cluster counts too: three clusters at 0.5 add 1.5.
  line.width = pen + extra;
  // Each glyph already holds its x from the line's start, so sorting the runs moves nothing.
  std::stable_sort(line.runs.begin(), line.runs.end(), [](const LaidRun& a, const LaidRun& b) {
    return a.logicalStart < b.logicalStart;
  });
  return line;
}

}  // namespace nolt::font
