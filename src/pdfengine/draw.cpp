/*
 * Plays a page's primitives into the writer in the order page.forEach yields them. drawPage
 * handles marks itself, opening and closing marked sequences, and passes the rest to drawBox,
 * drawRun or drawPicture; the first error ends the page. drawBox hands back a gradient record for
 * each gradient fill it draws, and drawPage collects these in the same order, so records and fills
 * match by position. Text is drawn in one of three ways: as a line laid out across faces, as one
 * whole string, or glyph by glyph when tracked.
 */
#include "pdfengine/draw.h"

#include <cstring>
#include <type_traits>

#include "pdfengine/metrics.h"
#include "post/color.h"
#include "util/quote.h"

namespace nolt::pdfengine {
namespace {

// The floating divisor matters: 51 has to become 0.2, not 0.
pdf::Color sentinelColor(post::Rgb s) {
  return {s.r / 255.0, s.g / 255.0, s.b / 255.0};
}

// Big-endian, as PNG stores its numbers: 00 00 01 2C reads as 300. The caller must ensure that
// four bytes exist from `at`.
uint32_t readBE32(std::span<const uint8_t> b, std::size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

// Italic wins over bold, the same choice Engine::shapeFor makes, so a run is drawn in the face it
// was shaped with.
std::string_view familyFor(bool bold, bool italic) {
  if (italic) return kItalicFamily;
  return bold ? kBoldFamily : kRegularFamily;
}

std::pair<uint32_t, uint32_t> pngSize(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Signature, the IHDR chunk's length and type, then width and height.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    return {0, 0};
  }
  // 8 signature bytes, 4 of length and 4 of type put the width at 16 and the height at 20; the
  // check for 24 bytes covers both.
  return {readBE32(bytes, 16), readBE32(bytes, 20)};
}

Result<std::optional<post::Gradient>> drawBox(pdf::Writer& w, const Box& box, post::Rgb gradSent,
                                              post::Rgb clipSent) {
  std::optional<pdf::Color> fill = post::colorOf(box.fill);
  std::optional<pdf::Color> stroke = post::colorOf(box.stroke);
  // A clip without a fill has nothing to clip: it gets no sentinel, so the records and the
  // sentinel fills stay paired.
  if (box.clip && fill) fill = sentinelColor(clipSent);
  std::optional<post::Gradient> grad;
  // Set last, so the gradient's sentinel replaces the box's own fill, and the box is filled even
  // if `fill` held no colour.
  if (box.gradient) {
    fill = sentinelColor(gradSent);
    grad = post::Gradient{
        box.gradient->c0, box.gradient->c1, box.x, box.y, box.w, box.h, kPageH, 0, 0};
  }
  if (!fill && !stroke) return grad;
  // An explicit path takes precedence over the radius. `rounded` is declared out here because
  // `path` may point at it until the writer call is done.
  if (box.path || box.radius > 0) {
    Path rounded;
    const Path* path = box.path.get();
    if (!path) {
      rounded =
          roundedPath(box.x, box.y, box.w, box.h, box.radius, box.radius, box.radius, box.radius);
      path = &rounded;
    }
    if (auto st = w.Path(*path, fill, stroke, box.lw); !st) {
      return failure(wrap(st.error(), "rounded box"));
    }
    return grad;
  }
  if (auto st = w.Rect(fill, stroke, box.lw, box.x, box.y, box.w, box.h); !st) {
    return failure(wrap(st.error(), "rect"));
  }
  return grad;
}

Status drawRun(const Engine& e, pdf::Writer& w, const Run& run, const font::LaidLine* laid,
               const Renumbering* renumber) {
  if (run.text.empty()) return {};
  // A run whose colour does not resolve is still drawn, in the default colour.
  pdf::Color color = post::colorOf(run.color).value_or(pdf::Color{});
  std::string_view family = familyFor(run.bold, run.italic);
  // The writer is given a top, not a baseline: baseline 100 at size 9 gives 91. All three ways of
  // drawing below share it.
  double top = run.baseline - run.size;
  if (laid) {
    // Every face's glyphs on the one baseline, at the run's size.
    for (const font::LaidRun& piece : laid->runs) {
      std::vector<pdf::PlacedGlyph> placed;
      placed.reserve(piece.glyphs.size());
      // Null for pieces in the run's own face, whose glyph numbers are passed on unchanged.
      const std::unordered_map<uint16_t, uint16_t>* numbers =
          piece.face && renumber ? &(*renumber)[static_cast<std::size_t>(*piece.face)] : nullptr;
      for (const font::LaidGlyph& g : piece.glyphs) {
        uint16_t gid = g.gid;
        if (numbers) {
          auto it = numbers->find(g.gid);
          if (it == numbers->end()) return failure(errorf("glyph {} is not in the subset", g.gid));
          gid = it->second;
        }
        placed.push_back({gid, g.x, g.rise, g.text});
      }
      std::string_view pieceFamily =
          piece.face ? font::kFallbacks[static_cast<std::size_t>(*piece.face)].family : family;
      if (auto st = w.Glyphs(placed, run.x, top, pieceFamily, run.size, color); !st) return st;
    }
    return {};
  }
  if (run.tracking == 0) {
    return w.Text(font::withoutControls(run.text), run.x, top, family, run.size, color);
  }
  auto glyphs = e.shapeFor(run.bold, run.italic).Shape(run.text, run.size);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const font::GlyphRun& g = glyphs[i];
    // A skipped glyph still counts in `i`, so those after it keep their places, in step with
    // Engine::WidthTracked, which adds tracking for each glyph.
    if (g.text.empty()) continue;
    // With tracking 0.5 the third glyph moves 1.0 beyond its shaped offset.
    double x = run.x + g.dx + static_cast<double>(i) * run.tracking;
    if (auto st = w.Text(g.text, x, top, family, run.size, color); !st) {
      return failure(wrap(st.error(), "glyph " + quote(g.text)));
    }
  }
  return {};
}

Status drawPicture(pdf::Writer& w, const Picture& picture) {
  if (picture.data.empty()) return {};
  auto [pw, ph] = pngSize(picture.data);
  // No size means no PNG: nothing to draw, and nothing to divide by.
  if (pw == 0 || ph == 0) return {};
  // The writer takes int sizes; a larger value would not survive the casts below.
  if (pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) return {};
  return w.Image(picture.data, static_cast<int>(pw), static_cast<int>(ph), picture.x, picture.y,
                 picture.w, picture.h);
}

Result<std::vector<post::Gradient>> drawPage(const Engine& e, pdf::Writer& w, const Page& page,
                                             post::Rgb gradSent, post::Rgb clipSent,
                                             LaidPage laid) {
  std::vector<post::Gradient> grads;
  std::optional<Error> err;
  // On a tagged page whatever no mark encloses is an artifact: each stretch of it is one
  // artifact sequence.
  const bool tagged = page.tags != nullptr;
  bool inElement = false, inArtifact = false;
  page.forEach([&](const auto& prim) {
    using T = std::decay_t<decltype(prim)>;
    Status st;
    if constexpr (!std::is_same_v<T, Mark>) {
      if (tagged && !inElement && !inArtifact) {
        st = w.BeginMarked("", -1);
        inArtifact = true;
      }
    }
    if (!st) {
      err = st.error();
      return false;
    }
    if constexpr (std::is_same_v<T, Mark>) {
      // An open artifact has to end before an element begins. For run, mark "P", run, empty mark,
      // box, the sequences are artifact, P, artifact. `inElement` is a flag, not a depth, so an
      // element must be closed by an empty mark before the next one opens.
      if (inArtifact) st = w.EndMarked();
      inArtifact = false;
      if (st && !prim.tag.empty()) {
        st = w.BeginMarked(prim.tag, prim.mcid);
        inElement = true;
      } else if (st && inElement) {
        st = w.EndMarked();
        inElement = false;
      }
    } else if constexpr (std::is_same_v<T, Box>) {
      auto g = drawBox(w, prim, gradSent, clipSent);
      if (g && *g) grads.push_back(std::move(**g));
      if (!g) st = failure(g.error());
    } else if constexpr (std::is_same_v<T, Run>) {
      const font::LaidLine* line = nullptr;
      if (laid.lines) {
        // The run's index comes from its address, which works only while forEach passes references
        // to the stored runs and not copies.
        auto it = laid.lines->find(static_cast<std::size_t>(&prim - page.runs().data()));
        if (it != laid.lines->end()) line = &it->second;
      }
      st = drawRun(e, w, prim, line, laid.renumber);
    } else {
      st = drawPicture(w, prim);
    }
    if (!st) err = st.error();
    return st.has_value();
  });
  if (err) return failure(*err);
  // At most one of the two flags is set here, so a single end balances the page's sequences.
  if (inArtifact || inElement) {
    if (auto st = w.EndMarked(); !st) return failure(st.error());
  }
  return grads;
}

}  // namespace nolt::pdfengine
