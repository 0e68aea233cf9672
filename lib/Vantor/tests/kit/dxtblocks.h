#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor::Kit {

// Hand-built DXT blocks with known colours, and blocks made by libsquish from known images.
uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b);

// Colour block in four-colour mode (c0 > c1); indices: 2 bits a pixel, pixel 0 in the low bits.
std::array<uint8_t, 8> dxtColorBlock(uint16_t c0, uint16_t c1, uint32_t indices);

// A colour block whose every pixel is exactly colour c0 (index 0).
std::array<uint8_t, 8> dxtSolidColor(uint8_t r, uint8_t g, uint8_t b);

// DXT3: 16 explicit 4-bit alphas (pixel 0 first) before a colour block.
std::array<uint8_t, 16> dxt3Block(const std::array<uint8_t, 16>& alpha4, const std::array<uint8_t, 8>& color);

// DXT5: two reference alphas and 3-bit indices (pixel 0 in the low bits) before a colour block.
std::array<uint8_t, 16> dxt5Block(uint8_t a0, uint8_t a1, uint64_t indices48,
                                  const std::array<uint8_t, 8>& color);

// libsquish's compressor over an RGBA8 image; flags as squish takes them (1 = DXT1, 2 = DXT3,
// 4 = DXT5).
std::vector<uint8_t> squishCompress(const std::vector<uint8_t>& rgba, int w, int h, int flags);

}  // namespace Vantor::Kit
