/*
 * Packs DXT blocks byte by byte, low byte first and alpha in the eight bytes before the colour, or
 * has libsquish compress a whole image.
 */
#include "dxtblocks.h"

#include <squish.h>

namespace Vantor::Kit {

// Drops the low bits without rounding: (255, 128, 0) gives 31, 32 and 0, packed as 0xFC00.
uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

std::array<uint8_t, 8> dxtColorBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {uint8_t(c0),
          uint8_t(c0 >> 8),
          uint8_t(c1),
          uint8_t(c1 >> 8),
          uint8_t(indices),
          uint8_t(indices >> 8),
          uint8_t(indices >> 16),
          uint8_t(indices >> 24)};
}

std::array<uint8_t, 8> dxtSolidColor(uint8_t r, uint8_t g, uint8_t b) {
  // Black gives c = 0, equal to c1, which means three-colour mode; index 0 still reads c0 there,
  // so the colour stays exact.
  const uint16_t c = rgb565(r, g, b);
  // c1 = 0 keeps four-colour mode for any c other than 0; index 0 selects c0 everywhere.
  return dxtColorBlock(c, 0, 0);
}

std::array<uint8_t, 16> dxt3Block(const std::array<uint8_t, 16>& alpha4,
                                  const std::array<uint8_t, 8>& color) {
  std::array<uint8_t, 16> out{};
  // The even pixel takes the low nibble: alphas 3 and 10 make 0xA3.
  for (int i = 0; i < 8; ++i) out[i] = uint8_t((alpha4[2 * i] & 0xF) | ((alpha4[2 * i + 1] & 0xF) << 4));
  for (int i = 0; i < 8; ++i) out[8 + i] = color[i];
  return out;
}

std::array<uint8_t, 16> dxt5Block(uint8_t a0, uint8_t a1, uint64_t indices48,
                                  const std::array<uint8_t, 8>& color) {
  std::array<uint8_t, 16> out{};
  out[0] = a0;
  out[1] = a1;
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(indices48 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = color[i];
  return out;
}

std::vector<uint8_t> squishCompress(const std::vector<uint8_t>& rgba, int w, int h, int flags) {
  // Partial blocks count as whole ones, so a 5x4 DXT1 image needs two blocks, 16 bytes.
  std::vector<uint8_t> out(size_t(squish::GetStorageRequirements(w, h, flags)));
  squish::CompressImage(rgba.data(), w, h, out.data(), flags);
  return out;
}

}  // namespace Vantor::Kit
