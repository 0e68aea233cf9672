#pragma once

#include <Vantor/utility/color.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vantor_kit {

// One rectangle or line as a recording device received it, back in whole target pixels. Lines
// keep their ends in the order of x (then y), as the painter sends them.
struct Shape {
  enum Kind { Rect, Line };
  Kind kind = Rect;
  int x = 0, y = 0, w = 0, h = 0;      // Rect
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line
  Vantor::Color color;
  int blend          = 0;
  std::size_t sprite = 0;  // the page name of the "sprite" state it was drawn with, 0 for none

  friend bool operator==(const Shape& a, const Shape& b);
};

Shape rect(int x, int y, int w, int h, const Vantor::Color& c, int blend = 1, std::size_t sprite = 0);
// The ends in either order.
Shape line(int x1, int y1, int x2, int y2, const Vantor::Color& c, int blend = 1);

std::ostream& operator<<(std::ostream& os, const Shape& s);

// The shapes of the paint passes of dev, in order: six triangle points of an axis-aligned
// rectangle make a Rect, two line points a Line. A group that is neither becomes a Rect of size -1.
std::vector<Shape> shapesOf(const RecordingPaintDevice& dev);

}  // namespace vantor_kit
