#include "post/sentinel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include <fmt/format.h>

namespace nolt::post {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

// Extreme colours no brand palette is likely to hold, in order of preference.
constexpr std::array<Rgb, 4> kGradientCandidates = {
    {{0xFE, 0xFD, 0xFC}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0x7F, 0xFF, 0x00}}};
constexpr std::array<Rgb, 4> kClipCandidates = {
    {{0x01, 0x02, 0x03}, {0x02, 0xFF, 0x01}, {0xFF, 0x02, 0x02}, {0x02, 0x02, 0xFF}}};

std::string key(Rgb c) {
  return fmt::format("{:02X}{:02X}{:02X}", c.r, c.g, c.b);
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

std::optional<Rgb> firstFree(std::span<const Rgb> candidates, const std::set<std::string>& taken) {
  for (Rgb c : candidates) {
    if (!taken.contains(key(c))) return c;
  }
  return std::nullopt;
}

}  // namespace

std::vector<PaletteRoleValue> paletteRoles(const vocab::theme::Palette& palette) {
  std::vector<PaletteRoleValue> out;
  for (const auto& role : vocab::theme::PaletteRoles()) {
    out.push_back({std::string(role.Name), palette.*role.Field});
  }
  return out;
}

std::set<std::string> paletteColours(const vocab::theme::Palette& palette) {
  std::set<std::string> keys;
  for (const auto& [name, value] : paletteRoles(palette)) {
    if (value.empty()) continue;
    keys.insert(upper(value.starts_with('#') ? value.substr(1) : value));
  }
  return keys;
}

std::string describePalette(const vocab::theme::Palette& palette) {
  std::string out;
  for (const auto& [name, value] : paletteRoles(palette)) {
    if (value.empty()) continue;
    if (!out.empty()) out += ", ";
    out += name + " " + upper(value);
  }
  return out;
}

Result<Sentinels> chooseSentinels(const vocab::theme::Palette& palette) {
  auto taken = paletteColours(palette);
  auto gradient = firstFree(kGradientCandidates, taken);
  if (!gradient) {
    return failure(errorf(
        "pdfengine: no free gradient sentinel colour: palette collides with all {} candidates "
        "({})",
        kGradientCandidates.size(), describePalette(palette)));
  }
  taken.insert(key(*gradient));
  auto clip = firstFree(kClipCandidates, taken);
  if (!clip) {
    return failure(errorf(
        "pdfengine: no free clip sentinel colour: palette collides with all {} candidates ({})",
        kClipCandidates.size(), describePalette(palette)));
  }
  return Sentinels{*gradient, *clip};
}

namespace {

// The characters of kSpace: the space and \t \n \v \f \r, which are 9 to 13.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The last three white-space separated fields of `text`, in order; nullopt when it has fewer.
// Runs before every colour operator of a page, so it walks the bytes itself.
std::optional<std::array<std::string_view, 3>> lastThreeFields(std::string_view text) {
  std::array<std::string_view, 3> tail;  // collected backwards
  std::size_t end = text.size();
  for (std::size_t found = 0; found < 3; ++found) {
    while (end > 0 && isSpace(text[end - 1]))
      --end;
    if (end == 0) return std::nullopt;
    std::size_t begin = end;
    while (begin > 0 && !isSpace(text[begin - 1]))
      --begin;
    tail[found] = text.substr(begin, end - begin);
    end = begin;
  }
  return std::array{tail[2], tail[1], tail[0]};
}

std::optional<double> readFloat(std::string_view f) {
  if (!f.empty() && f[0] == '+') f.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  if (ec != std::errc() || p != f.data() + f.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::array<double, 3>> lastThreeFloats(std::string_view text) {
  auto fields = lastThreeFields(text);
  if (!fields) return std::nullopt;
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; i++) {
    auto v = readFloat((*fields)[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

std::optional<std::size_t> sentinelFillEnd(std::string_view content, std::size_t start,
                                           Rgb sentinel) {
  const double want[3] = {sentinel.r / 255.0, sentinel.g / 255.0, sentinel.b / 255.0};
  // A colour matches when all three operands read and each is near its channel; reading them
  // one at a time and stopping at the first that is not is the same test, and most colour
  // lines of a page fail it at the first.
  auto matches = [&want](std::string_view operands) {
    auto fields = lastThreeFields(operands);
    if (!fields) return false;
    for (std::size_t i = 0; i < 3; i++) {
      auto v = readFloat((*fields)[i]);
      if (!v || std::fabs(*v - want[i]) > 0.0005) return false;
    }
    return true;
  };
  std::size_t from = start;
  while (from <= content.size()) {
    std::size_t at = content.find(" rg", from);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t lead = at >= 64 ? at - 64 : 0;
    if (matches(content.substr(lead, at - lead))) return std::min(at + 4, content.size());
    from = at + 1;
  }
  return std::nullopt;
}

}  // namespace nolt::post
