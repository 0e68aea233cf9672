/*
 * Turns the attributes of a shape element into an SvgPath, with percentages resolved against the
 * viewport. build picks the branch by element name, and the helpers append to the path it owns and
 * returns. Bad input shows up as a shorter or empty path, so a caller that needs to know whether
 * anything was drawn has to ask the path itself.
 */
#include "svgshapeoutline.h"

#include "svglength.h"
#include "svgpathdata.h"
#include "svgscanner.h"

#include <algorithm>

namespace Vantor::Detail {

namespace {

// A length attribute; missing or malformed gives `fallback`.
float length(const XmlReader& xml, std::string_view name, float base, float fallback = 0) {
  const std::string* v = xml.attribute(name);
  if (v == nullptr) return fallback;
  return SvgLength::parse(*v, base).value_or(fallback);
}

}  // namespace

bool SvgShapeOutline::isShape(std::string_view e) {
  return e == "path" || e == "rect" || e == "circle" || e == "ellipse" || e == "line" || e == "polyline" ||
         e == "polygon";
}

SvgPath SvgShapeOutline::build(std::string_view e, const XmlReader& xml, const SvgViewport& vp) {
  SvgPath out;
  if (e == "path") {
    // The result of parse is ignored on purpose of keeping the segments that came before an error.
    if (const std::string* d = xml.attribute("d")) SvgPathData::parse(*d, out);
  } else if (e == "rect") {
    rect(xml, vp, out);
  } else if (e == "circle") {
    // A radius belongs to neither axis, so its percentage refers to the diagonal, while cx and cy
    // use the width and height.
    const float r = length(xml, "r", vp.diagonal());
    ellipse(length(xml, "cx", vp.w), length(xml, "cy", vp.h), r, r, out);
  } else if (e == "ellipse") {
    ellipse(length(xml, "cx", vp.w), length(xml, "cy", vp.h), length(xml, "rx", vp.w),
            length(xml, "ry", vp.h), out);
  } else if (e == "line") {
    out.moveTo({length(xml, "x1", vp.w), length(xml, "y1", vp.h)});
    out.lineTo({length(xml, "x2", vp.w), length(xml, "y2", vp.h)});
  } else if (e == "polyline" || e == "polygon") {
    if (const std::string* pts = xml.attribute("points")) points(*pts, e == "polygon", out);
  }
  return out;
}

void SvgShapeOutline::rect(const XmlReader& xml, const SvgViewport& vp, SvgPath& out) {
  const float x = length(xml, "x", vp.w), y = length(xml, "y", vp.h);
  const float w = length(xml, "width", vp.w), h = length(xml, "height", vp.h);
  // Written as a negated test so that a NaN size is refused along with zero and negative ones.
  if (!(w > 0 && h > 0)) return;
  // A radius that is missing or negative takes the other one.
  float rx = length(xml, "rx", vp.w, -1), ry = length(xml, "ry", vp.h, -1);
  // The -1 fallback marks a missing radius. If both are missing both stay -1, and the clamp below
  // turns them into 0, which gives square corners.
  if (rx < 0) rx = ry;
  if (ry < 0) ry = rx;
  // Clamping comes after the copying, so each radius meets its own side's limit: in a 100 by 40
  // rect with rx 30 and no ry, rx stays 30 and ry becomes 20.
  rx = std::clamp(rx, 0.0f, w / 2);
  ry = std::clamp(ry, 0.0f, h / 2);
  if (rx == 0 || ry == 0) {
    out.moveTo({x, y});
    out.lineTo({x + w, y});
    out.lineTo({x + w, y + h});
    out.lineTo({x, y + h});
    out.close();
    return;
  }
  // Straight edges shrink to nothing when a radius takes half the side.
  const auto edge = [&](SvgPoint p) {
    if (!(out.current() == p)) out.lineTo(p);
  };
  // Starts just after the top left corner and runs right, down, left and up, with an arc at each
  // corner. The last arc ends on the starting point, so close adds no visible edge.
  out.moveTo({x + rx, y});
  edge({x + w - rx, y});
  out.arcTo(rx, ry, 0, false, true, {x + w, y + ry});
  edge({x + w, y + h - ry});
  out.arcTo(rx, ry, 0, false, true, {x + w - rx, y + h});
  edge({x + rx, y + h});
  out.arcTo(rx, ry, 0, false, true, {x, y + h - ry});
  edge({x, y + ry});
  out.arcTo(rx, ry, 0, false, true, {x + rx, y});
  out.close();
}

void SvgShapeOutline::ellipse(float cx, float cy, float rx, float ry, SvgPath& out) {
  if (!(rx > 0 && ry > 0)) return;
  // Quarter arcs are used because a single arc back to its own start would draw nothing. Each one
  // ends at an extreme point of the ellipse, which makes those four points exact.
  out.moveTo({cx + rx, cy});
  out.arcTo(rx, ry, 0, false, true, {cx, cy + ry});
  out.arcTo(rx, ry, 0, false, true, {cx - rx, cy});
  out.arcTo(rx, ry, 0, false, true, {cx, cy - ry});
  out.arcTo(rx, ry, 0, false, true, {cx + rx, cy});
  out.close();
}

void SvgShapeOutline::points(std::string_view list, bool closed, SvgPath& out) {
  SvgScanner in(list);
  in.skipSpace();
  bool first = true;
  // Pairs up to the first error; a lone number at the end is dropped.
  for (;;) {
    float x, y;
    if (!first) in.skipSeparator();
    // x is read before anything is drawn, so "0,0 10,0 5" yields a move and one line, and the 5 is
    // discarded.
    if (!in.number(x)) break;
    if (!in.nextNumber(y)) break;
    if (first)
      out.moveTo({x, y});
    else
      out.lineTo({x, y});
    first = false;
  }
  // With no point read there is nothing to close. A polygon with one point becomes a closed lone
  // point, which SvgPath keeps.
  if (closed && !first) out.close();
}

}  // namespace Vantor::Detail
