/*
 * Turns pixmaps into plain RGBA8 byte pictures and back, shrinks such pictures by averaging
 * blocks, and measures how far two of them lie apart. The functions share no state and leave their
 * inputs alone. Since comparePictures gives up on unequal sizes, both sides have to be shrunk by
 * the same factor before they meet there.
 */
#include "picturediff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace demorun {

Picture pictureOf(const Vantor::Pixmap& pm) {
  const Vantor::Pixmap rgba =
      pm.format() == Vantor::TextureFormat::RGBA8 ? pm : Vantor::Pixmap(pm, Vantor::TextureFormat::RGBA8);
  Picture pic;
  pic.w = rgba.w();
  pic.h = rgba.h();
  pic.rgba.resize(size_t(pic.w) * pic.h * 4);
  if (!pic.rgba.empty()) std::memcpy(pic.rgba.data(), rgba.data(), pic.rgba.size());
  return pic;
}

Vantor::Pixmap pixmapOf(const Picture& pic) {
  Vantor::Pixmap pm(pic.w, pic.h, Vantor::TextureFormat::RGBA8);
  if (!pic.rgba.empty()) std::memcpy(pm.data(), pic.rgba.data(), pic.rgba.size());
  return pm;
}

Picture shrunk(const Picture& pic, uint32_t factor) {
  factor = std::max<uint32_t>(factor, 1);
  Picture out;
  // Integer division drops the remainder: 10 x 7 with factor 3 becomes 3 x 2. A factor larger than
  // a side gives an empty picture.
  out.w = pic.w / factor;
  out.h = pic.h / factor;
  out.rgba.resize(size_t(out.w) * out.h * 4);
  const uint32_t area = factor * factor;
  for (uint32_t y = 0; y < out.h; ++y)
    for (uint32_t x = 0; x < out.w; ++x) {
      // With factor 2 and reds of 10, 11, 11, 11 the sum is 43, and (43 + 2) / 4 gives 11 where
      // plain division would give 10.
      uint32_t sum[3] = {};
      for (uint32_t dy = 0; dy < factor; ++dy)
        for (uint32_t dx = 0; dx < factor; ++dx) {
          const uint8_t* p = pic.at(x * factor + dx, y * factor + dy);
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      uint8_t* q = out.at(x, y);
      // Rounded to the nearest, so shrinking a flat picture keeps its colour.
      for (int c = 0; c < 3; ++c) q[c] = uint8_t((sum[c] + area / 2) / area);
      q[3] = 255;
    }
  return out;
}

PictureDifference comparePictures(const Picture& actual, const Picture& expected, int tolerance) {
  PictureDifference d;
  d.sameSize = actual.w == expected.w && actual.h == expected.h;
  // total is still 0 here, so fraction() reports 1.0, while largest and differing stay 0 and say
  // nothing about the mismatch.
  if (!d.sameSize) return d;
  d.total  = size_t(actual.w) * actual.h;
  d.diff.w = actual.w;
  d.diff.h = actual.h;
  d.diff.rgba.assign(d.total * 4, 0);
  for (uint32_t y = 0; y < actual.h; ++y)
    for (uint32_t x = 0; x < actual.w; ++x) {
      const uint8_t* a = actual.at(x, y);
      const uint8_t* e = expected.at(x, y);
      // The worst single channel decides, not the sum, so small shifts in all three channels stay
      // within the tolerance.
      int worst        = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(e[c])));
      d.largest  = std::max(d.largest, worst);
      uint8_t* q = d.diff.at(x, y);
      q[3]       = 255;
      if (worst > tolerance) {
        ++d.differing;
        // Green and blue are still 0 from the assign above, which makes the pixel pure red.
        q[0] = 255;
      } else {
        q[0] = q[1] = q[2] = uint8_t(std::min(255, worst * 4));
      }
    }
  return d;
}

double meanBrightness(const Picture& pic) {
  const size_t n = size_t(pic.w) * pic.h;
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &pic.rgba[i * 4];
    sum += (double(p[0]) + p[1] + p[2]) / 3.0;
  }
  return sum / double(n);
}

}  // namespace demorun
