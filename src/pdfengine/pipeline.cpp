#include "pdfengine/pipeline.h"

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

GlyphSets collectRunes(const std::vector<Page>& pages) {
  GlyphSets gs;
  for (const Page& page : pages) {
    for (const Run& run : page.runs()) {
      font::CodePoints& set = gs.forStyle(run.bold, run.italic);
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
      if (prim.clip && !prim.fill.empty()) {
        const ClipRegion& c = *prim.clip;
        out.push_back({post::roundedOutline(c.x, c.y, c.w, c.h, c.tl, c.tr, c.br, c.bl, kPageH),
                       prim.fill, prim.x, prim.y, prim.w, prim.h, kPageH});
      }
    }
    return true;
  });
  return out;
}

namespace {

// The information dictionary's title and the program that made the document; the language is
// the labels' defaults'.
constexpr const char* kTitle = "Quotation";
constexpr const char* kProducer = "nolt pdfengine";
constexpr const char* kLang = "en";

// The last rebuild, once every pass has run: the archival declarations. Objects keep their
// numbers; the new ones follow the largest.
Result<std::string> finish(std::string_view pdf, const post::ArchiveInfo& info,
                           const Structure& tags) {
  auto offsets = post::parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  int next = offsets->empty() ? 1 : offsets->rbegin()->first + 1;
  post::Amendment a;
  writeStructure(tags, post::pageObjectNumbers(pdf, *offsets), next, a);
  if (auto st = post::declareArchive(pdf, *offsets, next, info, a); !st) {
    return failure(st.error());
  }
  return post::amendPDF(pdf, a);
}

}  // namespace

Result<std::string> Engine::Render(const Input& in) const {
  auto sentinels = post::chooseSentinels(pal_);
  if (!sentinels) return failure(sentinels.error());
  Structure tags;
  auto pages = compose(*this, in, &tags);
  if (!pages) return failure(pages.error());

  pdf::Writer writer;
  GlyphSets gs = collectRunes(*pages);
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
  for (std::size_t i = 0; i < embedded.size(); ++i) {
    if (auto st = writer.RegisterFace(std::string(faces[i].family), std::move(embedded[i].font),
                                      std::move(embedded[i].bytes));
        !st) {
      return failure(st.error());
    }
  }
  const post::ArchiveInfo info{kTitle, "", "", kProducer, kProducer, in.Created, kLang};
  writer.SetInfo({info.title, info.author, info.subject, info.creator, info.producer, ""});

  std::vector<std::vector<post::Gradient>> grads;
  std::vector<std::vector<post::ClippedFill>> clips;
  for (const Page& page : *pages) {
    if (auto st = writer.BeginPage(kPageW, kPageH); !st) return failure(st.error());
    auto g = drawPage(*this, writer, page, sentinels->gradient, sentinels->clip);
    if (!g) return failure(g.error());
    grads.push_back(std::move(*g));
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
  auto fixed = post::fixGlyphWidths(*pdf, f.advances);
  if (!fixed) return failure(wrap(fixed.error(), "glyph widths"));
  auto finished = finish(*fixed, info, tags);
  if (!finished) return failure(wrap(finished.error(), "archive"));
  return std::move(*finished);
}

}  // namespace nolt::pdfengine
