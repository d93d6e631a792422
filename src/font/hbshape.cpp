#include "font/hbshape.h"

#include <hb.h>

#include <limits>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace nolt::font {
namespace {

#define NOLT_HB_FUNCTIONS(X)            \
  X(hb_blob_create)                     \
  X(hb_blob_destroy)                    \
  X(hb_face_create)                     \
  X(hb_face_destroy)                    \
  X(hb_face_get_upem)                   \
  X(hb_face_get_glyph_count)            \
  X(hb_font_create)                     \
  X(hb_font_destroy)                    \
  X(hb_font_set_scale)                  \
  X(hb_font_make_immutable)             \
  X(hb_font_get_nominal_glyph)          \
  X(hb_buffer_create)                   \
  X(hb_buffer_destroy)                  \
  X(hb_buffer_add_utf32)                \
  X(hb_buffer_set_direction)            \
  X(hb_buffer_set_language)             \
  X(hb_buffer_set_cluster_level)        \
  X(hb_buffer_guess_segment_properties) \
  X(hb_buffer_get_glyph_infos)          \
  X(hb_buffer_get_glyph_positions)      \
  X(hb_language_from_string)            \
  X(hb_shape)

// The HarfBuzz calls made here. On Linux the shared library (with GLib, FreeType and Graphite it
// brings) is loaded only when a document first needs a fallback face, so a Latin document and the
// program's start do not pay for loading it; Windows links the library statically.
struct Api {
#define NOLT_HB_MEMBER(f) decltype(&::f) f = nullptr;
  NOLT_HB_FUNCTIONS(NOLT_HB_MEMBER)
#undef NOLT_HB_MEMBER
};

// Null when the library cannot be loaded: the fallback faces are then not used.
const Api* api() {
  static const Api* loaded = []() -> const Api* {
    static Api a;
#ifdef _WIN32
#define NOLT_HB_BIND(f) a.f = &::f;
#else
    void* lib = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
#define NOLT_HB_BIND(f)                                   \
  a.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f)); \
  if (!a.f) return nullptr;
#endif
    NOLT_HB_FUNCTIONS(NOLT_HB_BIND)
#undef NOLT_HB_BIND
    return &a;
  }();
  return loaded;
}

}  // namespace

struct HbFace::Impl {
  const Api* hb = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  ~Impl() {
    if (!hb) return;
    hb->hb_font_destroy(font);
    hb->hb_face_destroy(face);
    hb->hb_blob_destroy(blob);
  }
};

HbFace::HbFace(std::unique_ptr<Impl> impl, unsigned upem) : impl_(std::move(impl)), upem_(upem) {}
HbFace::~HbFace() = default;

std::unique_ptr<HbFace> HbFace::Open(std::span<const uint8_t> bytes) {
  const Api* hb = api();
  if (!hb || bytes.empty() || bytes.size() > std::numeric_limits<unsigned>::max()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->hb = hb;
  impl->blob = hb->hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                  nullptr, nullptr);
  impl->face = hb->hb_face_create(impl->blob, 0);
  impl->font = hb->hb_font_create(impl->face);
  unsigned upem = hb->hb_face_get_upem(impl->face);
  if (hb->hb_face_get_glyph_count(impl->face) == 0 || upem == 0 ||
      upem > static_cast<unsigned>(std::numeric_limits<int>::max())) {
    return nullptr;
  }
  // Positions in font units: the caller scales them to the point size it draws at.
  hb->hb_font_set_scale(impl->font, static_cast<int>(upem), static_cast<int>(upem));
  hb->hb_font_make_immutable(impl->font);
  return std::unique_ptr<HbFace>(new HbFace(std::move(impl), upem));
}

uint16_t HbFace::nominal(char32_t c) const {
  hb_codepoint_t g = 0;
  if (!impl_->hb->hb_font_get_nominal_glyph(impl_->font, c, &g) || g > 0xFFFF) return 0;
  return static_cast<uint16_t>(g);
}

std::vector<ShapedGlyph> HbFace::Shape(std::u32string_view text, bool rtl) const {
  std::vector<ShapedGlyph> out;
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return out;
  const Api& hb = *impl_->hb;
  hb_buffer_t* buf = hb.hb_buffer_create();
  hb.hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()),
                         static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb.hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb.hb_buffer_set_language(buf, hb.hb_language_from_string("und", -1));
  // Marks keep clusters of their own, so each character can be copied out of the document.
  hb.hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb.hb_buffer_guess_segment_properties(buf);
  hb.hb_shape(impl_->font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb.hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb.hb_buffer_get_glyph_positions(buf, &n);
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
  hb.hb_buffer_destroy(buf);
  return out;
}

}  // namespace nolt::font
