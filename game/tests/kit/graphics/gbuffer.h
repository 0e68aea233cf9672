#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <vector>

namespace game_kit {

// A small G-buffer made on the CPU, in the renderer's encodings: albedo as stored (sRGB) with the
// hint bits in alpha, octahedral normals packed into two signed 16-bit halves, and depth.
struct SyntheticGBuffer {
  enum Hint : uint8_t { Flat = 2, AlphaTest = 4, Water = 8 };

  SyntheticGBuffer(uint32_t w, uint32_t h);

  void fill(const uint8_t rgb[3], uint8_t hint, const Vantor::Vec3& normal, float depth);
  void set(uint32_t x, uint32_t y, const uint8_t rgb[3], uint8_t hint, const Vantor::Vec3& normal, float depth);

  uint32_t w, h;
  std::vector<uint8_t> diffuse;   // RGBA8
  std::vector<uint32_t> normals;  // R32U
  std::vector<float> depth;       // R32F, 1 = sky
};

// The renderer's normal packing and its inverse (the GPU programs' decodeNormal).
uint32_t packNormal(const Vantor::Vec3& n);
Vantor::Vec3 unpackNormal(uint32_t v);

// The colour conversions of the lighting programs, in double precision.
double acesTonemap(double x);
double acesTonemapInv(double x);
double textureAlbedo(double c);

}  // namespace game_kit
