/*
 * Turns one quotation input into the bytes of a finished PDF. Engine::Render composes the pages,
 * gathers the characters and glyphs they use, embeds faces cut to those, and draws each page
 * through the writer; the closed file is then rewritten by the clip and gradient passes, the width
 * repair and the archival step. Gathering must come before embedding, and embedding before
 * drawing, because fallback glyphs are renumbered on the way. Per-page results sit in vectors
 * indexed by page position. A failing step ends the render with its error, except a failed compact
 * subset, which falls back to the whole face.
 */
#include "pdfengine/pipeline.h"

#include "font/compact.h"
#include "font/embed.h"
#include "pdf/writer.h"
#include "pdfengine/compose.h"
#include "pdfengine/draw.h"
#include "pdfengine/engine.h"
#include "pdfengine/structure.h"
#include "post/amend.h"
#include "post/archive.h"
#include "post/batch.h"
#include "post/clips.h"
#include "post/gradient.h"
#include "post/sentinel.h"
#include "post/widths.h"
#include "util/utf8.h"

#include <type_traits>

namespace nolt::pdfengine {

font::CodePoints& GlyphSets::forStyle(bool bold, bool italic) {
  if (italic) return this->italic;
  return bold ? this->bold : regular;
}

GlyphSets collectRunes(const Engine& e, const std::vector<Page>& pages, LaidRuns& laid) {
  GlyphSets gs;
  // One map per page, even for a page whose runs all stay in the primary face, so Render can index
  // by page without checking.
  laid.assign(pages.size(), {});
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::vector<Run>& runs = pages[p].runs();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Run& run = runs[i];
      font::CodePoints& set = gs.forStyle(run.bold, run.italic);
      const font::FaceChain& chain = e.shapeFor(run.bold, run.italic);
      if (!chain.PrimaryOnly(run.text)) {
        font::LaidLine line = chain.Lay(run.text, run.size, run.tracking);
        for (const font::LaidRun& piece : line.runs) {
          // A piece without a face stays in the style's own face, so its characters join that set
          // just as a plain run's do.
          if (!piece.face) {
            set.insert(piece.shaped.begin(), piece.shaped.end());
            continue;
          }
          auto f = static_cast<std::size_t>(*piece.face);
          for (const font::LaidGlyph& g : piece.glyphs)
            gs.fallbackGlyphs[f].insert(g.gid);
          const font::HbFace& shaping = *e.faces().fallbacks.face(*piece.face)->shaping;
          for (char32_t c : piece.shaped) {
            // Shaping can draw a character through another glyph than its nominal one. The pair is
            // kept only if the nominal glyph is among those collected so far for this face: with
            // nominal glyph 40 and only glyph 72 drawn, nothing is recorded, so the pairs never
            // name a glyph outside the set.
            uint16_t nominal = shaping.nominal(c);
            if (gs.fallbackGlyphs[f].contains(nominal)) gs.fallbackNominal[f].emplace(c, nominal);
          }
        }
        // The key is the position in runs(), which leaves boxes, pictures and marks out of the
        // count. The line is moved away here, so its pieces must be read before this.
        laid[p].emplace(i, std::move(line));
        continue;
      }
      for (std::size_t pos = 0; pos < run.text.size();) {
        utf8::Rune r = utf8::decode(run.text, pos);
        // Control characters are drawn as spaces (see Shaper::glyphOf).
        set.insert(r.valid && font::isControl(r.value) ? U' ' : r.value);
        pos += r.width;
      }
    }
  }
  return gs;
}

std::vector<post::ClippedFill> collectClips(const Page& page) {
  std::vector<post::ClippedFill> out;
  page.forEach([&out](const auto& prim) {
    if constexpr (std::is_same_v<std::decay_t<decltype(prim)>, Box>) {
      // A clipped box without a fill yields no record, since there is no colour to paint inside
      // the outline.
      if (prim.clip && !prim.fill.empty()) {
        const ClipRegion& c = *prim.clip;
        out.push_back({post::roundedOutline(c.x, c.y, c.w, c.h, c.tl, c.tr, c.br, c.bl, kPageH),
                       prim.fill, prim.x, prim.y, prim.w, prim.h, kPageH});
      }
    }
    // forEach stops at the first false, so boxes after an unclipped primitive are reached only
    // because this is always true.
    return true;
  });
  return out;
}

namespace {

struct EmbeddedFallback {
  pdf::TrueTypeFont font;
  std::vector<uint8_t> bytes;
  std::unordered_map<uint16_t, uint16_t> glyphs;  // source glyph to the embedded face's
};

// A fallback face cut to the glyphs drawn; should the compact subset fail, the whole face with
// its own glyph numbers, so the document is never lost for want of a subset.
Result<EmbeddedFallback> embedFallback(const font::FallbackFace& face,
                                       const std::set<uint16_t>& glyphs,
                                       const std::map<char32_t, uint16_t>& nominal) {
  // Both a failed cut and a cut that does not parse fall through to the whole face; only a whole
  // face that fails to parse is an error.
  if (auto cut = font::compactSubset(face.bytes, glyphs, nominal)) {
    if (auto parsed = pdf::ParseTrueType(cut->bytes))
      return EmbeddedFallback{std::move(*parsed), std::move(cut->bytes), std::move(cut->glyphs)};
  }
  auto whole = pdf::ParseTrueType(face.bytes);
  if (!whole) return failure(whole.error());
  EmbeddedFallback out{std::move(*whole), face.bytes, {}};
  // Glyph numbers are unchanged in the whole face, so the map is the identity (57 to 57) and
  // callers can look glyphs up the same way in both cases.
  for (uint16_t g : glyphs)
    out.glyphs.emplace(g, g);
  return out;
}

// The information dictionary's title and the program that made the document; the language is
// the labels' defaults'.
constexpr const char* kTitle = "Quotation";
constexpr const char* kProducer = "nolt pdfengine";
constexpr const char* kLang = "en";

// The last rebuild, once every pass has run: the archival declarations. Objects keep their
// numbers; the new ones follow the largest.
Result<std::string> finish(std::string_view pdf, const post::ArchiveInfo& info,
                           const Structure& tags) {
  // The offsets are read from the bytes passed in, because the earlier passes have rebuilt the
  // file.
  auto offsets = post::parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  // The map is ordered by object number, so its last key is the largest: with objects up to 41 the
  // new ones start at 42, and with none at 1.
  int next = offsets->empty() ? 1 : offsets->rbegin()->first + 1;
  // The structure and the archival declarations are gathered in one amendment, so the file is
  // rebuilt once for both.
  post::Amendment a;
  writeStructure(tags, post::pageObjectNumbers(pdf, *offsets), next, a);
  if (auto st = post::declareArchive(pdf, *offsets, next, info, a); !st) {
    return failure(st.error());
  }
  return post::amendPDF(pdf, a);
}

}  // namespace

Result<std::string> Engine::Render(const Input& in) const {
  // The marker colours are chosen against this engine's palette before anything is drawn; drawPage
  // and injectAll must be given the same pair, or the passes would look for colours that were not
  // drawn.
  auto sentinels = post::chooseSentinels(pal_);
  if (!sentinels) return failure(sentinels.error());
  // Filled by compose during layout and not needed again until finish writes it into the file.
  Structure tags;
  auto pages = compose(*this, in, &tags);
  if (!pages) return failure(pages.error());

  pdf::Writer writer;
  LaidRuns laid;
  GlyphSets gs = collectRunes(*this, *pages, laid);
  const Faces& f = *faces_;
  struct Face {
    const char* role;
    std::string_view family;
    std::span<const uint8_t> data;
    const font::Shaper& shaper;
    const font::CodePoints& characters;
  };
  const Face faces[] = {
      {"regular", kRegularFamily, f.regularData, f.regularShape, gs.regular},
      {"bold", kBoldFamily, f.boldData, f.boldShape, gs.bold},
      {"italic", kItalicFamily, f.italicData, f.italicShape, gs.italic},
  };
  std::vector<font::EmbeddableFace> embedded;
  for (const Face& face : faces) {
    auto cut = font::embeddable(face.data, face.shaper, face.characters);
    if (!cut) return failure(wrap(cut.error(), fmt::format("subset {} face", face.role)));
    embedded.push_back(std::move(*cut));
  }
  // embedded was filled in the order of faces, so index i names the same face in both.
  for (std::size_t i = 0; i < embedded.size(); ++i) {
    if (auto st = writer.RegisterFace(std::string(faces[i].family), std::move(embedded[i].font),
                                      std::move(embedded[i].bytes));
        !st) {
      return failure(st.error());
    }
  }
  // The fallback faces a document draws, each cut to its glyphs and renumbered; their widths
  // join the Inter faces' for the repair. A Latin document registers none of them.
  Renumbering renumber;
  std::optional<post::AdvanceTables> advances;
  for (std::size_t i = 0; i < font::kFallbackCount; ++i) {
    if (gs.fallbackGlyphs[i].empty()) continue;
    const font::FallbackInfo& info = font::kFallbacks[i];
    auto face = embedFallback(*f.fallbacks.face(static_cast<font::Fallback>(i)),
                              gs.fallbackGlyphs[i], gs.fallbackNominal[i]);
    if (!face) return failure(wrap(face.error(), fmt::format("subset {} face", info.family)));
    // The engine's shared table is copied only when the first fallback face turns up; without one,
    // the repair reads f.advances directly.
    if (!advances) advances = f.advances;
    post::AdvanceTable& table = (*advances)[std::string(info.family)];
    // Widths are keyed by the embedded face's own glyph numbers, the ones the drawn text uses
    // after renumbering. This loop has to run before RegisterFace, which is handed the font by
    // move.
    for (uint16_t g = 0; g < face->font.numGlyphs; ++g)
      table.emplace(g, face->font.advanceThousandths(g));
    // An entry is set only for fallback faces in use; drawPage gets the whole array to turn source
    // glyph numbers into embedded ones.
    renumber[i] = std::move(face->glyphs);
    if (auto st = writer.RegisterFace(std::string(info.family), std::move(face->font),
                                      std::move(face->bytes));
        !st) {
      return failure(st.error());
    }
  }
  // One record feeds both the information dictionary and the archival declarations, so title and
  // producer agree in the two places.
  const post::ArchiveInfo info{kTitle, "", "", kProducer, kProducer, in.Created, kLang};
  writer.SetInfo({info.title, info.author, info.subject, info.creator, info.producer, ""});

  std::vector<std::vector<post::Gradient>> grads;
  std::vector<std::vector<post::ClippedFill>> clips;
  for (const Page& page : *pages) {
    if (auto st = writer.BeginPage(kPageW, kPageH); !st) return failure(st.error());
    // grads holds one entry per page already drawn, so its size is the current page's index: 2
    // while the third page is drawn. The push_back must therefore stay after this call.
    auto g = drawPage(*this, writer, page, sentinels->gradient, sentinels->clip,
                      {&laid[grads.size()], &renumber});
    if (!g) return failure(g.error());
    grads.push_back(std::move(*g));
    // Pushed for every page, even when empty, to keep clips and grads aligned by page for
    // injectAll.
    clips.push_back(collectClips(page));
    // A page that the passes below rewrite is deflated once, when they write it.
    const bool rewritten = !grads.back().empty() || !clips.back().empty();
    if (auto st = writer.EndPage(rewritten ? pdf::StreamForm::Plain : pdf::StreamForm::Deflated);
        !st) {
      return failure(st.error());
    }
  }
  auto pdf = writer.Close();
  if (!pdf) return failure(pdf.error());

  // Every clip pass runs before the first gradient pass, and both before the width repair.
  auto injected = post::injectAll(*pdf, clips, grads, sentinels->clip, sentinels->gradient);
  if (!injected) return failure(injected.error());
  *pdf = std::move(*injected);
  // The table must cover every registered face, hence the extended copy whenever a fallback was
  // embedded.
  auto fixed = post::fixGlyphWidths(*pdf, advances ? *advances : f.advances);
  if (!fixed) return failure(wrap(fixed.error(), "glyph widths"));
  auto finished = finish(*fixed, info, tags);
  if (!finished) return failure(wrap(finished.error(), "archive"));
  return std::move(*finished);
}

}  // namespace nolt::pdfengine
