/*
 * Checks DmDls_decodeSamples on waves built in memory: sample counts, scaling to float, rejected
 * headers and damaged ADPCM blocks. The helpers fill a DmDlsWave that only points at the caller's
 * bytes, so those bytes must live for as long as samples are read from them. A call with a null
 * output counts the samples, a call with a buffer writes them, and decode() chains the two.
 * Expected ADPCM samples come from the kit's reference decoder, and LogCapture shows which calls
 * report.
 */
#include <sonvek/dls.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace sonvek_kit;

// Both coefficient tables get the kit's seven pairs, so predictors 0 to 6 have coefficients and 7
// is the first without.
DmDlsWave adpcmWave(const Bytes& data, uint16_t blockAlign, uint16_t channels = 1) {
  DmDlsWave wave{};
  wave.format      = DmDlsWaveFormat_ADPCM;
  wave.channels    = channels;
  wave.block_align = blockAlign;
  for (int i = 0; i < 7; ++i) {
    wave.coefficient_table_0[i] = int16_t(kAdpcmCoefficient1[i]);
    wave.coefficient_table_1[i] = int16_t(kAdpcmCoefficient2[i]);
  }
  wave.pcm      = data.data();
  wave.pcm_size = uint32_t(data.size());
  return wave;
}

DmDlsWave pcmWave(const Bytes& data) {
  DmDlsWave wave{};
  wave.format          = DmDlsWaveFormat_PCM;
  wave.channels        = 1;
  wave.bits_per_sample = 8;  // ignored: the data is always taken as 16-bit
  wave.pcm             = data.data();
  wave.pcm_size        = uint32_t(data.size());
  return wave;
}

TEST(DmDlsDecode, CountsAndLimits) {
  LogCapture log;
  const Bytes pcm(1000, 0);
  const Bytes adpcm(1024, 0);
  const Bytes block7 = concat({adpcmBlock(0, 16, 0, 0, {}), adpcmBlock(0, 16, 0, 0, {})});
  struct Case {
    const char* what;
    DmDlsWave wave;
    bool withOut;
    size_t length;
    size_t result;
  };
  // An ADPCM block gives 2 samples from its header plus 2 for each byte after the 7 header bytes:
  // at align 256 that is 2 + 2 * 249 = 500, so 1024 bytes hold 2000. A length of 1200 has room for
  // two whole blocks, 1000 samples, and 499 for none. PCM has no blocks and stops exactly at the
  // length, here 300.
  const Case cases[] = {
      {"pcm count", pcmWave(pcm), false, 0, 500},
      {"pcm all", pcmWave(pcm), true, 1000, 500},
      {"pcm limited", pcmWave(pcm), true, 300, 300},
      {"adpcm count", adpcmWave(adpcm, 256), false, 0, 2000},
      {"adpcm count with length 0", adpcmWave(adpcm, 256), true, 0, 2000},
      {"adpcm whole blocks only", adpcmWave(adpcm, 256), true, 1200, 1000},
      {"adpcm one short of a block", adpcmWave(adpcm, 256), true, 499, 0},
      {"adpcm block align 7", adpcmWave(block7, 7), true, 100, 4},
      {"adpcm data shorter than a block", adpcmWave(Bytes(255, 0), 256), false, 0, 0},
      {"unknown format",
       [] {
         DmDlsWave w = pcmWave(Bytes());
         w.format    = DmDlsWaveFormat(3);
         return w;
       }(),
       false, 0, 0},
  };
  std::vector<float> out(4000, 99.0f);
  for (const Case& c : cases) {
    EXPECT_EQ(DmDls_decodeSamples(&c.wave, c.withOut ? out.data() : nullptr, c.length), c.result) << c.what;
  }
  EXPECT_EQ(DmDls_decodeSamples(nullptr, out.data(), 10), 0u);
  // The log spans all the cases above, so neither the null wave nor the unknown format may report
  // anything.
  EXPECT_TRUE(log.lines().empty());
}

// Dividing by 32767 makes the largest sample exactly 1.0 and the smallest slightly less than -1.0.
// The expected values divide in double and then narrow to float; the exact comparison needs the
// decoder to round the same way.
TEST(DmDlsDecode, PcmIsSixteenBitOver32767) {
  const Bytes data = Pack().i16(0).i16(32767).i16(-32768).i16(100);
  DmDlsWave wave   = pcmWave(data);
  float out[4];
  ASSERT_EQ(DmDls_decodeSamples(&wave, out, 4), 4u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], float(-32768 / 32767.0));
  EXPECT_EQ(out[3], float(100 / 32767.0));
}

TEST(DmDlsDecode, AdpcmRejectsWhatCannotBeDecoded) {
  LogCapture log;
  const Bytes data(64, 0);
  struct Case {
    const char* what;
    uint16_t blockAlign, channels;
    const char* report;
  };
  const Case cases[] = {
      {"stereo", 32, 2, "DmDls: Attempted to decode ADPCM with 2 channels; only mono is supported!"},
      {"block align 0", 0, 1, "DmDls: ADPCM block align 0 is below the 7-byte block header"},
      {"block align 6", 6, 1, "DmDls: ADPCM block align 6 is below the 7-byte block header"},
  };
  float out[256];
  for (const Case& c : cases) {
    // Clearing for each case keeps the expected count at 2: one report from the counting call and
    // one from the decoding call.
    log.clear();
    DmDlsWave wave = adpcmWave(data, c.blockAlign, c.channels);
    EXPECT_EQ(DmDls_decodeSamples(&wave, nullptr, 0), 0u) << c.what;
    EXPECT_EQ(DmDls_decodeSamples(&wave, out, 256), 0u) << c.what;
    EXPECT_EQ(log.count(DmLogLevel_ERROR, c.report), 2u) << c.what << " (one report per call)";
  }
}

// EXPECT is used because gtest's fatal assertions need a function returning void. With zero
// samples data() may be null, so the second call merely counts again and 0 matches 0.
std::vector<float> decode(const DmDlsWave& wave) {
  std::vector<float> out(DmDls_decodeSamples(&wave, nullptr, 0));
  EXPECT_EQ(DmDls_decodeSamples(&wave, out.data(), out.size()), out.size());
  return out;
}

TEST(DmDlsDecode, AdpcmBlocksMatchTheReferenceDecoder) {
  std::mt19937 random(1234);
  for (int round = 0; round < 300; ++round) {
    // Sizes run from 7, a bare header giving 2 samples, to 32, whose 25 data bytes hold 50 nibbles
    // and give 52 samples.
    uint16_t blockAlign = uint16_t(7 + random() % 26);
    std::vector<uint8_t> nibbles(2 * (blockAlign - 7));
    for (uint8_t& n : nibbles) n = uint8_t(random() % 16);
    Bytes block =
        adpcmBlock(uint8_t(random() % 7), int16_t(random()), int16_t(random()), int16_t(random()), nibbles);
    ASSERT_EQ(block.size(), blockAlign);
    std::vector<int32_t> expected = referenceAdpcmDecode(block);
    std::vector<float> got        = decode(adpcmWave(block, blockAlign));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i], float(expected[i] / 32767.0)) << "round " << round << " sample " << i;
  }
}

TEST(DmDlsDecode, HostileBlocksStayDefined) {
  LogCapture log;
  // Predictor 7 has no coefficients: that block is silence of its full length, the others decode,
  // and the wave reports once.
  const Bytes good       = adpcmBlock(1, 20, 300, -300, {1, 2, 3, 4});
  const Bytes bad        = adpcmBlock(7, 20, 300, -300, {1, 2, 3, 4});
  const Bytes worse      = adpcmBlock(200, 20, 300, -300, {1, 2, 3, 4});
  // Four nibbles take 2 bytes after the 7-byte header, hence the align of 9 and 2 + 4 = 6 samples
  // per block. The concat temporary lives to the end of this statement, which covers both calls
  // inside decode().
  std::vector<float> out = decode(adpcmWave(concat({good, bad, worse, good}), 9));
  ASSERT_EQ(out.size(), 24u);
  std::vector<int32_t> reference = referenceAdpcmDecode(good);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i], float(reference[i] / 32767.0));
    EXPECT_EQ(out[18 + i], out[i]);
    EXPECT_EQ(out[6 + i], 0.0f);
    EXPECT_EQ(out[12 + i], 0.0f);
  }
  // There are two bad blocks and decode() calls the decoder twice, yet only one report may appear.
  EXPECT_EQ(log.count(DmLogLevel_ERROR), 1u);

  // A full block of the largest step growth from the largest deltas neither overflows nor leaves
  // the sample range.
  for (int16_t delta : {int16_t(32767), int16_t(-32768)}) {
    // 2 * (1024 - 7) = 2034 nibbles fill the block to exactly 1024 bytes.
    Bytes loud = adpcmBlock(5, delta, 32767, -32768, std::vector<uint8_t>(2 * (1024 - 7), 8));
    for (float v : decode(adpcmWave(loud, 1024))) {
      ASSERT_GE(v, float(-32768 / 32767.0));
      ASSERT_LE(v, 1.0f);
    }
  }
}

}  // namespace
