#include "font/hbshape.h"

#include <hb.h>

#include <limits>

namespace nolt::font {

struct HbFace::Impl {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  ~Impl() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
};

HbFace::HbFace(std::unique_ptr<Impl> impl, unsigned upem) : impl_(std::move(impl)), upem_(upem) {}
HbFace::~HbFace() = default;

std::unique_ptr<HbFace> HbFace::Open(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<unsigned>::max()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                              nullptr);
  impl->face = hb_face_create(impl->blob, 0);
  unsigned upem = hb_face_get_upem(impl->face);
  if (hb_face_get_glyph_count(impl->face) == 0 || upem == 0) return nullptr;
  impl->font = hb_font_create(impl->face);
  // Positions in font units: the caller scales them to the point size it draws at.
  hb_font_set_scale(impl->font, static_cast<int>(upem), static_cast<int>(upem));
  hb_font_make_immutable(impl->font);
  return std::unique_ptr<HbFace>(new HbFace(std::move(impl), upem));
}

uint16_t HbFace::nominal(char32_t c) const {
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(impl_->font, c, &g) || g > 0xFFFF) return 0;
  return static_cast<uint16_t>(g);
}

std::vector<ShapedGlyph> HbFace::Shape(std::u32string_view text, bool rtl) const {
  std::vector<ShapedGlyph> out;
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return out;
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()),
                      static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_language(buf, hb_language_from_string("und", -1));
  // Marks keep clusters of their own, so each character can be copied out of the document.
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(impl_->font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    ShapedGlyph g;
    // Glyph indices of a TrueType face fit 16 bits; anything else is drawn as the missing glyph.
    g.gid = info[i].codepoint <= 0xFFFF ? static_cast<uint16_t>(info[i].codepoint) : 0;
    g.cluster = info[i].cluster;
    g.xAdvance = pos[i].x_advance;
    g.xOffset = pos[i].x_offset;
    g.yOffset = pos[i].y_offset;
    out.push_back(g);
  }
  hb_buffer_destroy(buf);
  return out;
}

}  // namespace nolt::font
