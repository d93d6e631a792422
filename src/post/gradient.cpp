/*
 * Makes shapes filled in a marker colour paint axial shading patterns. shadeContent numbers the
 * gradients and inserts operators that select each pattern by name; rebuildPDF then writes the
 * pattern objects and adds their names to the page's resources. The name is "/Pg" plus objNum in
 * both the content and the resource dictionary, so objNum must be set before either text is made
 * and not change between them.
 */
#include "post/gradient.h"

#include <fmt/format.h>

#include "post/color.h"
#include "post/pdfobject.h"
#include "post/sentinel.h"
#include "util/quote.h"

namespace nolt::post {
namespace {

Error detail(const Error& base, std::string_view text) {
  return Error::withCause(fmt::format("{}: {}", base.message(), text), base);
}

// The three channels as a PDF number list: #FF8000 gives "1.0000 0.5020 0.0000".
std::string channels(std::string_view colour) {
  uint32_t v = parseHex(colour);
  return fmt::format("{:.4f} {:.4f} {:.4f}", ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
                     (v & 0xFF) / 255.0);
}

}  // namespace

Result<std::string> swapSentinelForPattern(std::string_view content, std::size_t from,
                                           Gradient& gradient, Rgb sentinel) {
  auto end = sentinelFillEnd(content, from, sentinel);
  if (!end) {
    return failure(detail(errSentinelNotFound(),
                          fmt::format("no sentinel fill {:.6f} {:.6f} {:.6f} in content stream",
                                      sentinel.r / 255.0, sentinel.g / 255.0, sentinel.b / 255.0)));
  }
  // "cs" switches to the pattern colour space and "scn" picks the pattern. Placed after the marker
  // fill, they replace its colour for what is drawn next; the marker text itself stays in the
  // content.
  std::string ops = fmt::format("/Pattern cs\n/Pg{} scn\n", gradient.objNum);
  std::string out;
  out.reserve(content.size() + ops.size());
  out.append(content.substr(0, *end)).append(ops).append(content.substr(*end));
  // The text before *end is unchanged, so the position holds in the new content too. Moving past
  // the inserted operators keeps the next search from finding the same fill again.
  gradient.from = *end + ops.size();
  return out;
}

std::string patternObject(const Gradient& g) {
  // y0 is measured from the page top and PDF counts from the bottom. Both ends of the axis use
  // this height, so the colour runs horizontally from c0 at x0 to c1 at x0 + w.
  double top = g.pageH - g.y0;
  return fmt::format(
      "<<\n/Type /Pattern\n/PatternType 2\n/Matrix [1 0 0 1 0 0]\n/Shading <<\n"
      "/ColorSpace /DeviceRGB\n/Coords [{} {} {} {}]\n/Function <<\n/C0 [{}]\n/C1 [{}]\n"
      "/Domain [0 1]\n/FunctionType 2\n/N 1\n>>\n/Extend [true true]\n/ShadingType 2\n>>\n>>",
      num(g.x0), num(top), num(g.x0 + g.w), num(top), channels(g.c0), channels(g.c1));
}

Result<std::string> resourcesWithPattern(std::string_view pdf, int holder, int64_t offset,
                                         std::span<const Gradient> gradients) {
  auto read = objectBody(pdf, offset);
  if (!read) return failure(read.error());
  return resourcesWithPattern(*read, holder, gradients);
}

Result<std::string> resourcesWithPattern(std::string_view body, int holder,
                                         std::span<const Gradient> gradients) {
  std::size_t open;
  // A page with an inline dictionary holds the /Resources key, and its value must open with "<<".
  // A separate resource object has no such key, so its first "<<" opens the dictionary itself.
  if (std::size_t at = body.find("/Resources"); at != std::string_view::npos) {
    std::size_t first = body.find_first_not_of(" \t\r\n", at + 10);
    if (first == std::string_view::npos || !body.substr(first).starts_with("<<")) {
      // The message quotes the key and at most eight characters of its value; substr stops at the
      // end of the body.
      std::size_t stop = first == std::string_view::npos ? body.size() : first + 8;
      return failure(detail(errNoResources(), fmt::format("object {} has /Resources {}", holder,
                                                          quote(body.substr(at, stop - at)))));
    }
    open = first;
  } else {
    open = body.find("<<");
    if (open == std::string_view::npos) return failure(errNoResources());
  }
  // Finds the ">>" that closes the dictionary. In "<< /Font << /F1 5 0 R >> >>" the depth goes 1,
  // 2, 1, 0, and the entry is inserted before the last pair. Stepping two characters per bracket
  // reads ">>>>" as two closings.
  int depth = 1;
  for (std::size_t i = open + 2; i + 1 < body.size();) {
    if (body.compare(i, 2, "<<") == 0) {
      depth++;
      i += 2;
    } else if (body.compare(i, 2, ">>") == 0) {
      if (--depth == 0) {
        std::string entry = "\n/Pattern << ";
        for (const Gradient& g : gradients)
          entry += fmt::format("/Pg{} {} 0 R ", g.objNum, g.objNum);
        entry += ">>";
        std::string out(body.substr(0, i));
        return out.append(entry).append(body.substr(i));
      }
      i += 2;
    } else {
      i++;
    }
  }
  // The dictionary never closes, so there is no place for the entry.
  return failure(errNoResources());
}

Result<std::string> injectGradients(std::string_view pdf, std::vector<Gradient> gradients,
                                    int pageIndex, Rgb sentinel) {
  if (gradients.empty()) return std::string(pdf);
  auto page = readPageContent(pdf, pageIndex);
  if (!page) return failure(page.error());
  // If the largest object is 14, the patterns become 15, 16 and so on, clear of every number in
  // the table.
  int first = page->offsets.empty() ? 1 : page->offsets.rbegin()->first + 1;
  auto shaded = shadeContent(std::move(page->data), gradients, first, sentinel);
  if (!shaded) return failure(shaded.error());
  return rebuildPDF(pdf, page->offsets, page->object, *shaded, first, gradients, pageIndex);
}

Result<std::string> shadeContent(std::string content, std::span<Gradient> gradients, int first,
                                 Rgb sentinel) {
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < gradients.size(); i++) {
    // Written through the span, so the caller's records carry the numbers when pattern objects and
    // resource names are made from them.
    gradients[i].objNum = first + static_cast<int>(i);
    auto next = swapSentinelForPattern(content, cursor, gradients[i], sentinel);
    if (!next) return failure(next.error());
    content = std::move(*next);
    cursor = gradients[i].from;
  }
  return content;
}

}  // namespace nolt::post
