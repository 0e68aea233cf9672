/*
 * Builds a shape's outline as runs of cubic curves, so a reader of the result meets a single kind
 * of segment. Lines, quadratics and arcs are rewritten as cubics, while cur and start carry the
 * pen position and the subpath's beginning from one command to the next. Segments are appended
 * after implOpen has made sure that paths.back() exists and is still open. take ends the build by
 * handing the subpaths over.
 */
#include "svgpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Vantor::Detail {

namespace {

SvgPoint lerp(SvgPoint a, SvgPoint b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

void SvgPath::moveTo(SvgPoint p) {
  if (!paths.empty() && paths.back().points.size() == 1 && !paths.back().closed) paths.pop_back();
  paths.push_back(SvgSubpath{{p}, false});
  cur = start = p;
  drawing     = true;
}

void SvgPath::implOpen() {
  // After a close, start still holds the closed subpath's first point, so drawing resumes there.
  // Without this step the new points would land in a closed subpath, or paths.back() would be
  // called on an empty vector.
  if (!drawing) moveTo(start);
}

void SvgPath::lineTo(SvgPoint p) {
  implOpen();
  auto& pts = paths.back().points;
  pts.push_back(lerp(cur, p, 1.0f / 3.0f));
  pts.push_back(lerp(cur, p, 2.0f / 3.0f));
  pts.push_back(p);
  cur = p;
}

void SvgPath::cubicTo(SvgPoint c1, SvgPoint c2, SvgPoint p) {
  implOpen();
  auto& pts = paths.back().points;
  pts.push_back(c1);
  pts.push_back(c2);
  pts.push_back(p);
  cur = p;
}

void SvgPath::quadTo(SvgPoint c, SvgPoint p) {
  // The cubic that traces the same parabola.
  const SvgPoint from = cur;
  // Each control lies two thirds of the way from an end to c. From (0,0) to (6,0) with c at (3,3),
  // the controls are (2,2) and (4,2).
  cubicTo(lerp(from, c, 2.0f / 3.0f), lerp(p, c, 2.0f / 3.0f), p);
}

void SvgPath::arcTo(float rx, float ry, float xAxisDegrees, bool largeArc, bool sweep, SvgPoint p) {
  const SvgPoint from = cur;
  if (from == p) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    lineTo(p);
    return;
  }
  // In double precision: the centre is found from differences that cancel badly in float.
  const double phi = double(xAxisDegrees) * std::numbers::pi / 180.0;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double dx = (double(from.x) - p.x) / 2, dy = (double(from.y) - p.y) / 2;
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  double a = rx, b = ry;
  // Above 1, the radii are too short to reach both ends. From (0,0) to (4,0) with both radii 1, x1
  // is -2 and grow is 4, so the radii double to 2 and just span the chord.
  const double grow = (x1 * x1) / (a * a) + (y1 * y1) / (b * b);
  if (grow > 1) {
    a *= std::sqrt(grow);
    b *= std::sqrt(grow);
  }
  const double num = a * a * b * b - a * a * y1 * y1 - b * b * x1 * x1;
  const double den = a * a * y1 * y1 + b * b * x1 * x1;
  // For grown radii num is zero in theory and may round to slightly below it; the max keeps the
  // square root from giving NaN.
  double k         = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two centres fit the ends and radii, mirrored about the chord's midpoint, and the sign picks
  // one. From (1,0) to (0,1) with radii 1, largeArc false and sweep true, k stays 1 and the centre
  // is (0,0).
  if (largeArc == sweep) k = -k;
  const double cx1 = k * a * y1 / b, cy1 = -k * b * x1 / a;
  const double cx  = cs * cx1 - sn * cy1 + (double(from.x) + p.x) / 2;
  const double cy  = sn * cx1 + cs * cy1 + (double(from.y) + p.y) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double ux = (x1 - cx1) / a, uy = (y1 - cy1) / b;
  const double vx = (-x1 - cx1) / a, vy = (-y1 - cy1) / b;
  const double theta = angle(1, 0, ux, uy);
  double delta       = angle(ux, uy, vx, vy);
  // atan2 gives the short way round, so a full turn is added or taken off when its sign disagrees
  // with sweep: -pi/2 with sweep set becomes 3pi/2.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // This must come before the segment count, because converting a NaN to int is undefined.
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
    lineTo(p);
    return;
  }
  // At most a quarter turn per cubic keeps the error far below a pixel.
  const int cubics     = std::clamp(int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
  const double step    = delta / cubics;
  // Scales the tangents to control distances; a quarter turn gives about 0.5523. For a negative
  // step t is negative too, so the controls follow the direction of travel.
  const double t       = 4.0 / 3.0 * std::tan(step / 4);
  const auto onEllipse = [&](double ang, double& x, double& y, double& tx, double& ty) {
    const double ex = a * std::cos(ang), ey = b * std::sin(ang);
    const double ddx = -a * std::sin(ang), ddy = b * std::cos(ang);
    x  = cx + cs * ex - sn * ey;
    y  = cy + sn * ex + cs * ey;
    tx = cs * ddx - sn * ddy;
    ty = sn * ddx + cs * ddy;
  };
  double x0, y0, tx0, ty0;
  onEllipse(theta, x0, y0, tx0, ty0);
  for (int i = 1; i <= cubics; ++i) {
    double x, y, tx, ty;
    onEllipse(theta + step * i, x, y, tx, ty);
    // The last cubic ends exactly where the command said.
    const SvgPoint end = i == cubics ? p : SvgPoint{float(x), float(y)};
    cubicTo({float(x0 + t * tx0), float(y0 + t * ty0)}, {float(x - t * tx), float(y - t * ty)}, end);
    x0 = x, y0 = y, tx0 = tx, ty0 = ty;
  }
}

void SvgPath::close() {
  if (!drawing) return;
  paths.back().closed = true;
  cur                 = start;
  drawing             = false;
}

bool SvgPath::empty() const {
  // A closed lone point, as from "M5 5Z", counts as content, and moveTo and take keep it too.
  for (const SvgSubpath& s : paths)
    if (s.points.size() > 1 || s.closed) return false;
  return true;
}

// Maps the stored points but not cur and start, so it belongs after the last drawing command.
void SvgPath::transform(const SvgMatrix& m) {
  for (SvgSubpath& s : paths)
    for (SvgPoint& p : s.points) p = m.map(p);
}

std::vector<SvgSubpath> SvgPath::take() {
  if (!paths.empty() && paths.back().points.size() == 1 && !paths.back().closed) paths.pop_back();
  // The move leaves paths empty, so the next segment has to open a subpath through implOpen first.
  drawing = false;
  return std::move(paths);
}

}  // namespace Vantor::Detail
