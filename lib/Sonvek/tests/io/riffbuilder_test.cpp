// Byte-exact checks of the RIFF builder itself, so a mistake shared by builder and reader cannot
// hide behind a round trip.
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>
#include <sonvek_kit/riffbuilder.h>

#include <gtest/gtest.h>

namespace {

using namespace sonvek_kit;

TEST(RiffBuilder, WritesChunksListsAndPadsByteForByte) {
  EXPECT_EQ(chunk("abc", {1, 2, 3}), (Bytes{'a', 'b', 'c', ' ', 3, 0, 0, 0, 1, 2, 3, 0}));
  EXPECT_EQ(chunk("data", {9}, 0x01020304u), (Bytes{'d', 'a', 't', 'a', 4, 3, 2, 1, 9, 0}));
  EXPECT_EQ(list("UNFO", {chunk("UNAM", utf16(u"A"))}),
            (Bytes{'L', 'I', 'S', 'T', 16, 0, 0, 0, 'U', 'N', 'F', 'O',
                   'U', 'N', 'A', 'M', 4,  0, 0, 0, 'A', 0,   0,   0}));
  EXPECT_EQ(riff("DMSG", {}), (Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'D', 'M', 'S', 'G'}));
  EXPECT_EQ(truncate(Bytes{1, 2, 3}, 2), (Bytes{1, 2}));
}

TEST(RiffBuilder, PacksLittleEndianRecords) {
  EXPECT_EQ(Bytes(Pack().u16(0x0102).u32(0x03040506).i16(-2)), (Bytes{2, 1, 6, 5, 4, 3, 0xFE, 0xFF}));
  EXPECT_EQ(Bytes(Pack().f64(1.0)), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(utf16Fixed(u"ab", 3), (Bytes{'a', 0, 'b', 0, 0, 0}));
  // A tempo item: time, four unused bytes, tempo.
  EXPECT_EQ(tempoChunk(16, {{5, 1.0}}), (Bytes{'t', 'e', 't', 'r', 20, 0, 0, 0, 16, 0, 0, 0, 5,    0,
                                               0,   0,   0,   0,   0,  0, 0, 0, 0,  0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(bins({}).size(), 8u + 40u);
  EXPECT_EQ(prth({}).size(), 8u + 154u);
  EXPECT_EQ(styh(4, 4, 2, 1.0),
            (Bytes{'s', 't', 'y', 'h', 12, 0, 0, 0, 4, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(RiffBuilder, WritesAdpcmBlocksHighNibbleFirst) {
  EXPECT_EQ(adpcmBlock(1, 16, -1, 2, {0xA, 0x5, 0x3}), (Bytes{1, 16, 0, 0xFF, 0xFF, 2, 0, 0xA5, 0x30}));
  // Sample 2 comes out first; predictor 0 (256, 0) keeps sample 1; nibble 1 adds one delta.
  EXPECT_EQ(referenceAdpcmDecode(adpcmBlock(0, 16, 100, 50, {1, 0})),
            (std::vector<int32_t>{50, 100, 116, 116}));
}

}  // namespace
