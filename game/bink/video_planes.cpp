/*
 * Decodes the planes of one frame, block by block, into the current picture, with the previous
 * picture as the source of unchanged and displaced blocks. parseFrame walks the planes in stream
 * order, decodePlane refills the bundles at the head of each block row and steps through that row,
 * and decodeBlock draws one 8x8 block. Block bodies take some values from the bundles and others
 * straight from the same bit stream the refills read. The order of reads is therefore the format
 * itself: one read too many or too few shifts everything after it.
 */
#include <algorithm>

#include "bink/tables.h"
#include "bink/video.h"

namespace Bink {

namespace {

// Blocks are written straight into the picture, eight bytes a row; 64-bit moves are what a row is.
inline void copy8x8(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride) {
  for (int r = 0; r < 8; ++r, dst += dstStride, src += srcStride) {
    uint64_t row;
    std::memcpy(&row, src, 8);
    std::memcpy(dst, &row, 8);
  }
}

// Eight rows of `blocks` blocks between two pictures of the same stride. Runs are short, too
// short for a library copy's call to pay.
inline void copyRows(uint8_t* dst, const uint8_t* src, size_t stride, uint32_t blocks) {
  for (uint32_t k = 0; k < blocks; ++k) copy8x8(dst + 8 * k, stride, src + 8 * k, stride);
}

// Displaced sources are held inside the previous plane's buffer: the stream does not bound them.
inline const uint8_t* displaced(const Frame::Plane& prev, int x, int y) {
  // The last start allowed is eight short of the stride or row count, so the whole 8x8 source
  // stays in the buffer. The limit is the stride, not the visible width, and the plane must be at
  // least 8 by 8 for the clamp's bounds to be in order.
  x = std::clamp(x, 0, int(prev.stride()) - 8);
  y = std::clamp(y, 0, int(prev.rows()) - 8);
  return prev.data() + size_t(y) * prev.stride() + size_t(x);
}

// Bundle values taken without the bundle-number dispatch of getValue.
inline uint8_t takeByte(Video::Bundle& b) {
  assert(b.cur_ptr < b.data_end);
  return *b.cur_ptr++;
}

// readDcs stores each value as two bytes in a byte buffer, so it is copied out rather than read
// through an int16_t pointer.
inline int takeDc(Video::Bundle& b) {
  assert(b.cur_ptr + 2 <= b.data_end);
  int16_t v;
  std::memcpy(&v, b.cur_ptr, 2);
  b.cur_ptr += 2;
  return v;
}

}  // namespace

void Video::parseFrame(const uint8_t* section, size_t size) {
  BitStream gb(section, size);
  if (flags & BINK_FLAG_ALPHA) {
    if (gb.left() < 32) throw std::runtime_error("io error");
    gb.skip(32);
    decodePlane(gb, 3, false);
  }
  gb.skip(32);
  const int order[3] = {0, swap_planes ? 2 : 1, swap_planes ? 1 : 2};
  for (int planeIdx : order) {
    decodePlane(gb, planeIdx, planeIdx != 0);
    // decodePlane has aligned the position by now, so a section that ends here leaves the
    // remaining planes undecoded without an error.
    if (gb.at >= gb.bitCount) break;
  }
}

void Video::decodePlane(BitStream& gb, int planeIdx, bool chroma) {
  // The two pictures swap roles by the counter's parity: at frameCounter 5, frames[1] is written
  // and frames[0] is read.
  Frame::Plane& cur        = frames[frameCounter % 2].planes[planeIdx];
  const Frame::Plane& prev = frames[(frameCounter + 1) % 2].planes[planeIdx];

  // Block counts round up: a width of 100 gives 13 luma blocks and 7 chroma blocks.
  const uint32_t bw = chroma ? (width + 15) >> 4 : (width + 7) >> 3;
  const uint32_t bh = chroma ? (height + 15) >> 4 : (height + 7) >> 3;
  initLengths(chroma ? width >> 1 : width, bw);
  // Must precede the first refill: it reads the trees and rewinds the bundles, in index order.
  for (int i = 0; i < BINK_NB_SRC; ++i) readBundle(gb, i);

  uint8_t block[64];
  for (uint32_t by = 0; by < bh; ++by) {
    // These calls follow the stream's order. Each one reads nothing while its bundle still holds
    // unused values, so one refill may serve several rows, and a count of zero ends that bundle's
    // refills for the plane.
    readBlockTypes(gb, bundle[BINK_SRC_BLOCK_TYPES]);
    readBlockTypes(gb, bundle[BINK_SRC_SUB_BLOCK_TYPES]);
    readColors(gb, bundle[BINK_SRC_COLORS]);
    readPatterns(gb, bundle[BINK_SRC_PATTERN]);
    readMotionValues(gb, bundle[BINK_SRC_X_OFF]);
    readMotionValues(gb, bundle[BINK_SRC_Y_OFF]);
    readDcs(gb, bundle[BINK_SRC_INTRA_DC], DC_START_BITS, false);
    readDcs(gb, bundle[BINK_SRC_INTER_DC], DC_START_BITS, true);
    readRuns(gb, bundle[BINK_SRC_RUN]);

    for (uint32_t bx = 0; bx < bw;) {
      const int t = takeByte(bundle[BINK_SRC_BLOCK_TYPES]);
      if (t == SCALED_BLOCK) {
        // A scaled block spans two block rows. Its type appears again in the odd row, where it
        // only moves past the two columns already drawn.
        if (by & 1) {
          bx += 2;
          continue;
        }
        const int s = takeByte(bundle[BINK_SRC_SUB_BLOCK_TYPES]);
        if (s == SCALED_BLOCK || s == MOTION_BLOCK)
          throw VideoDecodingException("unsupported type of superblock");
        if (s > RAW_BLOCK) throw VideoDecodingException("not implemented block type");
        decodeBlock(gb, s, bx, by, prev, block, 8);
        cur.putScaledBlock(bx, by, block);
        bx += 2;
        continue;
      }
      if (t == SKIP_BLOCK) {
        // A run of unchanged blocks is copied a picture row at a time, with one dispatch for
        // all of them; the types of the rest of the row are in the bundle already.
        Bundle& types = bundle[BINK_SRC_BLOCK_TYPES];
        // takeByte has already consumed the first type, so cur_ptr[run - 1] is the next one. With
        // three skips from bx 3, run ends at 3, the pointer moves on by 2 and bx becomes 6.
        uint32_t run  = 1;
        while (bx + run < bw && types.cur_ptr[run - 1] == SKIP_BLOCK) ++run;
        types.cur_ptr += run - 1;
        const size_t at = size_t(8 * by) * cur.stride() + 8 * bx;
        copyRows(cur.data() + at, prev.data() + at, cur.stride(), run);
        bx += run;
        continue;
      }
      if (t > RAW_BLOCK) throw VideoDecodingException("not implemented block type");
      decodeBlock(gb, t, bx, by, prev, cur.data() + size_t(8 * by) * cur.stride() + 8 * bx, cur.stride());
      ++bx;
    }
  }
  // Each plane's data is padded to a 32-bit boundary, where the next plane begins.
  gb.align32();
}

// Here bx and by count blocks, not pixels, and out is either the picture or the scratch block of a
// scaled one, so rows must be stepped by the stride passed in.
void Video::decodeBlock(BitStream& gb, int type, uint32_t bx, uint32_t by, const Frame::Plane& prev,
                        uint8_t* out, size_t stride) {
  const size_t ps = prev.stride();
  switch (type) {
    case SKIP_BLOCK:
      copy8x8(out, stride, prev.data() + size_t(8 * by) * ps + 8 * bx, ps);
      return;
    case MOTION_BLOCK: {
      const int xo = int8_t(takeByte(bundle[BINK_SRC_X_OFF]));
      const int yo = int8_t(takeByte(bundle[BINK_SRC_Y_OFF]));
      copy8x8(out, stride, displaced(prev, int(8 * bx) + xo, int(8 * by) + yo), ps);
      return;
    }
    case RUN_BLOCK: {
      const uint8_t* scan = bink_patterns[gb.getBits(4)];
      uint8_t px[64];
      int i = 0;
      // Lengths are stored less one, so a byte of 15 covers 16 pixels. The loop ends at 63 or 64:
      // a single pixel left over has no run length in the stream, just its colour, taken below.
      do {
        const int r = takeByte(bundle[BINK_SRC_RUN]) + 1;
        if (i + r > 64) throw VideoDecodingException("Run went out of bounds");
        if (gb.getBit()) {
          const uint8_t c = takeByte(bundle[BINK_SRC_COLORS]);
          for (int j = 0; j < r; ++j) px[scan[i++]] = c;
        } else {
          for (int j = 0; j < r; ++j) px[scan[i++]] = takeByte(bundle[BINK_SRC_COLORS]);
        }
      } while (i < 63);
      if (i == 63) px[scan[63]] = takeByte(bundle[BINK_SRC_COLORS]);
      copy8x8(out, stride, px, 8);
      return;
    }
    case RESIDUE_BLOCK: {
      const int xo       = int8_t(takeByte(bundle[BINK_SRC_X_OFF]));
      const int yo       = int8_t(takeByte(bundle[BINK_SRC_Y_OFF]));
      const uint8_t* src = displaced(prev, int(8 * bx) + xo, int(8 * by) + yo);
      const int budget   = int(gb.getBits(7));
      int16_t res[64]    = {};
      readResidue(gb, res, budget);
      // Sums wrap modulo 256 and are not clamped: 250 plus 10 gives 4.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) out[r * stride + c] = uint8_t(src[r * ps + c] + res[8 * r + c]);
      return;
    }
    case INTRA_BLOCK: {
      int32_t coef[64] = {};
      int coefIdx[64];
      int coefCount = 0;
      coef[0]       = takeDc(bundle[BINK_SRC_INTRA_DC]);
      // The walk covers scan positions 1 to 63, so the DC set above is kept. Passing -1 makes the
      // reader take the quantizer index from the stream, after the coefficients.
      const int q   = readDctCoeffs(gb, coef, bink_scan, coefCount, coefIdx, -1);
      unquantizeDctCoeffs(coef, bink_intra_quant[q], coefCount, coefIdx, bink_scan);
      idctPut(out, stride, coef);
      return;
    }
    case FILL_BLOCK: {
      const uint8_t c = takeByte(bundle[BINK_SRC_COLORS]);
      for (int r = 0; r < 8; ++r) std::memset(out + r * stride, c, 8);
      return;
    }
    case INTER_BLOCK: {
      const int xo = int8_t(takeByte(bundle[BINK_SRC_X_OFF]));
      const int yo = int8_t(takeByte(bundle[BINK_SRC_Y_OFF]));
      int32_t coef[64] = {};
      int coefIdx[64];
      int coefCount = 0;
      coef[0]       = takeDc(bundle[BINK_SRC_INTER_DC]);
      const int q   = readDctCoeffs(gb, coef, bink_scan, coefCount, coefIdx, -1);
      unquantizeDctCoeffs(coef, bink_inter_quant[q], coefCount, coefIdx, bink_scan);
      // The picture is touched only once the block has read without error.
      copy8x8(out, stride, displaced(prev, int(8 * bx) + xo, int(8 * by) + yo), ps);
      // Adds onto what out holds, so the displaced copy has to come first.
      idctAdd(out, stride, coef);
      return;
    }
    case PATTERN_BLOCK: {
      const uint8_t c0 = takeByte(bundle[BINK_SRC_COLORS]);
      const uint8_t c1 = takeByte(bundle[BINK_SRC_COLORS]);
      for (int row = 0; row < 8; ++row) {
        const int m = takeByte(bundle[BINK_SRC_PATTERN]);
        // The lowest bit is the leftmost pixel: a pattern of 5 puts c1 at x 0 and 2 and c0
        // elsewhere.
        for (int x = 0; x < 8; ++x) out[row * stride + x] = (m >> x) & 1 ? c1 : c0;
      }
      return;
    }
    case RAW_BLOCK: {
      Bundle& colors = bundle[BINK_SRC_COLORS];
      assert(colors.cur_ptr + 64 <= colors.data_end);
      // The 64 colours lie row by row in the bundle, hence the source stride of 8.
      copy8x8(out, stride, colors.cur_ptr, 8);
      colors.cur_ptr += 64;
      return;
    }
    default:
      throw VideoDecodingException("not implemented block type");
  }
}

}  // namespace Bink
