#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// The line description. Lines wider than one pixel are filled with the painter's brush.
class VANTOR_API Pen {
 public:
  Pen() = default;
  Pen(const Color& color, PaintDevice::Blend blend, float width) : color(color), blend(blend), penW(width) {}

  float width() const { return penW; }

  Color color;
  PaintDevice::Blend blend = PaintDevice::NoBlend;
  float penW               = 1.f;
};

}  // namespace Vantor
