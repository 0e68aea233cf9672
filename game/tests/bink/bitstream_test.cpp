/*
 * Drives the Bink bit reader, code trees and value bundles one layer at a time with bits built by
 * hand. A test fills a writer, views the result through the reader, runs one decoding step, and
 * compares both the decoded values and the reader's position, so a step that consumes one bit too
 * many or too few fails even when its values are right. Bundle tests open a small video only to
 * get working buffers, then set lengths, trees and pointers themselves before calling a refill.
 * The readers keep state between calls in the bundle pointers and in the last colour value, which
 * is why the tests set these first.
 */
#include <gtest/gtest.h>

#include <numeric>

#include <game_kit/bink/errorof.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/planewriter.h>

#include "bink/tables.h"

using namespace BinkKit;
using Bink::Video;

namespace {

// Bits of a writer as a reader sees them; the bytes live as long as the object.
struct Bits {
  explicit Bits(const BitWriter& w) : bytes(w.bytes()), gb(bytes.data(), bytes.size()) {}
  // Must stay declared before gb: members are initialised in declaration order, and gb is built
  // from this vector's storage.
  std::vector<uint8_t> bytes;
  Video::BitStream gb;
};

TEST(BinkBitStream, ValuesAreReadLeastSignificantBitFirst) {
  const uint8_t bytes[] = {0xB2, 0x0F, 0x80, 0x01, 0x23, 0x45};
  Video::BitStream gb(bytes, sizeof(bytes));
  EXPECT_EQ(gb.bitCount, 48u);
  EXPECT_EQ(gb.getBits(1), 0u);            // bit 0 of 0xB2
  EXPECT_EQ(gb.getBits(3), 1u);            // bits 1..3: 1, 0, 0
  EXPECT_EQ(gb.getBits(8), 0xFBu);         // bits 4..7 of 0xB2 (1011) then bits 0..3 of 0x0F
  // Assembled low end first: the high nibble of 0x0F (0), then 0x80, 0x01 and 0x23, then the low
  // nibble of 0x45 (5), which reads 0x5'23'01'80'0. Twelve bits before it and 32 here leave the
  // position at 44 of 48.
  EXPECT_EQ(gb.getBits(32), 0x52301800u);  // bit 12 on, across five bytes
  EXPECT_EQ(gb.at, 44u);
}

TEST(BinkBitStream, WriterValuesComeBackAndReadsPastTheEndLeaveThePosition) {
  const std::vector<std::pair<int, uint32_t>> values = {
      {1, 1}, {5, 21}, {32, 0xDEADBEEF}, {7, 0}, {13, 4097}, {32, 1}, {2, 3}, {31, 0x7FFFFFFF}, {9, 300}};
  BitWriter w;
  for (auto [n, v] : values) w.put(n, v);
  Bits b(w);
  for (auto [n, v] : values) EXPECT_EQ(b.gb.getBits(n), v) << n;
  const size_t at   = b.gb.at;
  const size_t left = b.gb.left();
  // One bit more than remains must fail as a whole. The position checked next has to be unchanged,
  // so the same remaining bits can still be read afterwards.
  EXPECT_EQ(errorOf([&] { b.gb.getBits(int(left) + 1); }), "io error");
  EXPECT_EQ(b.gb.at, at);
  // The values take 132 bits, which is not a whole number of bytes; what the writer adds to fill
  // up its last bytes reads as zeros.
  EXPECT_EQ(b.gb.getBits(int(left)), 0u);
  EXPECT_EQ(errorOf([&] { b.gb.getBit(); }), "io error");
}

TEST(BinkBitStream, AlignmentMovesToTheNext32BitsAndNeverPastTheEnd) {
  const uint8_t bytes[6] = {};
  Video::BitStream gb(bytes, 6);
  gb.align32();
  EXPECT_EQ(gb.at, 0u);
  gb.getBits(3);
  gb.align32();
  EXPECT_EQ(gb.at, 32u);
  gb.getBits(1);
  // From bit 33 the next boundary is 64, beyond the 48 bits of six bytes, so the move is refused
  // and the position stays at 33.
  EXPECT_EQ(errorOf([&] { gb.align32(); }), "io error");
  EXPECT_EQ(gb.at, 33u);
}

TEST(BinkTrees, EveryCodeOfEveryTreeDecodesToItsSymbol) {
  for (int t = 0; t < 16; ++t) {
    Video::Tree tree;
    tree.vlc_num = t;
    // Reversed symbols make the code's index and its symbol differ (code 0 gives 15), so a decoder
    // that returned the index without looking it up would fail.
    for (int i = 0; i < 16; ++i) tree.syms[i] = uint8_t(15 - i);
    BitWriter w;
    for (int i = 0; i < 16; ++i) writeTreeCode(w, t, i);
    Bits b(w);
    for (int i = 0; i < 16; ++i)
      ASSERT_EQ(Video::getHuff(b.gb, tree), 15 - i) << "tree " << t << " symbol " << i;
    EXPECT_EQ(b.gb.at, w.bitCount());
  }
}

TEST(BinkTrees, ACodeAtTheEndDecodesOnlyWhenAllItsBitsRemain) {
  for (int t = 0; t < 16; ++t) {
    for (int i = 0; i < 16; ++i) {
      Video::Tree tree;
      tree.vlc_num = t;
      std::iota(tree.syms.begin(), tree.syms.end(), 0);
      BitWriter w;
      writeTreeCode(w, t, i);
      const int len = Bink::bink_tree_lens[t][i];
      Bits exact(w);
      // Only the reader's bit limit is lowered; the bytes behind it are the same in both halves of
      // the test. With exactly len bits the code decodes, and with len - 1 it must fail without
      // moving, even when the decoder looks ahead.
      exact.gb.bitCount = size_t(len);
      EXPECT_EQ(Video::getHuff(exact.gb, tree), i);
      Bits shortBy1(w);
      shortBy1.gb.bitCount = size_t(len - 1);
      EXPECT_EQ(errorOf([&] { Video::getHuff(shortBy1.gb, tree); }), "io error") << t << " " << i;
      EXPECT_EQ(shortBy1.gb.at, 0u);
    }
  }
}

TEST(BinkTrees, TreeChoices) {
  {
    BitWriter w;
    writeTreeNatural(w);
    // Bits after the tree that must stay unread: a natural-order tree is just its 4-bit number 0,
    // so reading ends at bit 4. The nines put into the symbols beforehand prove that the order is
    // written and not left over.
    w.put(4, 0xA);
    Bits b(w);
    Video::Tree t;
    t.syms.fill(9);
    Video::readTree(b.gb, t);
    EXPECT_EQ(t.vlc_num, 0);
    EXPECT_EQ(b.gb.at, 4u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.syms[i], i);
  }
  {
    BitWriter w;
    writeTreeList(w, 5, {15, 3, 9, 0, 7, 1, 12, 4});
    Bits b(w);
    Video::Tree t;
    Video::readTree(b.gb, t);
    EXPECT_EQ(t.vlc_num, 5);
    // The eight named values come first in the order given; the values not named follow in
    // ascending order: 2, 5, 6, 8, 10, 11, 13, 14.
    const std::array<uint8_t, 16> want = {15, 3, 9, 0, 7, 1, 12, 4, 2, 5, 6, 8, 10, 11, 13, 14};
    EXPECT_EQ(t.syms, want);
    EXPECT_EQ(b.gb.at, w.bitCount());
  }
  {
    // A value named twice leaves more values unnamed than places: filling stops at 16.
    BitWriter w;
    writeTreeList(w, 2, {6, 6, 6});
    Bits b(w);
    Video::Tree t;
    Video::readTree(b.gb, t);
    const std::array<uint8_t, 16> want = {6, 6, 6, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(t.syms, want);
  }
  {
    const std::array<int, 16> order = {7, 2, 14, 0, 9, 11, 3, 15, 1, 5, 12, 6, 4, 10, 8, 13};
    BitWriter w;
    writeTreeMerge(w, 13, 3, order);
    // The upper bound is 4 bits of tree number, 1 bit for the form, 2 bits of depth and one bit
    // per comparison. Merging 16 symbols takes at most 8*1 + 4*3 + 2*7 + 1*15 = 49 comparisons; a
    // side that runs out early saves bits.
    EXPECT_LE(w.bitCount(), 4u + 1 + 2 + 49);
    Bits b(w);
    Video::Tree t;
    Video::readTree(b.gb, t);
    EXPECT_EQ(t.vlc_num, 13);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.syms[i], order[i]) << i;
    EXPECT_EQ(b.gb.at, w.bitCount());
  }
  {
    // Fewer passes sort only within groups: d = 1 orders groups of four.
    const std::array<int, 16> order = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    BitWriter w;
    // Depth 1 means two passes, merging into pairs and then into fours. A symbol cannot leave its
    // group of four, so the order asked for only reverses each group.
    writeTreeMerge(w, 1, 1, order);
    Bits b(w);
    Video::Tree t;
    Video::readTree(b.gb, t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t.syms[i], order[i]) << i;
  }
}

// Gives the bundle tests a real 64x64 video whose bundles have buffers. The layout holds no
// frames, as these tests call the refill steps directly and never decode a picture. A fresh object
// per case keeps one case's pointers and trees out of the next.
struct VideoForBundles {
  VideoForBundles()
      : v([] {
          FileLayout layout;
          layout.width = layout.height = 64;
          return layout;
        }()) {}
  Video& video() { return v.video; }
  Video::Bundle& bundle(int i) { return v.video.bundle[i]; }
  OpenVideo v;
};

TEST(BinkBundles, CountWidthsFollowThePlaneWidth) {
  VideoForBundles f;
  auto widths = [&](uint32_t w, uint32_t bw) {
    // Recomputes the count widths of the same video for a plane w pixels and bw blocks wide, and
    // returns those of bundles 0 to 4 and 8. Bundles 5 to 7 are checked against bundle 4, whose
    // width they share.
    f.video().initLengths(w, bw);
    std::vector<int> out;
    for (int b : {0, 1, 2, 3, 4, 8}) out.push_back(f.bundle(b).len);
    for (int b : {5, 6, 7}) EXPECT_EQ(f.bundle(b).len, f.bundle(4).len);
    return out;
  };
  EXPECT_EQ(widths(640, 80), (std::vector<int>{10, 10, 13, 11, 10, 13}));
  EXPECT_EQ(widths(320, 40), (std::vector<int>{10, 10, 12, 10, 10, 12}));
  // A plane 3 pixels wide still occupies one whole block, so it must get the widths of an 8 pixel
  // plane.
  EXPECT_EQ(widths(3, 1), widths(8, 1));
  EXPECT_EQ(widths(4096, 512), (std::vector<int>{10, 10, 16, 13, 10, 15}));
}

TEST(BinkBundles, StartOfAPlaneReadsTreesInBundleOrder) {
  VideoForBundles f;
  // Give each bundle's own tree a distinct number instead of natural order.
  BitWriter w2;
  for (int b = 0; b < 9; ++b) {
    // The colour bundle has sixteen extra trees for the high halves, and they come before its own
    // tree. Number 0 can only be written in natural order, so the others are lists that start with
    // their own number. That makes tree i recognisable by its number and by its first symbol.
    if (b == Video::BINK_SRC_COLORS)
      for (int i = 0; i < 16; ++i) i == 0 ? writeTreeNatural(w2) : writeTreeList(w2, i, {i});
    // The two DC bundles carry no tree, so nothing is written for them; a reader expecting one
    // would shift everything after it.
    if (b != Video::BINK_SRC_INTRA_DC && b != Video::BINK_SRC_INTER_DC) writeTreeList(w2, b + 1, {b});
  }
  Bits bits(w2);
  // Any value but 0 will do here: it shows that starting the colour bundle resets the chain of
  // high halves.
  f.video().col_lastval = 7;
  for (int b = 0; b < 9; ++b) f.video().readBundle(bits.gb, b);
  EXPECT_EQ(bits.gb.at, w2.bitCount());
  EXPECT_EQ(f.video().col_lastval, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(f.video().col_high[i].vlc_num, i);
    EXPECT_EQ(f.video().col_high[i].syms[0], i);
  }
  for (int b : {0, 1, 2, 3, 4, 5, 8}) {
    EXPECT_EQ(f.bundle(b).tree.vlc_num, b + 1);
    EXPECT_EQ(f.bundle(b).cur_dec, f.bundle(b).data.data());
    EXPECT_EQ(f.bundle(b).cur_ptr, f.bundle(b).data.data());
  }
}

// Makes a bundle empty, with both pointers at the start of its buffer, and gives it a count of len
// bits and tree 0 in natural order. With that tree a symbol's code is its own 4-bit value, so the
// tests can write w.put(4, 9) for the symbol 9.
void resetBundle(Video::Bundle& b, int len) {
  b.len     = len;
  b.cur_dec = b.cur_ptr = b.data.data();
  b.tree.vlc_num        = 0;
  std::iota(b.tree.syms.begin(), b.tree.syms.end(), 0);
}

// Takes out the values a refill left between the read pointer cur_ptr and the write pointer
// cur_dec. It goes through getValue so that each bundle's own width and sign apply, and it leaves
// the bundle empty.
std::vector<int> written(Video& v, int bundle) {
  std::vector<int> out;
  Video::Bundle& b = v.bundle[bundle];
  while (b.cur_ptr < b.cur_dec) out.push_back(v.getValue(bundle));
  return out;
}

// Each case writes one refill: a 10-bit count as set by resetBundle, then for the bundles with a
// fill form a bit choosing between one repeated value and a list, then the values. The DC bundles
// have no such bit.
TEST(BinkBundles, RefillsReadTheirForms) {
  struct Case {
    const char* name;
    int bundle;
    std::function<void(BitWriter&)> bits;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"block types: symbol, then a run of 4",
       Video::BINK_SRC_BLOCK_TYPES,
       [](BitWriter& w) { w.put(10, 5), w.putBit(false), w.put(4, 3), w.put(4, 12); },
       {3, 3, 3, 3, 3}},
      {"block types: runs of 8, 12 and 32", Video::BINK_SRC_SUB_BLOCK_TYPES,
       [](BitWriter& w) {
         // The codes 13, 14 and 15 repeat the last value 8, 12 and 32 times. The first run comes
         // before any value and so repeats the starting value 0; then 9 is given once and repeated
         // 12 + 32 = 44 times: 8 + 1 + 44 = 53.
         w.put(10, 53), w.putBit(false), w.put(4, 13), w.put(4, 9), w.put(4, 14), w.put(4, 15);
       },
       [] {
         std::vector<int> v(8, 0);
         v.push_back(9);
         v.insert(v.end(), 44, 9);
         return v;
       }()},
      {"block types: fill",
       Video::BINK_SRC_BLOCK_TYPES,
       [](BitWriter& w) { w.put(10, 3), w.putBit(true), w.put(4, 15); },
       {15, 15, 15}},
      {"colours",
       Video::BINK_SRC_COLORS,
       [](BitWriter& w) {
         // Each colour is its high half followed by its low half: 3, 9 gives 0x39 and 15, 0 gives
         // 0xF0.
         w.put(10, 2), w.putBit(false), w.put(4, 3), w.put(4, 9), w.put(4, 15), w.put(4, 0);
       },
       {0x39, 0xF0}},
      {"colours: fill",
       Video::BINK_SRC_COLORS,
       [](BitWriter& w) { w.put(10, 2), w.putBit(true), w.put(4, 1), w.put(4, 2); },
       {0x12, 0x12}},
      {"patterns: low then high",
       Video::BINK_SRC_PATTERN,
       [](BitWriter& w) { w.put(10, 2), w.put(4, 0xF), w.put(4, 0x1), w.put(4, 0x2), w.put(4, 0xC); },
       {0x1F, 0xC2}},
      {"motion: fill with magnitude 0 reads no sign",
       Video::BINK_SRC_X_OFF,
       [](BitWriter& w) { w.put(10, 3), w.putBit(true), w.put(4, 0); },
       {0, 0, 0}},
      {"motion: fill negative",
       Video::BINK_SRC_Y_OFF,
       [](BitWriter& w) { w.put(10, 2), w.putBit(true), w.put(4, 7), w.putBit(true); },
       {-7, -7}},
      {"motion: list",
       Video::BINK_SRC_X_OFF,
       [](BitWriter& w) {
         // A sign bit follows only a magnitude other than 0, so the middle value takes four bits
         // and the last one is read from the right place.
         w.put(10, 3), w.putBit(false), w.put(4, 15), w.putBit(true), w.put(4, 0), w.put(4, 4),
             w.putBit(false);
       },
       {-15, 0, 4}},
      {"runs: fill",
       Video::BINK_SRC_RUN,
       [](BitWriter& w) { w.put(10, 2), w.putBit(true), w.put(4, 6); },
       {6, 6}},
      {"runs: list",
       Video::BINK_SRC_RUN,
       [](BitWriter& w) { w.put(10, 2), w.putBit(false), w.put(4, 6), w.put(4, 14); },
       {6, 14}},
      {"intra DC: 11 bits unsigned, then a group",
       Video::BINK_SRC_INTRA_DC,
       [](BitWriter& w) {
         // The first value is stored whole, then a 4-bit width (3) opens a group of up to eight
         // differences.
         w.put(10, 9), w.put(11, 2047), w.put(4, 3);
         // Differences add to the value before them, and a set sign bit subtracts: 2047 - 0, - 1 =
         // 2046, + 2 = 2048, - 3 = 2045, and so on to 2043. The difference 0 has no sign bit.
         for (int i = 0; i < 8; ++i) w.put(3, uint32_t(i)), (i ? w.putBit(i % 2) : void());
       },
       {2047, 2047, 2046, 2048, 2045, 2049, 2044, 2050, 2043}},
      {"inter DC: 10 bits and a sign only when not 0",
       Video::BINK_SRC_INTER_DC,
       [](BitWriter& w) { w.put(10, 1), w.put(10, 0); },
       {0}},
      {"inter DC: negative first, width 0 repeats",
       Video::BINK_SRC_INTER_DC,
       [](BitWriter& w) { w.put(10, 4), w.put(10, 1000), w.putBit(true), w.put(4, 0); },
       {-1000, -1000, -1000, -1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoForBundles f;
    BitWriter w;
    c.bits(w);
    Bits b(w);
    Video::Bundle& bun = f.bundle(c.bundle);
    resetBundle(bun, 10);
    // Only colours use these trees. In natural order they make the result independent of which one
    // the previous high half selects.
    for (auto& t : f.video().col_high) t = bun.tree;
    f.video().col_lastval = 0;
    switch (c.bundle) {
      case Video::BINK_SRC_BLOCK_TYPES:
      case Video::BINK_SRC_SUB_BLOCK_TYPES:
        f.video().readBlockTypes(b.gb, bun);
        break;
      case Video::BINK_SRC_COLORS:
        f.video().readColors(b.gb, bun);
        break;
      case Video::BINK_SRC_PATTERN:
        f.video().readPatterns(b.gb, bun);
        break;
      case Video::BINK_SRC_X_OFF:
      case Video::BINK_SRC_Y_OFF:
        f.video().readMotionValues(b.gb, bun);
        break;
      case Video::BINK_SRC_INTRA_DC:
        f.video().readDcs(b.gb, bun, Video::DC_START_BITS, false);
        break;
      case Video::BINK_SRC_INTER_DC:
        f.video().readDcs(b.gb, bun, Video::DC_START_BITS, true);
        break;
      default:
        f.video().readRuns(b.gb, bun);
        break;
    }
    // The refill must end exactly where the writer did, which catches a missing or surplus sign or
    // flag bit.
    EXPECT_EQ(b.gb.at, w.bitCount());
    EXPECT_EQ(written(f.video(), c.bundle), c.want);
  }
}

TEST(BinkBundles, ColoursChainThroughTheHighHalfTrees) {
  VideoForBundles f;
  Video::Bundle& bun = f.bundle(Video::BINK_SRC_COLORS);
  resetBundle(bun, 10);
  for (auto& t : f.video().col_high) t = bun.tree;
  // Tree 5 of the high halves maps every index to 15 - index: a colour whose high half is 5
  // makes the next one read its high half through it.
  for (int i = 0; i < 16; ++i) f.video().col_high[5].syms[i] = uint8_t(15 - i);
  BitWriter w;
  // The first high half goes through tree 0 and is 5, giving 0x51. The second goes through tree 5,
  // where code 2 means 15 - 2 = 13, giving 0xD3. The low halves use the bundle's own tree, and 13
  // remains as the tree choice for the next refill.
  w.put(10, 2), w.putBit(false), w.put(4, 5), w.put(4, 1), w.put(4, 2), w.put(4, 3);
  Bits b(w);
  f.video().col_lastval = 0;
  f.video().readColors(b.gb, bun);
  EXPECT_EQ(written(f.video(), Video::BINK_SRC_COLORS), (std::vector<int>{0x51, 0xD3}));
  EXPECT_EQ(f.video().col_lastval, 13);
}

TEST(BinkBundles, RefillHeadsReadNothingWhileValuesAreLeftOrTheBundleIsDone) {
  VideoForBundles f;
  Video::Bundle& bun = f.bundle(Video::BINK_SRC_RUN);
  resetBundle(bun, 10);
  BitWriter w;
  w.put(10, 2), w.putBit(true), w.put(4, 1);  // two values
  w.put(10, 0);                               // then a count of 0
  w.put(10, 5), w.putBit(true), w.put(4, 2);  // never read
  Bits b(w);
  f.video().readRuns(b.gb, bun);
  f.video().getValue(Video::BINK_SRC_RUN);
  const size_t at = b.gb.at;
  f.video().readRuns(b.gb, bun);  // one value still waiting
  EXPECT_EQ(b.gb.at, at);
  f.video().getValue(Video::BINK_SRC_RUN);
  f.video().readRuns(b.gb, bun);
  // With both values taken, the refill reads just the 10-bit count. A count of 0 sets cur_dec to
  // null, which marks the bundle as finished for the plane, so the next call leaves even the
  // following count unread.
  EXPECT_EQ(b.gb.at, at + 10);
  EXPECT_EQ(bun.cur_dec, nullptr);
  f.video().readRuns(b.gb, bun);
  EXPECT_EQ(b.gb.at, at + 10);
}

// Covers refills that must stop before writing past the buffer, past their own count or past the
// range of a value. One-byte bundles compare the count with the room, such as 9 values for 8
// bytes; DC values take two bytes each.
TEST(BinkBundles, RefillErrors) {
  struct Case {
    const char* name;
    int bundle;
    std::function<void(BitWriter&)> bits;
    size_t room;  // bytes left in the buffer
    std::string message;
  };
  const Case cases[] = {
      {"block types", 0, [](BitWriter& w) { w.put(10, 5); }, 4,
       "decoding exception: Too many block type values"},
      {"run of block types past the refill", 0,
       [](BitWriter& w) { w.put(10, 3), w.putBit(false), w.put(4, 2), w.put(4, 12); }, 100,
       "decoding exception: decoding block error"},
      {"colours", 2, [](BitWriter& w) { w.put(10, 2); }, 1, "decoding exception: Too many color values"},
      {"patterns", 3, [](BitWriter& w) { w.put(10, 9); }, 8, "decoding exception: Too many pattern values"},
      {"motion", 4, [](BitWriter& w) { w.put(10, 9); }, 8, "decoding exception: Too many motion values"},
      {"runs", 8, [](BitWriter& w) { w.put(10, 9); }, 8,
       "decoding exception: Run value went out of bounds\n"},
      {"DC out of 16 bits", 6,
       [](BitWriter& w) {
         // 2000 + 30000 = 32000 still fits a signed 16-bit value; adding 1000 gives the 33000
         // named in the message, above 32767.
         w.put(10, 3), w.put(11, 2000), w.put(4, 15);
         w.put(15, 30000), w.putBit(false), w.put(15, 1000), w.putBit(false);
       },
       100, "decoding exception: DC value went out of bounds: 33000"},
      {"DC with no room for the first value", 7, [](BitWriter& w) { w.put(10, 1), w.put(10, 0); }, 1,
       "io error"},
      {"DC group without room", 6, [](BitWriter& w) { w.put(10, 9), w.put(11, 5), w.put(4, 0); }, 10,
       "io error"},
      {"DC refill cut short", 6, [](BitWriter& w) { w.put(10, 9), w.put(11, 5); }, 100, "io error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoForBundles f;
    Video::Bundle& bun = f.bundle(c.bundle);
    resetBundle(bun, 10);
    for (auto& t : f.video().col_high) t = bun.tree;
    // Equal pointers make the bundle look empty, so the refill does read, while only c.room bytes
    // are left before the end. With 10 bytes the first DC value fits, but the 8 bytes left cannot
    // take a group of eight.
    bun.cur_dec = bun.cur_ptr = bun.data_end - c.room;
    BitWriter w;
    c.bits(w);
    Bits b(w);
    const std::string got = errorOf([&] {
      switch (c.bundle) {
        case 0:
          f.video().readBlockTypes(b.gb, bun);
          break;
        case 2:
          f.video().readColors(b.gb, bun);
          break;
        case 3:
          f.video().readPatterns(b.gb, bun);
          break;
        case 4:
          f.video().readMotionValues(b.gb, bun);
          break;
        case 6:
          f.video().readDcs(b.gb, bun, 11, false);
          break;
        case 7:
          f.video().readDcs(b.gb, bun, 11, true);
          break;
        default:
          f.video().readRuns(b.gb, bun);
          break;
      }
    });
    EXPECT_EQ(got, c.message);
  }
}

TEST(BinkBundles, GetValueReadsEachBundlesWidthAndSign) {
  VideoForBundles f;
  for (int b = 0; b < 9; ++b) resetBundle(f.bundle(b), 10);
  for (int b : {0, 1, 2, 3, 8}) f.bundle(b).data[0] = 0xF0;
  // The same byte is 240 in the unsigned bundles and 240 - 256 = -16 in the motion bundles.
  for (int b : {4, 5}) f.bundle(b).data[0] = 0xF0;
  // Low byte first, this is 0xFC18 = 64536, which as a signed 16-bit value is 64536 - 65536 =
  // -1000.
  for (int b : {6, 7}) f.bundle(b).data[0] = 0x18, f.bundle(b).data[1] = 0xFC;
  for (int b : {0, 1, 2, 3, 8}) EXPECT_EQ(f.video().getValue(b), 240);
  for (int b : {4, 5}) EXPECT_EQ(f.video().getValue(b), -16);
  for (int b : {6, 7}) {
    EXPECT_EQ(f.video().getValue(b), -1000);
    EXPECT_EQ(f.bundle(b).cur_ptr, f.bundle(b).data.data() + 2);
  }
}

}  // namespace
