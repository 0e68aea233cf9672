#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/2d/transform.h>
#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>
#include <Vantor/ui/font.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

class PaintEvent;
class TextureAtlas;

// The 2D drawing front over a paint event: it maps painter coordinates (offset by the event's origin)
// to the device and clips to the event's viewport. One painter is one paint pass of its device.
class VANTOR_API Painter {
 public:
  enum Mode : std::uint8_t {
    Clear    = 0,
    Preserve = 1,
  };

  static constexpr PaintDevice::Blend NoBlend = PaintDevice::NoBlend;
  static constexpr PaintDevice::Blend Alpha   = PaintDevice::Alpha;
  static constexpr PaintDevice::Blend Add     = PaintDevice::Add;

  Painter(PaintEvent& e, Mode m);
  Painter(const Painter&)            = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter();

  // The clip rectangle relative to the paint origin.
  Rect scissor() const;
  const Font& font() const { return s.fnt; }

 private:
  enum State : std::uint8_t {
    StNo    = 0,
    StBrush = 1,
    StPen   = 2,
  };

  struct Tr {
    Transform mat = Transform::identity();
    float invW    = 0;
    float invH    = 0;
  };

  struct ScissorRect {
    int ox = 0, oy = 0;
    int x = 0, y = 0, x1 = 0, y1 = 0;
  };

  struct InternalState {
    Font fnt;
    Tr tr;
    ScissorRect scRect;
    float invW = 1, invH = 1, dU = 0, dV = 0;
  };

  PaintDevice& dev;
  TextureAtlas& ta;
  PaintDevice::Point pt;
  State state = StNo;
  InternalState s;

  friend struct PainterTestAccess;
};

}  // namespace Vantor
