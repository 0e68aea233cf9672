#pragma once

#include "svgmatrix.h"
#include "svgpaint.h"

#include <vector>

namespace Vantor::Detail {

struct SvgGradientStop {
  float offset = 0;  // 0..1, never below the stop before
  SvgRgba color;     // stop-opacity multiplied into its alpha
};

// A linear or radial gradient as the document defines it. With objectBoundingBox units the
// coordinates are fractions of the painted shape's bounds; with user-space units they are in the
// shape's own coordinates (SvgShape::transform maps them to the document).
struct SvgGradient {
  enum class Kind : std::uint8_t { Linear, Radial };

  Kind kind      = Kind::Linear;
  bool userSpace = false;
  SvgMatrix transform;  // gradientTransform
  float x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  float cx = 0.5f, cy = 0.5f, r = 0.5f, fx = 0.5f, fy = 0.5f;
  std::vector<SvgGradientStop> stops;
};

}  // namespace Vantor::Detail
