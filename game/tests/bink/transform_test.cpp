/*
 * Tests the decoder's static block routines one at a time: reading DCT coefficients and residues,
 * scaling by the quantiser tables, and the inverse transform. Streams are written by hand, to pin
 * down the order of the bits, or by the kit's encoders from random values, and are read back
 * through Bits. The transform is compared with a double-precision reference and with a wrapping
 * integer version written here. The coefficient reader reports scan positions, while blocks are
 * stored in raster order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>

#include <game_kit/bink/planewriter.h>
#include <game_kit/bink/references.h>

#include "bink/tables.h"
#include "bink/video.h"

using namespace BinkKit;
using Bink::Video;

namespace {

struct Bits {
  explicit Bits(const BitWriter& w) : bytes(w.bytes()), gb(bytes.data(), bytes.size()) {}
  // gb is built from a pointer into bytes, and members are initialised in declaration order, so
  // bytes must stay first.
  std::vector<uint8_t> bytes;
  Video::BitStream gb;
};

struct Decoded {
  int32_t block[64] = {};
  // The first count entries are scan positions of the non-zero coefficients, in the order they
  // were read; bink_scan turns one into an index into block.
  int idx[64]       = {};
  int count         = 0;
  int q             = 0;
};

Decoded readCoeffs(Video::BitStream& gb) {
  Decoded d;
  // With -1 as the last argument the quantiser comes from the four bits after the passes.
  d.q = Video::readDctCoeffs(gb, d.block, Bink::bink_scan, d.count, d.idx, -1);
  return d;
}

TEST(BinkCoefficients, HandWrittenPassesReadTheInitialList) {
  {
    // n = 1: one pass at b = 0 over (4,0) (24,0) (44,0) (1,3) (2,3) (3,3).
    BitWriter w;
    w.put(4, 1);
    w.put(3, 0);
    // At b = 0 a new value can only be 1, so the set bit is followed by the sign alone.
    w.putBit(true), w.putBit(false);  // (1,3): +1
    w.putBit(false);                  // (2,3)
    w.putBit(true), w.putBit(true);   // (3,3): -1
    w.put(4, 9);
    Bits b(w);
    Decoded d = readCoeffs(b.gb);
    EXPECT_EQ(d.q, 9);
    EXPECT_EQ(b.gb.at, w.bitCount());
    EXPECT_EQ(d.block[Bink::bink_scan[1]], 1);
    EXPECT_EQ(d.block[Bink::bink_scan[3]], -1);
    ASSERT_EQ(d.count, 2);
    EXPECT_EQ(d.idx[0], 1);
    EXPECT_EQ(d.idx[1], 3);
  }
  {
    // n = 4: at b = 3 a value is 3 bits and a sign, 8 to 15; three quiet passes follow.
    BitWriter w;
    w.put(4, 4);
    w.put(3, 0);
    w.putBit(true), w.put(3, 5), w.putBit(true);  // (1,3): -(5 + 8)
    w.put(2, 0);
    w.put(15, 0);  // b = 2, 1, 0: five live entries each
    w.put(4, 15);
    Bits b(w);
    Decoded d = readCoeffs(b.gb);
    EXPECT_EQ(d.block[Bink::bink_scan[1]], -13);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.q, 15);
    EXPECT_EQ(b.gb.at, w.bitCount());
  }
  {
    // n = 0: no pass, only the quantiser; the DC set by the caller stays.
    BitWriter w;
    w.put(4, 0);
    w.put(4, 6);
    Bits b(w);
    Decoded d;
    d.block[0] = 123;
    d.q        = Video::readDctCoeffs(b.gb, d.block, Bink::bink_scan, d.count, d.idx, -1);
    EXPECT_EQ(d.q, 6);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.block[0], 123);
    EXPECT_EQ(b.gb.at, 8u);
  }
}

TEST(BinkCoefficients, RandomBlocksComeBackWithTheirPositionsInPassOrder) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    int32_t coef[64]  = {};
    const int density = int(rng() % 64);
    // At most 15 bits, because the number of passes is written in four bits.
    const int maxBits = int(rng() % 15) + 1;
    for (int i = 1; i < 64; ++i)
      if (int(rng() % 64) < density) coef[i] = int32_t(rng() % (1u << maxBits)) * (rng() & 1 ? -1 : 1);
    const int q = int(rng() % 16);
    BitWriter w;
    encodeDctCoeffs(w, coef, q);
    Bits b(w);
    Decoded d = readCoeffs(b.gb);
    ASSERT_EQ(b.gb.at, w.bitCount());
    EXPECT_EQ(d.q, q);
    std::set<int> seen;
    int lastBits = 99;
    for (int i = 0; i < d.count; ++i) {
      const int c = d.idx[i];
      EXPECT_TRUE(seen.insert(c).second);
      // The bit width tells the pass in which a value first appears: 13 needs four bits and is
      // found at b = 3.
      const int bits = std::bit_width(unsigned(std::abs(coef[Bink::bink_scan[c]])));
      EXPECT_LE(bits, lastBits);  // higher bit planes are read first
      lastBits = bits;
    }
    for (int i = 1; i < 64; ++i) {
      ASSERT_EQ(d.block[i], coef[i]) << "round " << round << " at " << i;
      EXPECT_EQ(seen.count(std::find(Bink::bink_scan, Bink::bink_scan + 64, i) - Bink::bink_scan),
                coef[i] != 0 ? 1u : 0u);
    }
  }
}

TEST(BinkQuantisation, TablesFollowRowZeroTimesTheFactors) {
  const double factor[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  // 65536 times each factor, rounded to the nearest: 65536 * 4 / 3 = 87381.3 becomes 87381.
  const uint32_t dc[16]   = {65536,  87381,  109227, 131072,  174763,  229376,  262144,  327680,
                             393216, 524288, 786432, 1114112, 1441792, 1835008, 2228224, 2883584};
  for (auto table : {Bink::bink_intra_quant, Bink::bink_inter_quant}) {
    for (int q = 0; q < 16; ++q) {
      EXPECT_EQ(table[q][0], dc[q]) << q;
      for (int i = 0; i < 64; ++i) {
        const double want = table[0][i] * factor[q];
        EXPECT_LE(std::abs(table[q][i] - want), want * 0.00004) << q << " " << i;
      }
    }
  }
  EXPECT_EQ(Bink::bink_intra_quant[0][1], 90901u);
  EXPECT_EQ(Bink::bink_inter_quant[0][63], 10289u);
}

TEST(BinkQuantisation, OnlyTheDcAndRecordedPositionsAreScaledWithWrappingProducts) {
  int32_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = 1000 + i;
  block[0]                   = -7;
  block[Bink::bink_scan[5]]  = 32767;
  block[Bink::bink_scan[63]] = -3;
  const int idx[2]           = {5, 63};
  Video::unquantizeDctCoeffs(block, Bink::bink_intra_quant[15], 2, idx, Bink::bink_scan);
  // The product keeps its low 32 bits, read as signed, and only then is shifted: -7 * 2883584 =
  // -20185088, and >> 11 gives -9856. For 32767, a factor above 65538 leaves the signed range and
  // wraps.
  auto wrapped = [](int64_t v, uint32_t f) { return int32_t(uint32_t(uint64_t(v * int64_t(f)))) >> 11; };
  EXPECT_EQ(block[0], wrapped(-7, Bink::bink_intra_quant[15][0]));
  // The table is indexed by the scan position, 5, and the block by the raster index found there.
  EXPECT_EQ(block[Bink::bink_scan[5]], wrapped(32767, Bink::bink_intra_quant[15][5]));
  EXPECT_EQ(block[Bink::bink_scan[63]], wrapped(-3, Bink::bink_intra_quant[15][63]));
  for (int c = 1; c < 63; ++c)
    if (c != 5) {
      EXPECT_EQ(block[Bink::bink_scan[c]], 1000 + Bink::bink_scan[c]);
    }
}

TEST(BinkIdct, ConversionAndPixelForms) {
  // The expected conversion is (dc + 127) >> 8: 128 gives 0, 129 gives 1, and -2560 gives -10 as
  // the shift rounds down. Pixels keep the low byte, so 300 is stored as 44.
  struct Case {
    int32_t dc;
    int converted;
    uint8_t intra;
  } cases[] = {{128, 0, 0},           {129, 1, 1},      {-128, -1, 255},
               {65536 - 127, 256, 0}, {76800, 300, 44}, {-2560, -10, 246}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dc);
    int32_t block[64] = {}, out[64];
    block[0]          = c.dc;
    Video::idctTransform(block, out);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], c.converted);
    uint8_t px[64];
    Video::idctPut(px, block);
    EXPECT_EQ(px[17], c.intra);
  }
  int32_t block[64] = {};
  block[0]          = 10 * 256;
  uint8_t px[64];
  // 250 + 10 = 260 is stored as 4: the sum wraps and is not clamped to 255.
  std::memset(px, 250, 64);
  Video::idctAdd(px, block);
  EXPECT_EQ(px[63], 4);
}

TEST(BinkIdct, ColumnsWithOnlyRowZeroRepeatIt) {
  int32_t src[64] = {}, dest[64] = {};
  src[0] = 12345;
  Video::bink_idct_col(dest, src);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(dest[8 * r], 12345);
}

TEST(BinkIdct, RandomBlocksMatchTheFormulasInDoublePrecision) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    int32_t block[64] = {}, out[64];
    const int range   = 1 << (rng() % 16 + 1);
    for (int i = 0; i < 64; ++i)
      if (rng() % 3 == 0) block[i] = int32_t(rng() % uint32_t(range)) - range / 2;
    double want[64];
    idctReference(block, want);
    Video::idctTransform(block, out);
    // The integer transform drops fractions at its shifts, so a result may be off by one from the
    // exact one.
    for (int i = 0; i < 64; ++i) ASSERT_LE(std::abs(out[i] - std::floor(want[i])), 1.0) << round << " " << i;
  }
}

// The format's arithmetic: every sum and product taken modulo 2^32 as signed 32-bit values.
int32_t add(int32_t a, int32_t b) {
  // Unsigned arithmetic wraps by definition, while signed overflow is undefined in C++:
  // add(INT32_MAX, 1) is INT32_MIN.
  return int32_t(uint32_t(a) + uint32_t(b));
}
int32_t sub(int32_t a, int32_t b) {
  return int32_t(uint32_t(a) - uint32_t(b));
}
int32_t mul(int32_t k, int32_t x) {
  // The product is cut to 32 bits before the shift. Factors count in units of 1 / 2048, so
  // mul(2896, 1000) = 1414.
  return int32_t(uint32_t(k) * uint32_t(x)) >> 11;
}

// One transform of eight values. Outputs k and 7 - k take the same sum of even inputs, with the
// odd part added in one and subtracted in the other. Sums modulo 2^32 may be regrouped, but a mul
// may not be split, since its shift drops bits. b2, b3 and b4 each need the one before.
void wrappingIdct8(const int32_t* s, int32_t* d) {
  int32_t a0 = add(s[0], s[4]), a1 = sub(s[0], s[4]), a2 = add(s[2], s[6]), a3 = mul(2896, sub(s[2], s[6]));
  int32_t a4 = add(s[5], s[3]), a5 = sub(s[5], s[3]), a6 = add(s[1], s[7]), a7 = sub(s[1], s[7]);
  int32_t b0 = add(a4, a6), b1 = mul(3784, add(a5, a7));
  int32_t b2 = add(sub(mul(-5352, a5), b0), b1);
  int32_t b3 = sub(mul(2896, sub(a6, a4)), b2);
  int32_t b4 = sub(add(mul(2217, a7), b3), b1);
  d[0]       = add(add(a0, a2), b0);
  d[1]       = add(sub(add(a1, a3), a2), b2);
  d[2]       = add(add(sub(a1, a3), a2), b3);
  d[3]       = sub(sub(a0, a2), b4);
  d[4]       = add(sub(a0, a2), b4);
  d[5]       = sub(add(sub(a1, a3), a2), b3);
  d[6]       = sub(sub(add(a1, a3), a2), b2);
  d[7]       = sub(add(a0, a2), b0);
}

TEST(BinkIdct, ExtremeCoefficientsWrapLikeSigned32BitArithmetic) {
  std::mt19937 rng(9);
  const int32_t extremes[] = {INT32_MAX, INT32_MIN, INT32_MAX - 5, INT32_MIN + 3, 1 << 30, -(1 << 30)};
  for (int round = 0; round < 500; ++round) {
    int32_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = rng() % 2 ? extremes[rng() % 6] : int32_t(rng());
    // Every fifth round clears column 3 below row 0, the form in which a column just repeats its
    // first value; the general formula must give the same.
    if (round % 5 == 0)
      for (int r = 1; r < 8; ++r) block[8 * r + 3] = 0;
    int32_t temp[64], want[64], out[64];
    // Columns come first, without rounding; the row pass then adds 127 and shifts by 8, and that
    // sum may wrap as well.
    for (int c = 0; c < 8; ++c) {
      int32_t s[8], d[8];
      for (int r = 0; r < 8; ++r) s[r] = block[8 * r + c];
      wrappingIdct8(s, d);
      for (int r = 0; r < 8; ++r) temp[8 * r + c] = d[r];
    }
    for (int r = 0; r < 8; ++r) {
      wrappingIdct8(temp + 8 * r, want + 8 * r);
      for (int c = 0; c < 8; ++c) want[8 * r + c] = add(want[8 * r + c], 127) >> 8;
    }
    Video::idctTransform(block, out);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], want[i]) << round << " " << i;
  }
}

TEST(BinkResidue, HandWrittenResidues) {
  {
    // Budget 0: the first value set ends the reader.
    BitWriter w;
    w.put(3, 2);                       // mask 4
    w.put(3, 0);                       // (4,0) (24,0) (44,0)
    w.putBit(true);                    // (0,2): code the group 0..3
    w.putBit(false), w.putBit(false);  // position 0: a value, positive
    w.put(8, 0xFF);                    // never read
    Bits b(w);
    int16_t res[64] = {};
    Video::readResidue(b.gb, res, 0);
    EXPECT_EQ(res[0], 4);
    EXPECT_EQ(b.gb.at, 9u);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(res[i], 0);
  }
  {
    // -4 refined at mask 2 becomes -6.
    BitWriter w;
    w.put(3, 2);
    w.put(3, 0), w.putBit(true);
    w.putBit(false), w.putBit(true);                 // position 0: -4
    w.putBit(true), w.putBit(true), w.putBit(true);  // positions 1..3 wait for later passes
    w.putBit(true);                                  // mask 2: refine position 0
    w.put(6, 0);                                     // (3,3) (2,3) (1,3) (4,0) (24,0) (44,0)
    w.putBit(false), w.put(6, 0);                    // mask 1
    Bits b(w);
    int16_t res[64] = {};
    Video::readResidue(b.gb, res, 5);
    // Refining adds the mask to the magnitude, 4 + 2 = 6, and keeps the sign. That takes two steps
    // of the budget of 5, so the reader goes on until the masks run out.
    EXPECT_EQ(res[0], -6);
    EXPECT_EQ(b.gb.at, w.bitCount());
  }
}

TEST(BinkResidue, RandomResiduesComeBack) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    int16_t res[64] = {};
    int steps       = 0;
    for (int i = 0; i < 64; ++i) {
      if (rng() % 4) continue;
      const int v = int(rng() % 256) * (rng() & 1 ? -1 : 1);
      // Each set bit of a magnitude costs one step: 6 is 110 in binary and costs two. The limit of
      // 120 stays below 127, the most the 7-bit budget can hold.
      if (steps + std::popcount(unsigned(std::abs(v))) > 120) break;
      steps += std::popcount(unsigned(std::abs(v)));
      res[i] = int16_t(v);
    }
    BitWriter w;
    encodeResidue(w, res);
    Bits b(w);
    // encodeResidue puts the budget in front of the residue, and readResidue expects it to be
    // taken off already.
    const int budget = int(b.gb.getBits(7));
    int16_t out[64]  = {};
    Video::readResidue(b.gb, out, budget);
    EXPECT_EQ(b.gb.at, w.bitCount());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], res[i]) << round << " " << i;
  }
}

}  // namespace
