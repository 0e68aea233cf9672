#pragma once

#include <Vantor/formats/pixmap.h>

#include <cstdint>
#include <vector>

namespace vantor_kit {

// Pixmaps whose every pixel (or block) tells where it came from, so a read-back shows which bytes
// went where.

// 1, 2 or 4 bytes a pixel (R8, RG8, RGBA8): channel c of pixel (x, y) is (x * 16 + y * 3 + c * 77) & 255,
// alpha of RGBA8 is 255.
Vantor::Pixmap gradient(uint32_t w, uint32_t h, Vantor::TextureFormat frm = Vantor::TextureFormat::RGBA8);
Vantor::Pixmap solidRgba8(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A DXT1 pixmap holding `levels` levels of a w x h image, through the DDS reader as a program gets
// one. Every block of level i is `dxt1LevelBlock(i)`.
Vantor::Pixmap dxt1Levels(uint32_t w, uint32_t h, uint32_t levels);
std::vector<uint8_t> dxt1LevelBlock(uint32_t level);

}  // namespace vantor_kit
