// The records the drawing side hands to post-processing, one per gradient or clipped fill of
// a page in drawing order, and the sentinel colour type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nolt::post {

// A colour of one byte per channel (sentinel colours are given this way).
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A shape drawn in the gradient sentinel that is to paint a left-to-right axial gradient.
struct Gradient {
  std::string c0, c1;                   // "#RRGGBB", start (left) and end (right) colour
  double x0 = 0, y0 = 0, w = 0, h = 0;  // the shape's box, top-down points
  double pageH = 0;
  int objNum = 0;        // set by the gradient pass: the pattern's object number
  std::size_t from = 0;  // set by the gradient pass: content position after its operators
};

// A fill drawn in the clip sentinel that is to be painted in `fill` inside `outline`.
struct ClippedFill {
  std::string outline;  // PDF path operators, bottom-up coordinates (roundedOutline)
  std::string fill;     // "#RRGGBB"
  double x0 = 0, y0 = 0, w = 0, h = 0, pageH = 0;
};

}  // namespace nolt::post
