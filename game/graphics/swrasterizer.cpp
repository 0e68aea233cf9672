/*
 * Packs depth and colour into one 32-bit value and draws single triangles into an image of such
 * values by two different rules. Both draw functions ask cover about pixel centres and store the
 * barycentric weights as the colour; they differ in the area they scan and in what happens to a
 * pixel already written. Depth fills the high half, so an integer maximum compares depth before
 * colour.
 */
#include "swrasterizer.h"

#include <algorithm>
#include <cmath>

uint32_t SwRasterizer::packColor(const Vantor::Vec3& c) {
  auto q = [](float v, float steps) { return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * steps)); };
  return (q(c.x, 31) << 11) | (q(c.y, 63) << 5) | q(c.z, 31);
}

uint32_t SwRasterizer::packDepthColor(float depth, const Vantor::Vec3& c) {
  // There is no clamp here: depth must lie in [0, 1], which cover ensures for the draw functions.
  return (uint32_t(depth * 65535.f) << 16) | packColor(c);
}

Vantor::Vec4 SwRasterizer::blitColor(uint32_t v) {
  if (v == 0) return Vantor::Vec4(0, 0, 0, 0);
  return Vantor::Vec4(float((v >> 11) & 0x1F) / 31.f, float((v >> 5) & 0x3F) / 63.f, float(v & 0x1F) / 31.f, 1.f);
}

float SwRasterizer::edgeFunction(const Vantor::Vec2& a, const Vantor::Vec2& b, const Vantor::Vec2& p) {
  return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
}

bool SwRasterizer::cover(const Vertex& a, const Vertex& b, const Vertex& c, int32_t x, int32_t y,
                         Vantor::Vec3& bary, float& depth) {
  const Vantor::Vec2 pa(a.x, a.y), pb(b.x, b.y), pc(c.x, c.y);
  // The negated test below rejects a NaN area as well.
  const float area = edgeFunction(pa, pb, pc);
  // Back faces, and a degenerate triangle, which has no weights.
  if (!(area > 0)) return false;
  const Vantor::Vec2 p(float(x) + 0.5f, float(y) + 0.5f);
  // Each value belongs to the vertex opposite its edge, and the three add up to area, so the
  // weights sum to 1. A centre exactly on an edge counts as covered.
  const float e0 = edgeFunction(pb, pc, p), e1 = edgeFunction(pc, pa, p), e2 = edgeFunction(pa, pb, p);
  if (e0 < 0 || e1 < 0 || e2 < 0) return false;
  bary  = Vantor::Vec3(e0 / area, e1 / area, e2 / area);
  depth = bary.x * a.z + bary.y * b.z + bary.z * c.z;
  return depth >= 0 && depth <= 1;
}

void SwRasterizer::drawImmediate(Image& img, const Vertex& a, const Vertex& b, const Vertex& c) {
  auto bound = [](float v, uint32_t size) { return std::clamp(int32_t(std::lround(v)), 0, int32_t(size)); };
  const int32_t x0 = bound(std::min({a.x, b.x, c.x}), img.w), x1 = bound(std::max({a.x, b.x, c.x}), img.w);
  const int32_t y0 = bound(std::min({a.y, b.y, c.y}), img.h), y1 = bound(std::max({a.y, b.y, c.y}), img.h);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      Vantor::Vec3 bary;
      float z = 0;
      if (!cover(a, b, c, x, y, bary, z)) continue;
      uint32_t& px = img.px[size_t(y) * img.w + size_t(x)];
      // Storing 1 - z lets the nearer surface win the maximum: z 0.25 gives 49151 in the high half
      // and beats z 0.5 with 32767.
      px           = std::max(px, packDepthColor(1.f - z, bary));
    }
}

void SwRasterizer::drawTiled(Image& img, const Vertex& a, const Vertex& b, const Vertex& c) {
  for (uint32_t y = 0; y < img.h; ++y)
    for (uint32_t x = 0; x < img.w; ++x) {
      Vantor::Vec3 bary;
      float z = 0;
      if (cover(a, b, c, int32_t(x), int32_t(y), bary, z)) img.px[size_t(y) * img.w + x] = packDepthColor(z, bary);
    }
}
