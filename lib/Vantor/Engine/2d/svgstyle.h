#pragma once

#include "svgpaint.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Vantor::Detail {

// The size that percentages of the current viewport refer to.
struct SvgViewport {
  float w = 0, h = 0;
  // What a percentage of a length that is neither horizontal nor vertical (a radius, a stroke
  // width) refers to.
  float diagonal() const;
};

// The paint properties in effect at an element: copied from the parent, then changed by the
// element's presentation attributes and its style="" declarations (which win). Values that do not
// parse leave the property as inherited, as do "inherit" and unknown properties.
struct SvgStyle {
  enum class FillRule : std::uint8_t { NonZero, EvenOdd };

  SvgPaint fill = SvgPaint::solid({0, 0, 0, 255});
  SvgPaint stroke;
  // The gradient ids of Gradient paints, shared: every element below inherits them.
  std::shared_ptr<const std::string> fillRef, strokeRef;
  SvgRgba color{0, 0, 0, 255};     // what currentColor stands for
  float strokeWidth   = 1;
  float fillOpacity   = 1;
  float strokeOpacity = 1;
  // Group opacity is not composited here: a group's opacity multiplies into its shapes'.
  float opacity     = 1;
  float ownOpacity  = 1;  // the element's own opacity, reset for every element
  FillRule fillRule = FillRule::NonZero;
  bool displayed    = true;  // display:none hides the element and everything in it
  bool visible      = true;  // visibility, which children may turn back on

  // One property by name; returns whether the name is one of the paint properties.
  bool apply(std::string_view name, std::string_view value, const SvgViewport& vp);
  // A style="" list: "name: value; name: value", !important ignored.
  void applyDeclarations(std::string_view list, const SvgViewport& vp);
  // Calls f(name, value) for each declaration of a style="" list, trimmed, !important dropped.
  static void forEachDeclaration(std::string_view list,
                                 const std::function<void(std::string_view, std::string_view)>& f);
};

}  // namespace Vantor::Detail
