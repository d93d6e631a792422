// Sentinel colours: the two reserved fill colours of a render (one marks shapes that are to
// become gradients, one fills that are to be clipped), chosen so that no palette colour can be
// mistaken for them, and recognising a fill drawn in one in a decoded content stream.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "post/records.h"
#include "util/error.h"
#include "vocab/theme.h"

namespace nolt::post {

struct PaletteRoleValue {
  std::string name, value;
};

// The nineteen roles of the palette in their fixed order (Deep, Accent, ..., Green).
std::vector<PaletteRoleValue> paletteRoles(const vocab::theme::Palette& palette);

// The keys of the palette's non-empty colours: the value without one leading "#", upper case.
std::set<std::string> paletteColours(const vocab::theme::Palette& palette);

// "Deep #1A237E, Accent #284AF3, ..." over the non-empty roles, values in upper case.
std::string describePalette(const vocab::theme::Palette& palette);

struct Sentinels {
  Rgb gradient, clip;
};

// The first gradient candidate and then the first clip candidate that no palette colour (nor
// the chosen gradient sentinel) equals. Fails with "pdfengine: no free gradient sentinel
// colour: palette collides with all 4 candidates (<describePalette>)" or the same for "clip".
[[nodiscard]] Result<Sentinels> chooseSentinels(const vocab::theme::Palette& palette);

// The last three white-space separated fields of `text` read as decimal numbers; nullopt when
// there are fewer than three or one of them is no number.
std::optional<std::array<double, 3>> lastThreeFloats(std::string_view text);

// The position just past the " rg" operator and its line end of the first fill colour at or
// after `start` whose three operands are each within 0.0005 of the sentinel's channels ÷ 255;
// nullopt when there is none.
std::optional<std::size_t> sentinelFillEnd(std::string_view content, std::size_t start,
                                           Rgb sentinel);

}  // namespace nolt::post
