/*
 * Fills CPU copies of the G-buffer's three planes and holds the matching encodings. Normals go
 * through an octahedral map into two signed 16-bit halves, and the colour functions convert
 * between stored and lit values.
 */
#include "gbuffer.h"

#include <algorithm>
#include <cmath>

namespace game_kit {

namespace {

int16_t snorm16(float v) {
  return int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
}

float unsnorm16(uint16_t v) {
  return std::clamp(float(int16_t(v)) / 32767.f, -1.f, 1.f);
}

}  // namespace

SyntheticGBuffer::SyntheticGBuffer(uint32_t w, uint32_t h)
    : w(w), h(h), diffuse(size_t(w) * h * 4, 0), normals(size_t(w) * h, 0), depth(size_t(w) * h, 1.f) {}

void SyntheticGBuffer::fill(const uint8_t rgb[3], uint8_t hint, const Vantor::Vec3& normal, float d) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) set(x, y, rgb, hint, normal, d);
}

// Needs x < w and y < h, as the index is not checked.
void SyntheticGBuffer::set(uint32_t x, uint32_t y, const uint8_t rgb[3], uint8_t hint, const Vantor::Vec3& normal,
                           float d) {
  const size_t i     = size_t(y) * w + x;
  diffuse[i * 4 + 0] = rgb[0];
  diffuse[i * 4 + 1] = rgb[1];
  diffuse[i * 4 + 2] = rgb[2];
  diffuse[i * 4 + 3] = hint;
  normals[i]         = packNormal(normal);
  depth[i]           = d;
}

// Projects the normal onto an octahedron and folds the lower half over the corners. For (0, 0, -1)
// both x and y become 1, giving 0x7FFF7FFF, which unpackNormal turns back into (0, 0, -1). The
// length need not be one, but it must not be zero.
uint32_t packNormal(const Vantor::Vec3& nIn) {
  const float s = std::abs(nIn.x) + std::abs(nIn.y) + std::abs(nIn.z);
  float x = nIn.x / s, y = nIn.y / s;
  const float z = nIn.z / s;
  if (z < 0) {
    const float ox = (1 - std::abs(y)) * (x >= 0 ? 1.f : -1.f);
    const float oy = (1 - std::abs(x)) * (y >= 0 ? 1.f : -1.f);
    x              = ox;
    y              = oy;
  }
  return uint32_t(uint16_t(snorm16(x))) | (uint32_t(uint16_t(snorm16(y))) << 16);
}

Vantor::Vec3 unpackNormal(uint32_t v) {
  const float px = unsnorm16(uint16_t(v & 0xFFFF)), py = unsnorm16(uint16_t(v >> 16));
  Vantor::Vec3 n(px, py, 1 - std::abs(px) - std::abs(py));
  const float t = std::max(-n.z, 0.f);
  n.x += n.x >= 0 ? -t : t;
  n.y += n.y >= 0 ? -t : t;
  return Vantor::Vec3::normalize(n);
}

double acesTonemap(double x) {
  return std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// Solves the tone curve's quadratic for its input. For x from 0 to 1 the denominator is negative,
// so the minus before the root picks the solution that is not negative; 0 maps to 0.
double acesTonemapInv(double x) {
  return (-0.59 * x + 0.03 - std::sqrt(-1.0127 * x * x + 1.3702 * x + 0.0009)) / (2.0 * (2.43 * x - 2.51));
}

// For c from 0 to 1 the scale and offset keep the value to invert between 0.001 and 0.781.
double textureAlbedo(double c) {
  return acesTonemapInv(std::pow(c, 2.2) * 0.78 + 0.001) * 5.0;
}

}  // namespace game_kit
