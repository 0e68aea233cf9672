#pragma once

#include "svgpath.h"
#include "svgstyle.h"
#include "xmlreader.h"

#include <string_view>

namespace Vantor::Detail {

// The outline of a basic shape element (path, rect, circle, ellipse, line, polyline, polygon)
// from its attributes. Missing or malformed geometry gives less or nothing, never an error.
class SvgShapeOutline {
 public:
  // Whether `element` is one of the shape elements.
  static bool isShape(std::string_view element);
  static SvgPath build(std::string_view element, const XmlReader& xml, const SvgViewport& vp);

 private:
  static void rect(const XmlReader& xml, const SvgViewport& vp, SvgPath& out);
  static void ellipse(float cx, float cy, float rx, float ry, SvgPath& out);
  static void points(std::string_view list, bool closed, SvgPath& out);
};

}  // namespace Vantor::Detail
