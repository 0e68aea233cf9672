#pragma once

#include "svgpath.h"
#include "svgstyle.h"

#include <vector>

namespace Vantor::Detail {

// One painted element of a document, in the document's pixels with every transform applied.
struct SvgShape {
  std::vector<SvgSubpath> paths;
  // From the element's own coordinates to the document's: what user-space gradients need.
  SvgMatrix transform;
  SvgPaint fill, stroke;  // None, Color or Gradient; currentColor is resolved
  float fillOpacity           = 1;
  float strokeOpacity         = 1;
  float opacity               = 1;  // the element's times its groups'
  float strokeWidth           = 1;  // in document pixels
  SvgStyle::FillRule fillRule = SvgStyle::FillRule::NonZero;
};

}  // namespace Vantor::Detail
