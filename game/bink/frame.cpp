/*
 * Stores pixels in padded planes and moves 8x8 blocks in and out of them row by row, stepping by
 * the stride. A scaled block doubles each pixel both ways to cover 16x16. resize sets the
 * dimensions and storage the other methods rely on, so it comes first.
 */
#include "bink/frame.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Bink {

void Frame::Plane::resize(uint32_t width, uint32_t height, uint32_t stride, uint32_t bufferRows) {
  w        = width;
  h        = height;
  strd     = stride;
  rowCount = bufferRows;
  dat.assign(size_t(stride) * bufferRows, 0);
}

void Frame::Plane::getPixels8x8(int x, int y, uint8_t* out) const {
  // The limits are the stride and buffer rows, not the visible size, so a read may reach into the
  // padding.
  assert(x >= 0 && y >= 0 && uint32_t(x) + 8 <= strd && uint32_t(y) + 8 <= rowCount);
  const uint8_t* src = dat.data() + size_t(y) * strd + x;
  for (int r = 0; r < 8; ++r, src += strd, out += 8) std::memcpy(out, src, 8);
}

void Frame::Plane::putBlock8x8(uint32_t bx, uint32_t by, const uint8_t* in) {
  uint8_t* dst = dat.data() + size_t(8 * by) * strd + 8 * bx;
  for (int r = 0; r < 8; ++r, dst += strd, in += 8) std::memcpy(dst, in, 8);
}

void Frame::Plane::putScaledBlock(uint32_t bx, uint32_t by, const uint8_t* in) {
  // A scaled block may start in the last block column, where its right half lies past the
  // stride; only the columns and rows inside the buffer are written.
  const uint32_t x0   = 8 * bx;
  const uint32_t y0   = 8 * by;
  // Testing x0 first keeps the unsigned subtraction from wrapping; with strd 48 and bx 5, cols is
  // 48 - 40 = 8.
  const uint32_t cols = x0 >= strd ? 0 : std::min<uint32_t>(16, strd - x0);
  const uint32_t rows = y0 >= rowCount ? 0 : std::min<uint32_t>(16, rowCount - y0);
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* dst       = dat.data() + size_t(y0 + y) * strd + x0;
    const uint8_t* src = in + (y / 2) * 8;
    if (cols == 16) {
      for (uint32_t x = 0; x < 8; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
    } else {
      for (uint32_t x = 0; x < cols; ++x) dst[x] = src[x / 2];
    }
  }
}

void Frame::Plane::fill(uint8_t v) {
  std::fill(dat.begin(), dat.end(), v);
}

}  // namespace Bink
