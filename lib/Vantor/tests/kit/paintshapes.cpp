/*
 * Turns the call log of a recording paint device back into rectangles and lines in pixels, so that
 * painted output can be compared with shapes built by rect() and line(). shapesOf() replays the
 * calls in order, tracking size, topology, blend and sprite, and emits a shape once enough points
 * have gathered. Line ends are put in one fixed order on both sides, so the drawing direction does
 * not matter.
 */
#include "paintshapes.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace vantor_kit {
namespace {

// Maps -1..1 to 0..size and rounds to the nearest edge: 0 in a width of 100 gives 50.
int toPixel(float ndc, float size) {
  return int(std::lround((ndc + 1.f) * size / 2.f));
}

// Line ends sit at pixel centres.
int linePixel(float ndc, float size) {
  return int(std::lround((ndc + 1.f) * size / 2.f - 0.5f));
}

// Puts the left end first, or the upper one when x is equal: (5, 2) - (1, 7) becomes (1, 7) - (5,
// 2).
void order(Shape& s) {
  if (s.x1 > s.x2 || (s.x1 == s.x2 && s.y1 > s.y2)) {
    std::swap(s.x1, s.x2);
    std::swap(s.y1, s.y2);
  }
}

}  // namespace

// Only the coordinates that belong to the kind are compared; the other kind's fields are ignored.
bool operator==(const Shape& a, const Shape& b) {
  if (a.kind != b.kind || !(a.color == b.color) || a.blend != b.blend || a.sprite != b.sprite) return false;
  if (a.kind == Shape::Rect) return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

Shape rect(int x, int y, int w, int h, const Vantor::Color& c, int blend, std::size_t sprite) {
  Shape s;
  s.kind   = Shape::Rect;
  s.x      = x;
  s.y      = y;
  s.w      = w;
  s.h      = h;
  s.color  = c;
  s.blend  = blend;
  s.sprite = sprite;
  return s;
}

Shape line(int x1, int y1, int x2, int y2, const Vantor::Color& c, int blend) {
  Shape s;
  s.kind  = Shape::Line;
  s.x1    = x1;
  s.y1    = y1;
  s.x2    = x2;
  s.y2    = y2;
  s.color = c;
  s.blend = blend;
  order(s);
  return s;
}

std::ostream& operator<<(std::ostream& os, const Shape& s) {
  if (s.kind == Shape::Rect)
    os << "rect(" << s.x << ", " << s.y << ", " << s.w << ", " << s.h << ")";
  else
    os << "line(" << s.x1 << ", " << s.y1 << " - " << s.x2 << ", " << s.y2 << ")";
  return os << " rgba(" << s.color.r() << ", " << s.color.g() << ", " << s.color.b() << ", " << s.color.a()
            << ") blend " << s.blend << " sprite " << s.sprite;
}

std::vector<Shape> shapesOf(const RecordingPaintDevice& dev) {
  std::vector<Shape> out;
  float W = 1, H = 1;
  int topology = 0, blend = 0;
  std::size_t sprite = 0, next = 0;
  std::vector<Vantor::PaintDevice::Point> group;
  for (const std::string& c : dev.calls) {
    if (c.rfind("begin ", 0) == 0) {
      // The size is the last word of the call: "64x32" gives W = 64 and H = 32.
      const std::size_t sp = c.rfind(' ');
      const std::size_t x  = c.find('x', sp);
      W                    = std::stof(c.substr(sp + 1, x - sp - 1));
      H                    = std::stof(c.substr(x + 1));
    } else if (c.rfind("topology ", 0) == 0) {
      topology = std::atoi(c.c_str() + 9);
      // Points of an unfinished primitive must not join one of the new topology.
      group.clear();
    } else if (c.rfind("blend ", 0) == 0) {
      blend = std::atoi(c.c_str() + 6);
    } else if (c.rfind("sprite ", 0) == 0) {
      sprite = std::size_t(std::atoi(c.c_str() + 7));
    } else if (c.rfind("texture ", 0) == 0) {
      sprite = 0;
    } else if (c == "point") {
      // Each "point" call uses up the next recorded point, so both lists must stay in step.
      const auto& p = dev.points[next++];
      group.push_back(p);
      // A shape takes its colour from the last point of its group.
      const Vantor::Color col(p.r, p.g, p.b, p.a);
      // Topology 1 is lines, as the painter's pen sets it.
      if (topology == int(Vantor::Topology::Lines) && group.size() == 2) {
        Shape s;
        s.kind  = Shape::Line;
        s.x1    = linePixel(group[0].x, W);
        s.y1    = linePixel(group[0].y, H);
        s.x2    = linePixel(group[1].x, W);
        s.y2    = linePixel(group[1].y, H);
        s.color = col;
        s.blend = blend;
        order(s);
        out.push_back(s);
        group.clear();
      } else if (topology != int(Vantor::Topology::Lines) && group.size() == 6) {
        const auto& a  = group[0];
        const auto& c2 = group[2];
        Shape s;
        s.kind          = Shape::Rect;
        s.x             = toPixel(a.x, W);
        s.y             = toPixel(a.y, H);
        // Both edges are rounded before subtracting: -1 and -0.8 in a width of 100 give 0 and 10,
        // so w is 10.
        s.w             = toPixel(c2.x, W) - s.x;
        s.h             = toPixel(c2.y, H) - s.y;
        const bool axis = group[1].y == a.y && group[1].x == c2.x && group[3].x == a.x && group[3].y == a.y &&
                          group[5].x == a.x && group[5].y == c2.y;
        // Marks six points that fail the corner check, so they cannot equal an expected rectangle
        // of ordinary size.
        if (!axis) s.w = s.h = -1;
        s.color  = col;
        s.blend  = blend;
        s.sprite = sprite;
        out.push_back(s);
        group.clear();
      }
    }
  }
  return out;
}

}  // namespace vantor_kit
