/*
 * Builds affine maps from transform functions and combines them. parse goes through the list from
 * left to right and multiplies each map onto the right of the total, so the last one written is
 * the first to act on a point. One unknown name or wrong argument count discards the whole list.
 */
#include "svgmatrix.h"

#include "svgscanner.h"

#include <cmath>
#include <numbers>

namespace Vantor::Detail {

namespace {

float radians(float degrees) {
  return float(double(degrees) * std::numbers::pi / 180.0);
}

// The arguments between the parentheses: up to six numbers; returns their count, or -1 when the
// list is malformed or longer.
int readArguments(SvgScanner& in, float (&args)[6]) {
  in.skipSpace();
  if (!in.consume('(')) return -1;
  in.skipSpace();
  int n = 0;
  while (!in.consume(')')) {
    // Tested before the read, so a seventh number cannot be written past the end of args.
    if (n == 6) return -1;
    if (n > 0) in.skipSeparator();
    if (!in.number(args[n])) return -1;
    ++n;
    in.skipSpace();
  }
  return n;
}

}  // namespace

SvgMatrix SvgMatrix::rotate(float degrees) {
  const float r  = radians(degrees);
  const float cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

SvgMatrix SvgMatrix::skewX(float degrees) {
  return {1, 0, std::tan(radians(degrees)), 1, 0, 0};
}

SvgMatrix SvgMatrix::skewY(float degrees) {
  return {1, std::tan(radians(degrees)), 0, 1, 0, 0};
}

SvgMatrix SvgMatrix::operator*(const SvgMatrix& m) const {
  return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
          b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

float SvgMatrix::meanScale() const {
  // A mirroring map has a negative determinant, hence the absolute value: scale(-2, 8) gives 4.
  return std::sqrt(std::fabs(a * d - b * c));
}

std::optional<SvgMatrix> SvgMatrix::parse(std::string_view text) {
  SvgScanner in(text);
  SvgMatrix total;
  in.skipSpace();
  bool first = true;
  while (!in.atEnd()) {
    if (!first) in.skipSeparator();
    first = false;
    float v[6];
    SvgMatrix m;
    int n;
    if (in.consume("matrix")) {
      if (readArguments(in, v) != 6) return std::nullopt;
      m = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (in.consume("translate")) {
      n = readArguments(in, v);
      if (n != 1 && n != 2) return std::nullopt;
      m = translate(v[0], n == 2 ? v[1] : 0);
    } else if (in.consume("scale")) {
      n = readArguments(in, v);
      if (n != 1 && n != 2) return std::nullopt;
      // With one argument v[1] is unset, so the first factor serves both axes; translate uses 0
      // for its missing one.
      m = scale(v[0], n == 2 ? v[1] : v[0]);
    } else if (in.consume("rotate")) {
      n = readArguments(in, v);
      if (n != 1 && n != 3) return std::nullopt;
      m = rotate(v[0]);
      // Moves the centre to the origin, turns, and moves back, so the point (v[1], v[2]) stays
      // where it is.
      if (n == 3) m = translate(v[1], v[2]) * m * translate(-v[1], -v[2]);
    } else if (in.consume("skewX")) {
      if (readArguments(in, v) != 1) return std::nullopt;
      m = skewX(v[0]);
    } else if (in.consume("skewY")) {
      if (readArguments(in, v) != 1) return std::nullopt;
      m = skewY(v[0]);
    } else {
      return std::nullopt;
    }
    // For "translate(10) scale(2)", x = 3 is doubled first and then moved: 3 * 2 + 10 = 16.
    total = total * m;
    in.skipSpace();
  }
  return total;
}

}  // namespace Vantor::Detail
