#include "bink/tables.h"
#include "bink/video.h"

namespace Bink {

namespace {

// Sums and products wrap like the format's signed 32-bit arithmetic; computing in 64 bits and
// wrapping where a product or a stored value needs it gives the same results without overflow.
inline int32_t wrap32(int64_t v) {
  return int32_t(uint32_t(uint64_t(v)));
}
inline int64_t mul(int32_t k, int64_t x) {
  return wrap32(int64_t(k) * wrap32(x)) >> 11;
}

inline void idct8(const int32_t* in, int stride, int32_t* out, int outStride) {
  const int64_t s0 = in[0], s1 = in[stride], s2 = in[2 * stride], s3 = in[3 * stride];
  const int64_t s4 = in[4 * stride], s5 = in[5 * stride], s6 = in[6 * stride], s7 = in[7 * stride];
  const int64_t a0 = s0 + s4, a1 = s0 - s4, a2 = s2 + s6, a3 = mul(2896, s2 - s6);
  const int64_t a4 = s5 + s3, a5 = s5 - s3, a6 = s1 + s7, a7 = s1 - s7;
  const int64_t b0 = a4 + a6, b1 = mul(3784, a5 + a7);
  const int64_t b2   = mul(-5352, a5) - b0 + b1;
  const int64_t b3   = mul(2896, a6 - a4) - b2;
  const int64_t b4   = mul(2217, a7) + b3 - b1;
  out[0]             = wrap32(a0 + a2 + b0);
  out[outStride]     = wrap32(a1 + a3 - a2 + b2);
  out[2 * outStride] = wrap32(a1 - a3 + a2 + b3);
  out[3 * outStride] = wrap32(a0 - a2 - b4);
  out[4 * outStride] = wrap32(a0 - a2 + b4);
  out[5 * outStride] = wrap32(a1 - a3 + a2 - b3);
  out[6 * outStride] = wrap32(a1 + a3 - a2 - b2);
  out[7 * outStride] = wrap32(a0 + a2 - b0);
}

// The same transform on unsigned 32-bit values, whose wrapping is the format's, over eight
// independent lanes at once so the compiler can use vector registers: in[k * 8 + lane] is
// coefficient k of lane `lane`, out is laid out alike.
inline uint32_t mulLanes(int32_t k, uint32_t x) {
  return uint32_t(int32_t(uint32_t(k) * x) >> 11);
}

inline void idct8Lanes(const uint32_t* in, uint32_t* out) {
  for (int l = 0; l < 8; ++l) {
    const uint32_t s0 = in[l], s1 = in[8 + l], s2 = in[16 + l], s3 = in[24 + l];
    const uint32_t s4 = in[32 + l], s5 = in[40 + l], s6 = in[48 + l], s7 = in[56 + l];
    const uint32_t a0 = s0 + s4, a1 = s0 - s4, a2 = s2 + s6, a3 = mulLanes(2896, s2 - s6);
    const uint32_t a4 = s5 + s3, a5 = s5 - s3, a6 = s1 + s7, a7 = s1 - s7;
    const uint32_t b0 = a4 + a6, b1 = mulLanes(3784, a5 + a7);
    const uint32_t b2 = mulLanes(-5352, a5) - b0 + b1;
    const uint32_t b3 = mulLanes(2896, a6 - a4) - b2;
    const uint32_t b4 = mulLanes(2217, a7) + b3 - b1;
    out[l]            = a0 + a2 + b0;
    out[8 + l]        = a1 + a3 - a2 + b2;
    out[16 + l]       = a1 - a3 + a2 + b3;
    out[24 + l]       = a0 - a2 - b4;
    out[32 + l]       = a0 - a2 + b4;
    out[40 + l]       = a1 - a3 + a2 - b3;
    out[48 + l]       = a1 + a3 - a2 - b2;
    out[56 + l]       = a0 + a2 - b0;
  }
}

inline void transpose8x8(const uint32_t* in, uint32_t* out) {
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) out[8 * c + r] = in[8 * r + c];
}

// Columns, then rows, then the rounding shift: the block's picture values, row by row.
inline void idctBlock(const int32_t block[64], uint32_t out[64]) {
  uint32_t a[64], b[64];
  std::memcpy(a, block, sizeof(a));
  idct8Lanes(a, b);      // columns: lane = column
  transpose8x8(b, a);    // a[k * 8 + r]: coefficient k of row r
  idct8Lanes(a, b);      // rows: lane = row, b[c * 8 + r]
  for (int i = 0; i < 64; ++i) a[i] = uint32_t(int32_t(b[i] + 127) >> 8);
  transpose8x8(a, out);
}

struct Entry {
  int pos;
  int mode;
};

// One walk over the coefficient work list. value(c) reads a value for scan position c and
// returns false to stop the reader at once.
template <class Value>
bool walkList(Video::BitStream& gb, Entry* list, int& start, int& end, Value&& value) {
  auto group = [&](int p) {
    for (int c = p; c < p + 4; ++c) {
      if (gb.getBit()) {
        list[--start] = Entry{c, 3};
      } else if (!value(c)) {
        return false;
      }
    }
    return true;
  };
  // Entries read out leave the list as the walk goes, the rest move down in order: an entry left
  // in would cost every later pass a branch the predictor misses as often as not. Entries pushed
  // to the front lie below `kept`, entries appended come after the one being read.
  int kept = start;
  for (int i = start; i < end; ++i) {
    Entry e = list[i];
    for (;;) {
      if (!gb.getBit()) {
        list[kept++] = e;
        break;
      }
      const int p = e.pos;
      if (e.mode == 0) {
        // Read again at once, as the entry it has become.
        e = Entry{p + 4, 1};
        if (!group(p)) return false;
        continue;
      }
      if (e.mode == 1) {
        e           = Entry{p, 2};
        list[end++] = Entry{p + 4, 2};
        list[end++] = Entry{p + 8, 2};
        list[end++] = Entry{p + 12, 2};
        continue;
      }
      if (e.mode == 2) {
        if (!group(p)) return false;
      } else if (!value(p)) {
        return false;
      }
      break;
    }
  }
  end = kept;
  return true;
}

}  // namespace

int Video::readDctCoeffs(BitStream& stream, int32_t block[64], const uint8_t* scan, int& coefCount,
                         int coefIdx[64], int q) {
  // A local copy keeps the position in a register through the bit-by-bit walk.
  BitStream gb = stream;
  Entry list[128];
  int start = 64, end = 64;
  list[end++] = Entry{4, 0};
  list[end++] = Entry{24, 0};
  list[end++] = Entry{44, 0};
  list[end++] = Entry{1, 3};
  list[end++] = Entry{2, 3};
  list[end++] = Entry{3, 3};
  coefCount   = 0;

  const int n = int(gb.getBits(4));
  for (int b = n - 1; b >= 0; --b) {
    walkList(gb, list, start, end, [&](int c) {
      // The magnitude's low bits and the sign bit after them in one read; the sign applied
      // without a branch, as it is a coin toss the predictor cannot learn.
      const uint32_t bits = gb.getBits(b + 1);
      const int sign      = int(bits >> b);
      const int mag       = int(bits & ((1u << b) - 1)) + (1 << b);
      block[scan[c]]      = (mag ^ -sign) + sign;
      coefIdx[coefCount++] = c;
      return true;
    });
  }
  if (q == -1) q = int(gb.getBits(4));
  stream.at = gb.at;
  return q;
}

void Video::unquantizeDctCoeffs(int32_t block[64], const uint32_t quant[64], int coefCount,
                                const int coefIdx[64], const uint8_t* scan) {
  block[0] = wrap32(int64_t(block[0]) * quant[0]) >> 11;
  for (int i = 0; i < coefCount; ++i) {
    const int c    = coefIdx[i];
    block[scan[c]] = wrap32(int64_t(block[scan[c]]) * quant[c]) >> 11;
  }
}

void Video::readResidue(BitStream& stream, int16_t block[64], int masksCount) {
  BitStream gb = stream;
  struct Commit {
    BitStream& to;
    BitStream& from;
    ~Commit() { to.at = from.at; }
  } commit{stream, gb};
  int mask = 1 << gb.getBits(3);
  Entry list[128];
  int start = 64, end = 64;
  list[end++] = Entry{4, 0};
  list[end++] = Entry{24, 0};
  list[end++] = Entry{44, 0};
  list[end++] = Entry{0, 2};
  int coded[64];
  int nCoded = 0;
  int budget = masksCount;

  while (mask >= 1) {
    for (int k = 0; k < nCoded; ++k) {
      if (!gb.getBit()) continue;
      const int x = coded[k];
      block[x]    = int16_t(block[x] >= 0 ? block[x] + mask : block[x] - mask);
      if (--budget < 0) return;
    }
    const bool goOn = walkList(gb, list, start, end, [&](int c) {
      const int x     = bink_scan[c];
      coded[nCoded++] = x;
      const int sign  = int(gb.getBit());
      block[x]        = int16_t((mask ^ -sign) + sign);
      return --budget >= 0;
    });
    if (!goOn) return;
    mask >>= 1;
  }
}

void Video::bink_idct_col(int32_t* dest, const int32_t* src) {
  if ((src[8] | src[16] | src[24] | src[32] | src[40] | src[48] | src[56]) == 0) {
    for (int r = 0; r < 8; ++r) dest[8 * r] = src[0];
    return;
  }
  idct8(src, 8, dest, 8);
}

void Video::idctTransform(const int32_t block[64], int32_t out[64]) {
  uint32_t rows[64];
  idctBlock(block, rows);
  for (int i = 0; i < 64; ++i) out[i] = int32_t(rows[i]);
}

void Video::idctPut(uint8_t* dst, size_t stride, int32_t block[64]) {
  uint32_t out[64];
  idctBlock(block, out);
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int c = 0; c < 8; ++c) dst[c] = uint8_t(out[8 * r + c]);
}

void Video::idctAdd(uint8_t* dst, size_t stride, int32_t block[64]) {
  uint32_t out[64];
  idctBlock(block, out);
  for (int r = 0; r < 8; ++r, dst += stride)
    for (int c = 0; c < 8; ++c) dst[c] = uint8_t(dst[c] + uint8_t(out[8 * r + c]));
}

}  // namespace Bink
