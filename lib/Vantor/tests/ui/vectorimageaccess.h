#pragma once

#include <Vantor/2d/vectorimage.h>

#include <vector>

namespace Vantor {

struct VectorImageTestAccess {
  static const std::vector<VectorImage::Block>& blocks(const VectorImage& v) { return v.blocks; }
  static std::size_t points(const VectorImage& v) { return v.buf.size(); }
  static std::size_t scope(const VectorImage& v) { return v.paintScope; }
  // Opens a new current block, as a change of draw state does once points were recorded.
  static void startBlock(VectorImage& v) {
    VectorImage::Block b;
    b.begin = v.buf.size();
    v.blocks.push_back(b);
  }
  static const std::vector<VectorImage::State>& states(const VectorImage& v) { return v.stateStk; }
  static std::size_t lockedSprites(const VectorImage& v) { return v.slock.spr.size(); }
  static const std::vector<PaintDevice::Point>& pointList(const VectorImage& v) { return v.buf; }
};

}  // namespace Vantor
