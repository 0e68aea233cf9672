/*
 * Computes image byte sizes in 64 bits, for one level or a whole mip chain, and returns false when
 * a product or sum overflows.
 */
#include "texturesize.h"

#include <Vantor/formats/pixmap.h>

namespace Vantor::Detail {

namespace {

bool isBlockCompressed(TextureFormat frm) {
  return frm == TextureFormat::DXT1 || frm == TextureFormat::DXT3 || frm == TextureFormat::DXT5;
}

}  // namespace

bool levelByteSize(TextureFormat frm, uint64_t w, uint64_t h, uint64_t& bytes) {
  if (isBlockCompressed(frm)) {
    w = w / 4 + (w % 4 != 0);
    h = h / 4 + (h % 4 != 0);
  }
  uint64_t pixels = 0;
  if (__builtin_mul_overflow(w, h, &pixels)) return false;
  return !__builtin_mul_overflow(pixels, uint64_t(Pixmap::blockSizeForFormat(frm)), &bytes);
}

bool mipChainByteSize(TextureFormat frm, uint64_t w, uint64_t h, uint32_t mipCnt, uint64_t& bytes) {
  bytes = 0;
  // RGBA8 at 5x3 with 3 levels adds 60, 8 and 4 bytes, 72 in all; halving rounds down and stops at
  // 1.
  for (uint32_t i = 0; i < mipCnt; ++i) {
    uint64_t level = 0;
    if (!levelByteSize(frm, w, h, level) || __builtin_add_overflow(bytes, level, &bytes)) return false;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return true;
}

}  // namespace Vantor::Detail
