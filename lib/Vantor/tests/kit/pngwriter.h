#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor::Kit {

// A PNG written with libpng from rows given exactly as PNG stores them: samples of less than 8
// bits packed from the high bit, 16-bit samples big-endian.
struct PngFile {
  enum ColorType : int { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

  int colorType   = Rgba;
  int depth       = 8;
  uint32_t width  = 1;
  uint32_t height = 1;
  bool interlaced = false;
  std::vector<uint8_t> rows;
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> transparency;  // tRNS chunk of a paletted image: alpha per palette entry

  static size_t rowBytes(int colorType, int depth, uint32_t width);
  std::vector<uint8_t> bytes() const;
};

}  // namespace Vantor::Kit
