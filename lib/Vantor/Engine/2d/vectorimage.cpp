#include "vectorimage.h"

namespace Vantor {

VectorImage::VectorImage() = default;

VectorImage::~VectorImage() = default;

void VectorImage::clear() {
  buf.clear();
  if (blocks.empty())
    blocks.emplace_back();
  else
    blocks.resize(1);
  blocks[0] = Block();
}

void VectorImage::addPoint(const Point& p) {
  // A device that was never cleared has no block yet: the first point opens one.
  if (blocks.empty()) blocks.emplace_back();
  buf.push_back(p);
  ++blocks.back().size;
}

void VectorImage::commitPoints() {
  while (blocks.size() > 1 && blocks.back().size == 0) blocks.pop_back();
}

void VectorImage::beginPaint(bool clear, std::uint32_t w, std::uint32_t h) {
  if (clear) {
    this->clear();
    info = Info{w, h};
  } else if (blocks.empty()) {
    this->clear();
  }
  ++paintScope;
}

void VectorImage::endPaint() {
  --paintScope;
}

}  // namespace Vantor
