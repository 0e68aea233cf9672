#pragma once

#include <optional>
#include <string_view>

namespace Vantor::Detail {

struct SvgPoint {
  float x = 0, y = 0;
  bool operator==(const SvgPoint&) const = default;
};

// An affine map x' = a x + c y + e, y' = b x + d y + f, in SVG's order of the six numbers.
struct SvgMatrix {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static SvgMatrix translate(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
  static SvgMatrix scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static SvgMatrix rotate(float degrees);
  static SvgMatrix skewX(float degrees);
  static SvgMatrix skewY(float degrees);

  // A transform attribute: a list of matrix, translate, scale, rotate, skewX and skewY, applied
  // right to left. Anything malformed gives nothing, and the attribute counts as absent.
  static std::optional<SvgMatrix> parse(std::string_view text);

  // This map after `inner`: (this * inner)(p) = this(inner(p)).
  SvgMatrix operator*(const SvgMatrix& inner) const;
  SvgPoint map(SvgPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The factor by which the map scales areas' square root: what a stroke width grows by.
  float meanScale() const;

  bool operator==(const SvgMatrix&) const = default;
};

}  // namespace Vantor::Detail
