#pragma once

#include "svgmatrix.h"

#include <vector>

namespace Vantor::Detail {

// One subpath: its start, then three points for each cubic segment (two controls, the end).
// Straight lines are cubics with their controls at the thirds.
struct SvgSubpath {
  std::vector<SvgPoint> points;
  bool closed = false;

  std::size_t segments() const { return points.empty() ? 0 : (points.size() - 1) / 3; }
};

// Collects the outline of one shape as cubic subpaths. A subpath that is only a move is dropped
// when the next one starts or the outline is taken; drawing after a close starts a new subpath at
// the closed one's start, as path data does.
class SvgPath {
 public:
  void moveTo(SvgPoint p);
  void lineTo(SvgPoint p);
  void cubicTo(SvgPoint c1, SvgPoint c2, SvgPoint p);
  void quadTo(SvgPoint c, SvgPoint p);
  // An elliptical arc from the current point, with the radii grown when they cannot span the
  // chord; zero radii give a line, an arc onto its own start gives nothing.
  void arcTo(float rx, float ry, float xAxisDegrees, bool largeArc, bool sweep, SvgPoint p);
  void close();

  SvgPoint current() const { return cur; }
  bool empty() const;
  void transform(const SvgMatrix& m);
  std::vector<SvgSubpath> take();

 private:
  void implOpen();

  std::vector<SvgSubpath> paths;
  SvgPoint cur, start;
  bool drawing = false;  // the last subpath takes segments; false before the first move and after a close
};

}  // namespace Vantor::Detail
