/*
 * Checks the IMA ADPCM decoder from the single code up to the whole clip. Blocks are built by
 * hand, wrapped in a WAVE file and loaded like any other clip, and the 16-bit output is compared
 * with values worked out on paper. The tests move from the arithmetic of one code to frame counts,
 * stereo order, damaged blocks and impossible layouts. A damaged block is silenced and the clip
 * still loads, whereas an impossible layout affects the whole clip.
 */
#include "soundaccess.h"

#include <vantor_kit/soundadpcmblock.h>
#include <vantor_kit/soundwavewriter.h>

#include <AL/al.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace Vantor;
using namespace VantorKit;
using SoundTests::decode;

namespace {

// Returns the samples of all blocks in a row, left and right alternating for stereo. The layout
// must be one that loads with data, since samples16 reads through the clip's data pointer.
std::vector<int16_t> decodeBlocks(uint16_t channels, uint16_t blockAlign,
                                  const std::vector<uint8_t>& blocks) {
  return SoundDataAccess::samples16(decode(adPcmWave(channels, blockAlign, blocks)));
}

}  // namespace

// Each row is worked out by hand from the IMA rule: diff = step/8 (+ step/4, step/2, step by bits 0..2),
// negated by bit 3, and the index moves by -1, -1, -1, -1, 2, 4, 6, 8 for the low three bits.
TEST(SoundAdPcm, DecodingRule) {
  struct Case {
    const char* name;
    int16_t first;
    uint8_t index;
    // One 4-bit code per entry, the low half of a byte first: {7, 8} is the byte 0x87.
    std::vector<uint8_t> codes;
    std::vector<int16_t> frames;  // after the header sample
  };
  // The first row in full: step 7 with code 7 gives 0 + 1 + 3 + 7 = 11 and moves the index to 8.
  // The step there is 16, so code 8 subtracts 16 / 8 = 2 and leaves 9.
  const Case cases[] = {
      {"byte 0x87 from 0 at index 0", 0, 0, {7, 8}, {11, 9}},
      {"zero codes keep the sample", 100, 0, {0, 0}, {100, 100}},
      {"sign bit", 0, 0, {0xF}, {-11}},
      {"index moves on before the next code", 0, 0, {4, 4}, {7, 7 + 1 + 9}},
      {"step at index 10", 50, 10, {4}, {50 + 2 + 19}},
      {"index clamps at 0", 0, 1, {0, 0, 1}, {1, 1, 1 + 0 + 1}},
      {"clamp at the top", 32767, 88, {7}, {32767}},
      {"clamp at the bottom", -32768, 88, {0xF}, {-32768}},
      {"index clamps at 88", 0, 88, {4, 1}, {32767, 32767}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = AdPcmBlock(1).header(0, c.first, c.index).codes(0, c.codes).bytes(8);
    const auto out   = decodeBlocks(1, 8, block);
    ASSERT_EQ(out.size(), 9u);  // 2 * (8 - 4) + 1 frames
    EXPECT_EQ(out[0], c.first);
    // Looks only at the frames a row lists; the block holds eight codes whatever their number.
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(out[1 + i], c.frames[i]) << "frame " << 1 + i;
  }
}

// A block gives one frame from its header and two for each further byte per channel. Mono with
// 1024 bytes has 2 * (1024 - 4) + 1 = 2041 frames, and stereo with 2048 has the same, each channel
// owning half.
TEST(SoundAdPcm, BlocksAndFrameCounts) {
  struct Case {
    uint16_t channels;
    uint16_t blockAlign;
    size_t dataBytes;
    size_t frames;
  };
  const Case cases[] = {
      {1, 1024, 2048, 2 * 2041},
      {1, 1024, 3000, 2 * 2041},  // trailing bytes that fill no block are ignored
      {1, 1024, 1000, 0},
      {2, 2048, 4096, 2 * 2041},
      {1, 4, 12, 3},  // header only: one frame a block
      {2, 8, 8, 1},
      {1, 6, 6, 5},  // a partial group: the frames it cannot fill stay zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, align " << c.blockAlign << ", " << c.dataBytes);
    const Sound s = decode(adPcmWave(c.channels, c.blockAlign, std::vector<uint8_t>(c.dataBytes, 0)));
    const auto* d = SoundDataAccess::data(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format, c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    // A frame is one 16-bit sample per channel, so 2 * 2041 stereo frames take 16328 bytes.
    EXPECT_EQ(d->byteSize, c.frames * c.channels * 2);
    EXPECT_EQ(d->frequency, 22050u);
  }
}

// Codes alternate between the channels in groups of 4 bytes, which is 8 codes. The ninth code of
// each channel therefore lies in the second group and goes wrong if the groups are mixed up.
TEST(SoundAdPcm, StereoInterleavesLeftThenRight) {
  const auto block = AdPcmBlock(2)
                         .header(0, 100, 0)
                         .header(1, -100, 0)
                         .codes(0, {7, 8, 0, 0, 0, 0, 0, 0, 4})
                         .codes(1, {0xF, 0, 0, 0, 0, 0, 0, 0, 1})
                         .bytes(24);  // 2 groups: frames 1 + 16
  const auto out = decodeBlocks(2, 24, block);
  ASSERT_EQ(out.size(), 2u * 17);
  // Code 0 still adds step / 8, so the six zero codes climb while the index falls back to 1.
  const std::vector<int16_t> left  = {100, 111, 109, 110, 111, 112, 113, 114, 115, 124};
  // Code 0xF takes 11 off and lifts the index to 8. The zero codes then add 2 and six times 1, and
  // code 1 at step 8 adds 1 + 2, ending at -100.
  const std::vector<int16_t> right = {-100, -111, -109, -108, -107, -106, -105, -104, -103, -100};
  for (size_t f = 0; f < left.size(); ++f) EXPECT_EQ(out[2 * f], left[f]) << "left frame " << f;
  for (size_t f = 0; f < right.size(); ++f) EXPECT_EQ(out[2 * f + 1], right[f]) << "right frame " << f;
}

// A header with a step index above 88 or a set reserved byte makes the decoder ignore the codes of
// the whole block, for both channels. The header samples are still put out, and the frame count
// does not change.
TEST(SoundAdPcm, RefusedBlocksStaySilent) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    uint16_t channels;
    std::vector<int16_t> head;  // the first samples; all others must be zero
  };
  // Codes that are not zero, so a decoder that carried on would leave samples other than zero.
  const std::vector<uint8_t> loud(32, 0x77);
  const Case cases[] = {
      {"step index 89", AdPcmBlock(1).header(0, 0, 89).codes(0, loud).bytes(20), 1, {}},
      {"reserved byte set", AdPcmBlock(1).header(0, 500, 0, 1).codes(0, loud).bytes(20), 1, {500}},
      {"bad right channel",
       AdPcmBlock(2).header(0, 7, 0).header(1, 9, 90).codes(0, loud).bytes(24),
       2,
       {7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second block is good: refusing one block must not touch its neighbour.
    auto blocks = c.block;
    // Has the size of the refused block, as one blockAlign serves both. For mono the second header
    // call just writes channel 0 again.
    const auto good =
        AdPcmBlock(c.channels).header(0, 1000, 0).header(c.channels - 1, 1000, 0).bytes(c.block.size());
    blocks.insert(blocks.end(), good.begin(), good.end());
    const auto out        = decodeBlocks(c.channels, uint16_t(c.block.size()), blocks);
    const size_t perBlock = out.size() / 2;
    for (size_t i = 0; i < perBlock; ++i)
      EXPECT_EQ(out[i], i < c.head.size() ? c.head[i] : 0) << "sample " << i;
    // The neighbour must start exactly halfway, with its own header sample.
    EXPECT_EQ(out[perBlock], 1000);
  }
}

// A block align of 0 loads as an empty clip, while the other layouts throw. Stereo needs 8 bytes
// of headers, so a block of 6 cannot hold them.
TEST(SoundAdPcm, MalformedLayouts) {
  struct Case {
    const char* name;
    uint16_t channels;
    uint16_t blockAlign;
    std::optional<std::string> error;
    bool empty;
  };
  const Case cases[] = {
      {"block align 0", 1, 0, std::nullopt, true},
      {"no channels", 0, 256, "Invalid sound file", true},
      {"block smaller than its headers", 2, 6, "Invalid sound file", true},
      {"more than two channels", 3, 256, "Invalid sound file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = adPcmWave(c.channels, c.blockAlign, std::vector<uint8_t>(512, 0x11));
    std::optional<std::string> error;
    // Starts as true so that a row that throws, and never assigns it, matches its expected value.
    bool empty = true;
    try {
      empty = decode(bytes).isEmpty();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(empty, c.empty);
  }

  // No data chunk: a clip that holds nothing.
  WaveFmt f;
  // The bits per sample pick the decoder, so 4 is what leads to ADPCM here.
  f.bitsPerSample = 4;
  f.blockAlign    = 256;
  const Sound s   = decode(WaveWriter().fmt(f).bytes());
  ASSERT_FALSE(s.isEmpty());
  EXPECT_EQ(SoundDataAccess::data(s)->byteSize, 0u);
}
