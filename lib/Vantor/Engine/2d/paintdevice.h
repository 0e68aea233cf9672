#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/resourceptr.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class Sprite;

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

  using TexPtr = Detail::ResourcePtr<Texture2d>;

  PaintDevice();
  PaintDevice(const PaintDevice&)            = delete;
  PaintDevice& operator=(const PaintDevice&) = delete;
  virtual ~PaintDevice();

  virtual void clear()                                                  = 0;
  virtual void addPoint(const Point& p)                                 = 0;
  virtual void commitPoints()                                           = 0;
  virtual void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) = 0;
  virtual void endPaint()                                               = 0;
  // Saves the current draw state; returns its index.
  virtual std::size_t pushState()        = 0;
  virtual void popState(std::size_t id)  = 0;
  // Draw with a texture, or with none when tex is empty.
  virtual void setState(const TexPtr& tex, const Color& color, TextureFormat frm, ClampMode clamp) = 0;
  virtual void setState(const Sprite& spr, const Color& color)                                   = 0;
  virtual void setTopology(Topology t)                                                           = 0;
  virtual void setBlend(Blend b)                                                                 = 0;
};

static_assert(sizeof(PaintDevice::Point) == 36, "the vertex layout of the 2D pipelines");

}  // namespace Vantor
