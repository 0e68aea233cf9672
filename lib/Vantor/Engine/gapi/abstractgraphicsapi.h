#pragma once

#include <cstdint>

namespace Vantor {

// Pixel formats shared by pixmaps, the GPU device and its backends. The values are stored in
// capability bit sets and compared numerically, so they must never be reordered.
enum class TextureFormat : uint8_t {
  Undefined   = 0,
  R8          = 1,
  RG8         = 2,
  RGB8        = 3,
  RGBA8       = 4,
  R16         = 5,
  RG16        = 6,
  RGB16       = 7,
  RGBA16      = 8,
  R32F        = 9,
  RG32F       = 10,
  RGB32F      = 11,
  RGBA32F     = 12,
  R32U        = 13,
  RG32U       = 14,
  RGB32U      = 15,
  RGBA32U     = 16,
  Depth16     = 17,
  Depth24x8   = 18,
  Depth24S8   = 19,
  Depth32F    = 20,
  DXT1        = 21,
  DXT3        = 22,
  DXT5        = 23,
  R11G11B10UF = 24,
  RGBA16F     = 25,
  Last        = 26,  // number of formats, not a format
};

}  // namespace Vantor
