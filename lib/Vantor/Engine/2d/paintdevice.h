#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// The receiver of the painter's 2D geometry: vertices in normalised device coordinates, in blocks of
// equal draw state.
class VANTOR_API PaintDevice {
 public:
  // One vertex; also the vertex layout of the built-in 2D pipelines.
  struct Point {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
  };

  enum Blend : std::uint8_t {
    NoBlend = 0,
    Alpha   = 1,
    Add     = 2,
  };

  PaintDevice();
  PaintDevice(const PaintDevice&)            = delete;
  PaintDevice& operator=(const PaintDevice&) = delete;
  virtual ~PaintDevice();

  virtual void clear()                                                  = 0;
  virtual void addPoint(const Point& p)                                 = 0;
  virtual void commitPoints()                                           = 0;
  virtual void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) = 0;
  virtual void endPaint()                                               = 0;
};

static_assert(sizeof(PaintDevice::Point) == 36, "the vertex layout of the 2D pipelines");

}  // namespace Vantor
