/*
 * Fills pixmaps with values computed from position or mip level. Plain formats are written
 * straight into the pixmap's memory, whereas DXT1 images are built as a DDS file in memory and
 * parsed back.
 */
#include "gpupixmaps.h"

#include "ddswriter.h"
#include "dxtblocks.h"

#include <Vantor/io/memreader.h>

#include <algorithm>
#include <stdexcept>

namespace vantor_kit {

Vantor::Pixmap gradient(uint32_t w, uint32_t h, Vantor::TextureFormat frm) {
  const size_t bpp = Vantor::Pixmap::bppForFormat(frm);
  // The check goes by bytes per pixel, not by the format itself.
  if (bpp != 1 && bpp != 2 && bpp != 4) throw std::invalid_argument("gradient: R8, RG8 or RGBA8");
  Vantor::Pixmap pm(w, h, frm);
  auto* px = static_cast<uint8_t*>(pm.data());
  // Pixel (2, 1), channel 1 gives 32 + 3 + 77 = 112. Sums wrap at 256, so values repeat every 16
  // pixels along x.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (size_t c = 0; c < bpp; ++c)
        px[(size_t(y) * w + x) * bpp + c] = c == 3 ? 255 : uint8_t(x * 16 + y * 3 + c * 77);
  return pm;
}

Vantor::Pixmap solidRgba8(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Vantor::Pixmap pm(w, h, Vantor::TextureFormat::RGBA8);
  auto* px = static_cast<uint8_t*>(pm.data());
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    px[i * 4 + 0] = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = a;
  }
  return pm;
}

std::vector<uint8_t> dxt1LevelBlock(uint32_t level) {
  // Two colours and an index pattern that differ per level.
  const uint16_t c0 = Vantor::Kit::rgb565(uint8_t(255 - level * 40), uint8_t(level * 50), 0x80);
  // The casts wrap: at level 6 the green of c0 is 300 - 256 = 44.
  const uint16_t c1 = Vantor::Kit::rgb565(0, uint8_t(level * 30), uint8_t(level * 60));
  // The larger colour goes first because DXT1 reads c0 > c1 as the mode with four opaque colours.
  const auto blk    = Vantor::Kit::dxtColorBlock(std::max(c0, c1), std::min(c0, c1), 0x1B1B1B1Bu + level);
  return std::vector<uint8_t>(blk.begin(), blk.end());
}

Vantor::Pixmap dxt1Levels(uint32_t w, uint32_t h, uint32_t levels) {
  Vantor::Kit::DdsFile dds;
  dds.fourCC   = "DXT1";
  dds.width    = w;
  dds.height   = h;
  dds.mipCount = levels;
  uint32_t lw = w, lh = h;
  for (uint32_t i = 0; i < levels; ++i) {
    const auto blk    = dxt1LevelBlock(i);
    // Partial blocks count as whole ones: 10 x 6 takes 3 * 2 = 6 blocks, and the next level, 5 x
    // 3, takes 2 * 1 = 2.
    const size_t blks = size_t((lw + 3) / 4) * ((lh + 3) / 4);
    for (size_t b = 0; b < blks; ++b) dds.levels.insert(dds.levels.end(), blk.begin(), blk.end());
    lw = std::max(1u, lw / 2);
    lh = std::max(1u, lh / 2);
  }
  const auto bytes = dds.bytes();
  Vantor::MemReader in(bytes);
  return Vantor::Pixmap(in);
}

}  // namespace vantor_kit
