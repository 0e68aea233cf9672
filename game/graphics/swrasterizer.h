#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <vector>

// The arithmetic of the software rasteriser's programs on the CPU: the packing of its visibility
// image and the coverage rules of its two rasterisers, for diagnostics of that image and as the
// reference the programs follow (they run only where descriptors can be indexed).
class SwRasterizer {
 public:
  // RGB 5-6-5 of a colour clamped to [0, 1], each channel rounded to the nearest step.
  static uint32_t packColor(const Vantor::Vec3& c);
  // The depth truncated to 16 bits above the packed colour.
  static uint32_t packDepthColor(float depth, const Vantor::Vec3& c);
  // What the debug blit shows of a stored value: the colour of its low half, alpha 1; nothing for 0.
  static Vantor::Vec4 blitColor(uint32_t v);
  // Twice the signed area of (a, b, p): positive when p lies left of a -> b in pixel space.
  static float edgeFunction(const Vantor::Vec2& a, const Vantor::Vec2& b, const Vantor::Vec2& p);

  // A vertex after the perspective step: pixel position and depth.
  struct Vertex {
    float x = 0, y = 0, z = 0;
  };
  // A picture of stored values, row by row.
  struct Image {
    Image(uint32_t w, uint32_t h, uint32_t fill = 0) : w(w), h(h), px(size_t(w) * h, fill) {}
    uint32_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
    uint32_t w, h;
    std::vector<uint32_t> px;
  };

  // The barycentric weights of a, b and c at the centre of pixel (x, y), and the mixed depth;
  // false when the centre lies outside, the triangle is not front-facing or the depth leaves [0, 1].
  static bool cover(const Vertex& a, const Vertex& b, const Vertex& c, int32_t x, int32_t y, Vantor::Vec3& bary,
                    float& depth);
  // The immediate rasteriser: inside the triangle's rounded pixel rectangle every covered pixel
  // takes the atomic maximum of packDepthColor(1 - depth, barycentrics).
  static void drawImmediate(Image& img, const Vertex& a, const Vertex& b, const Vertex& c);
  // The tile rasteriser's pixel rule: the last covering triangle replaces the value, without a
  // depth comparison. Its tiles start at packDepthColor(1, black).
  static void drawTiled(Image& img, const Vertex& a, const Vertex& b, const Vertex& c);
};
