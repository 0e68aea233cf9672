/*
 * Turns the stream of XML events into a flat list of shapes and a list of gradients. A start tag
 * pushes one frame and an end tag pops one, so the top frame is the parent of the element being
 * read, and its mode decides whether that element is drawn, collected or passed over. Shapes get
 * their matrix, opacity and plain colours as they are read. A gradient may be defined after the
 * shape that uses it, so such paints are queued and settled once the input ends.
 */
#include "svgdocumentbuilder.h"

#include "svglength.h"
#include "svgscanner.h"
#include "svgshapeoutline.h"

#include <Vantor/exceptions/errors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <system_error>

namespace Vantor::Detail {

namespace {

// Elements of the SVG namespace may carry its usual prefix.
std::string_view localName(std::string_view name) {
  if (name.substr(0, 4) == "svg:") name.remove_prefix(4);
  return name;
}

std::optional<std::array<float, 4>> parseViewBox(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  SvgScanner in(*text);
  std::array<float, 4> v{};
  in.skipSpace();
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) in.skipSeparator();
    if (!in.number(v[k])) return std::nullopt;
  }
  in.skipSpace();
  // startRoot divides by the width and height, so both must be above zero; written as !(v > 0),
  // the test would turn away a NaN as well.
  if (!in.atEnd() || !(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return v;
}

// A number or a percentage, clamped to 0..1.
float unitFraction(const std::string* text, float fallback) {
  if (text == nullptr) return fallback;
  SvgScanner in(*text);
  in.skipSpace();
  float v;
  if (!in.number(v)) return fallback;
  // The percent sign matters before the clamp: "50%" becomes 0.5, while a bare 50 is cut to 1.
  if (in.consume('%')) v /= 100;
  return std::clamp(v, 0.0f, 1.0f);
}

SvgPaint resolveCurrentColor(SvgPaint p, SvgRgba color) {
  return p.kind == SvgPaint::Kind::CurrentColor ? SvgPaint::solid(color) : p;
}

}  // namespace

SvgDocumentBuilder::SvgDocumentBuilder(const void* data, std::size_t size) : xml(data, size), inputSize(size) {}

SvgDocument SvgDocumentBuilder::build() {
  for (;;) {
    switch (xml.next()) {
      case XmlReader::Event::StartElement:
        if (frames.empty())
          startRoot();
        else
          startElement();
        break;
      case XmlReader::Event::EndElement:
        frames.pop_back();
        break;
      case XmlReader::Event::Text:
        break;
      case XmlReader::Event::End:
        // Waits for the end of the input, when the ids of all collected gradients are known.
        resolvePaints();
        // doc is a member, so returning it without the move would copy it. The builder is spent
        // afterwards.
        return std::move(doc);
    }
  }
}

// Settles the document's size in pixels and the matrix from viewBox units to pixels. With width
// 200, no height and a viewBox of "0 0 100 50", the height becomes 200 * 50 / 100 = 100 and the
// scale 2 on both axes.
void SvgDocumentBuilder::startRoot() {
  if (localName(xml.name()) != "svg")
    throw std::system_error(SystemErrc::UnableToLoadAsset, "the root element is not svg");
  const auto box = parseViewBox(xml.attribute("viewBox"));
  // A percentage of a size needs the viewBox to refer to; without one it counts as missing.
  const auto size = [&](std::string_view name, float base) -> std::optional<float> {
    const std::string* v = xml.attribute(name);
    if (v == nullptr || (!box && v->find('%') != std::string::npos)) return std::nullopt;
    const auto len = SvgLength::parse(*v, base);
    if (!len || *len < 0) return std::nullopt;
    return len;
  };
  auto w = size("width", box ? (*box)[2] : 0), h = size("height", box ? (*box)[3] : 0);
  Frame f;
  if (box) {
    const float bw = (*box)[2], bh = (*box)[3];
    // A missing side keeps the viewBox's proportions.
    if (!w) w = h ? *h * bw / bh : bw;
    // w is set by now, by the document or by the line above, so it can be read unchecked. With
    // both sides missing, w is bw and this gives bh.
    if (!h) h = *w * bh / bw;
    float sx = *w / bw, sy = *h / bh;
    float tx = 0, ty = 0;
    const std::string* aspect = xml.attribute("preserveAspectRatio");
    if (aspect == nullptr || aspect->find("none") == std::string::npos) {
      // xMidYMid meet: the whole box shows, uniformly scaled and centred.
      const float s = std::min(sx, sy);
      // A 100 x 50 box in 200 x 200 pixels has s = min(2, 4) = 2, so tx = 0 and ty = (200 - 100) /
      // 2 = 50.
      tx            = (*w - bw * s) / 2;
      ty            = (*h - bh * s) / 2;
      sx = sy = s;
    }
    // Read from the right: the box's corner moves to the origin, then the box is scaled, then
    // centred.
    f.matrix = SvgMatrix::translate(tx, ty) * SvgMatrix::scale(sx, sy) *
               SvgMatrix::translate(-(*box)[0], -(*box)[1]);
    // Content is written in viewBox units, so its percentages refer to the box and not to the size
    // in pixels.
    viewport = {bw, bh};
  } else {
    viewport = {w.value_or(0), h.value_or(0)};
  }
  doc.w = w.value_or(0);
  doc.h = h.value_or(0);
  // An empty frame stands for the parent, giving the root the default style and the identity
  // matrix. f.matrix must be set before, as readStyle multiplies it in.
  readStyle(f, Frame{});
  if (!f.style.displayed) f.mode = Mode::Skip;
  frames.push_back(std::move(f));
}

void SvgDocumentBuilder::readStyle(Frame& f, const Frame& parent) {
  f.style                  = parent.style;
  f.style.ownOpacity       = 1;
  const std::string* style = nullptr;
  for (const XmlReader::Attribute& a : xml.attributes()) {
    if (a.name == "style")
      style = &a.value;
    else
      f.style.apply(a.name, a.value, viewport);
  }
  // Held back until the loop is over so that the style attribute wins over the other attributes
  // wherever it stands in the tag.
  if (style != nullptr) f.style.applyDeclarations(*style, viewport);
  // opacity carries the product down the tree: 0.5 from the parent and 0.5 of the element's own
  // give 0.25.
  f.style.opacity *= f.style.ownOpacity;
  f.style.ownOpacity    = 1;
  // The element's transform places it in its parent; a viewBox or a nested document's position
  // (already in f.matrix) applies inside that.
  SvgMatrix placed = parent.matrix;
  if (const std::string* t = xml.attribute("transform"))
    if (const auto m = SvgMatrix::parse(*t)) placed = placed * *m;
  f.matrix = placed * f.matrix;
}

// Pushes one frame on each path, even for elements it passes over, because build pops one per end
// tag; a return without a push would leave later elements with the wrong parent.
void SvgDocumentBuilder::startElement() {
  const Mode parentMode       = frames.back().mode;
  const std::string_view name = localName(xml.name());
  Frame f;
  f.mode = Mode::Skip;
  if (parentMode == Mode::Skip) {
    frames.push_back(std::move(f));
    return;
  }
  if (parentMode == Mode::Gradient) {
    // The frame pushed for a gradient's child stays in Skip mode, so no second gradient can start
    // before this one closes, and addStop can rely on the last one in the list.
    if (name == "stop") addStop(frames.back());
    frames.push_back(std::move(f));
    return;
  }
  // Checked ahead of the container test, so gradients are collected in Draw mode as well as inside
  // defs.
  if (name == "linearGradient" || name == "radialGradient") {
    startGradient(name);
    f.mode = Mode::Gradient;
    frames.push_back(std::move(f));
    return;
  }
  const bool container = name == "g" || name == "a" || name == "switch" || name == "svg";
  const bool shape     = SvgShapeOutline::isShape(name);
  if (!container && !shape && name != "defs") {
    frames.push_back(std::move(f));
    return;
  }
  if (name == "svg") {
    // A nested document only moves its content; its own viewport is not clipped or scaled.
    const float x = SvgLength::parse(xml.attribute("x") ? *xml.attribute("x") : "0", viewport.w).value_or(0);
    const float y = SvgLength::parse(xml.attribute("y") ? *xml.attribute("y") : "0", viewport.h).value_or(0);
    f.matrix      = SvgMatrix::translate(x, y);
  }
  // Must come before the push, while the top frame is still the parent.
  readStyle(f, frames.back());
  // Defs passes on to nested groups through parentMode, so a shape in a g inside defs is not
  // painted either.
  f.mode = name == "defs" ? Mode::Defs : parentMode;
  if (!f.style.displayed) f.mode = Mode::Skip;
  if (shape) {
    if (f.mode == Mode::Draw) addShape(name, f);
    // Shapes have no painted children (their title or animation elements are not drawn).
    f.mode = Mode::Skip;
  }
  frames.push_back(std::move(f));
}

void SvgDocumentBuilder::addShape(std::string_view element, const Frame& f) {
  // Visibility is tested per shape, unlike display, which cuts off the whole subtree in
  // startElement.
  if (!f.style.visible) return;
  SvgPath path = SvgShapeOutline::build(element, xml, viewport);
  if (path.empty()) return;
  SvgShape s;
  s.fill   = resolveCurrentColor(f.style.fill, f.style.color);
  s.stroke = resolveCurrentColor(f.style.stroke, f.style.color);
  if (f.style.strokeWidth <= 0) s.stroke = SvgPaint::none();
  if (s.fill.kind == SvgPaint::Kind::None && s.stroke.kind == SvgPaint::Kind::None) return;
  path.transform(f.matrix);
  s.paths                 = path.take();
  s.transform             = f.matrix;
  s.fillOpacity           = f.style.fillOpacity;
  s.strokeOpacity         = f.style.strokeOpacity;
  s.opacity               = f.style.opacity;
  // The outline is already in document coordinates, so the width has to follow: under scale(2, 8)
  // meanScale is 4, and a width of 3 becomes 12.
  s.strokeWidth           = f.style.strokeWidth * f.matrix.meanScale();
  s.fillRule              = f.style.fillRule;
  // The position this shape is about to take. Pending paints refer to it, so shapes must not be
  // removed or reordered before resolvePaints has used them.
  const std::size_t index = doc.shapeList.size();
  if (s.fill.kind == SvgPaint::Kind::Gradient) pending.push_back({index, false, f.style.fillRef});
  if (s.stroke.kind == SvgPaint::Kind::Gradient) pending.push_back({index, true, f.style.strokeRef});
  doc.shapeList.push_back(std::move(s));
}

void SvgDocumentBuilder::startGradient(std::string_view element) {
  SvgGradient g;
  g.kind = element == "radialGradient" ? SvgGradient::Kind::Radial : SvgGradient::Kind::Linear;
  // Has to be read before the coordinates, since coord looks at g.userSpace.
  if (const std::string* u = xml.attribute("gradientUnits")) g.userSpace = *u == "userSpaceOnUse";
  // Bounding-box coordinates are fractions (percentages of 1); user-space ones are lengths.
  const auto coord = [&](std::string_view name, float base, float fallback) {
    const std::string* v = xml.attribute(name);
    if (v == nullptr) return g.userSpace ? fallback * base : fallback;
    // "25%" gives 0.25 in bounding-box units and 50 in user space 200 wide; text that is no length
    // falls back as a missing attribute does.
    return SvgLength::parse(*v, g.userSpace ? base : 1).value_or(g.userSpace ? fallback * base : fallback);
  };
  if (g.kind == SvgGradient::Kind::Linear) {
    g.x1 = coord("x1", viewport.w, 0);
    g.y1 = coord("y1", viewport.h, 0);
    g.x2 = coord("x2", viewport.w, 1);
    g.y2 = coord("y2", viewport.h, 0);
  } else {
    g.cx = coord("cx", viewport.w, 0.5f);
    g.cy = coord("cy", viewport.h, 0.5f);
    g.r  = std::max(0.0f, coord("r", viewport.diagonal(), 0.5f));
    // The focal point defaults to the centre as read, not to the middle of the box.
    g.fx = xml.attribute("fx") ? coord("fx", viewport.w, 0.5f) : g.cx;
    g.fy = xml.attribute("fy") ? coord("fy", viewport.h, 0.5f) : g.cy;
  }
  if (const std::string* t = xml.attribute("gradientTransform"))
    if (const auto m = SvgMatrix::parse(*t)) g.transform = *m;
  const int index = int(doc.gradientList.size());
  // emplace keeps the first entry, so when an id is repeated the earlier gradient wins.
  if (const std::string* id = xml.attribute("id")) gradientIds.emplace(*id, index);
  const std::string* link = xml.attribute("href");
  if (link == nullptr) link = xml.attribute("xlink:href");
  // One entry is added per gradient, empty if it has no link within the document, to keep the
  // indexes in step with gradientList. The '#' is dropped to match the ids.
  gradientLinks.push_back(link != nullptr && !link->empty() && (*link)[0] == '#' ? link->substr(1)
                                                                                 : std::string());
  doc.gradientList.push_back(std::move(g));
}

void SvgDocumentBuilder::addStop(const Frame&) {
  SvgGradient& g = doc.gradientList.back();
  SvgGradientStop stop;
  stop.offset = unitFraction(xml.attribute("offset"), 0);
  // A stop cannot lie before its predecessor: offsets 0.6 and 0.4 become 0.6 and 0.6.
  if (!g.stops.empty()) stop.offset = std::max(stop.offset, g.stops.back().offset);
  float opacity   = 1;
  const auto take = [&](std::string_view name, std::string_view value) {
    if (name == "stop-color") {
      if (const auto c = SvgPaint::parseColor(value)) stop.color = *c;
    } else if (name == "stop-opacity") {
      const std::string v(value);
      opacity = unitFraction(&v, opacity);
    }
  };
  for (const XmlReader::Attribute& a : xml.attributes()) take(a.name, a.value);
  // Runs after the attributes through the same callback, so its declarations override theirs.
  if (const std::string* style = xml.attribute("style")) SvgStyle::forEachDeclaration(*style, take);
  // Multiplied only now because colour and opacity may come in either order: alpha 200 at opacity
  // 0.5 gives 100.
  stop.color.a = std::uint8_t(std::lround(stop.color.a * opacity));
  g.stops.push_back(stop);
}

// Stops are filled in first, because the second pass judges a gradient by how many it has.
void SvgDocumentBuilder::resolvePaints() {
  // A gradient without stops of its own takes those of the gradient it links to; chains are
  // followed a few links deep, so a loop ends. Many links to one long list of stops could copy it
  // without end: the copies together hold a few stops per byte of the document at most.
  std::size_t budget = 4 * inputSize;
  for (std::size_t i = 0; i < doc.gradientList.size(); ++i) {
    const std::string* link = &gradientLinks[i];
    for (int hops = 0; doc.gradientList[i].stops.empty() && !link->empty() && hops < 8; ++hops) {
      const auto it = gradientIds.find(*link);
      if (it == gradientIds.end()) break;
      const SvgGradient& target = doc.gradientList[std::size_t(it->second)];
      // A list beyond what is left of the budget is not copied. The gradient then stays without
      // stops, and shapes using it get their fallback colour or none.
      if (target.stops.size() > budget) break;
      budget -= target.stops.size();
      doc.gradientList[i].stops = target.stops;
      link                      = &gradientLinks[std::size_t(it->second)];
    }
  }
  for (const PendingPaint& p : pending) {
    SvgShape& s     = doc.shapeList[p.shape];
    SvgPaint& paint = p.stroke ? s.stroke : s.fill;
    const auto it   = p.id ? gradientIds.find(*p.id) : gradientIds.end();
    if (it != gradientIds.end() && !doc.gradientList[std::size_t(it->second)].stops.empty()) {
      const SvgGradient& g = doc.gradientList[std::size_t(it->second)];
      // One stop paints its colour everywhere.
      paint = g.stops.size() == 1 ? SvgPaint::solid(g.stops[0].color)
                                  : SvgPaint{SvgPaint::Kind::Gradient, false, {}, it->second};
    } else {
      paint = paint.hasFallback ? SvgPaint::solid(paint.color) : SvgPaint::none();
    }
  }
  // Done last, as the pending entries address shapes by position. It drops shapes whose only
  // paints were gradients that came to nothing.
  std::erase_if(doc.shapeList, [](const SvgShape& s) {
    return s.fill.kind == SvgPaint::Kind::None && s.stroke.kind == SvgPaint::Kind::None;
  });
}

}  // namespace Vantor::Detail
