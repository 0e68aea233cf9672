#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor {

// The paint device that the 2D user interface is painted into: the points that painters send, cut
// into blocks that are each drawn with one state. So far it records points and blocks on the CPU;
// the draw state of a block and the GPU copy come with the painter's brushes and the device.
class VANTOR_API VectorImage : public PaintDevice {
 public:
  struct Block {
    std::size_t begin = 0;  // index of the first point in the image's points
    std::size_t size  = 0;
  };

  VectorImage();
  ~VectorImage() override;

  std::uint32_t w() const { return info.w; }
  std::uint32_t h() const { return info.h; }

  void clear() override;
  void addPoint(const Point& p) override;
  void commitPoints() override;
  void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) override;
  void endPaint() override;

 private:
  struct Info {
    std::uint32_t w = 0, h = 0;
  };

  std::vector<Block> blocks;
  std::vector<Point> buf;
  Info info;
  std::size_t paintScope = 0;

  friend struct VectorImageTestAccess;
};

}  // namespace Vantor
