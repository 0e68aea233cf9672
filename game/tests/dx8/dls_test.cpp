/*
 * Checks how DLS collections and their waves are parsed, on files assembled in memory from chunk
 * builders. The helpers nest as the format does: oneRegion goes into an "lrgn" list, that into
 * instrumentWith, and the result with its waves into collectionOf. The tests cover refused files,
 * the parsed fields, PCM and MS ADPCM decoding, and the sample data that fonts made from one
 * collection share. ADPCM output is held against a reference decoder, and long waves against their
 * own blocks decoded one by one.
 */
#include "dx8testutil.h"
#include "musicplayer/dlscollection.h"
#include "musicplayer/wave.h"

#include <game_kit/dx8/dx8fixtures.h>
#include <game_kit/logcapture.h>
#include <sonvek_kit/dlsbuilder.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace sonvek_kit;
using dx8test::errorOf;
using dx8test::parse;
using game_kit::adpcmFormat;
using game_kit::adpcmStream;
using game_kit::pcm16;

Bytes instrumentWith(const std::vector<Bytes>& children) {
  return list("ins ", children);
}

// Spans keys 0 to 127 and velocities 0 to 127 and links to wave 0, so a collection using it for
// sound needs at least one wave. The extra chunks follow the two fixed ones.
Bytes oneRegion(const std::vector<Bytes>& extra = {}) {
  std::vector<Bytes> children{rgnh(0, 127, 0, 127, 0, 0), wlnk(0, 0, 1, 0)};
  children.insert(children.end(), extra.begin(), extra.end());
  return list("rgn ", children);
}

// The count in colh is taken from the instruments passed in, so the two can't disagree.
Bytes collectionOf(const std::vector<Bytes>& instruments, const std::vector<Bytes>& waves) {
  return dlsFile({colh(uint32_t(instruments.size())), list("lins", instruments), list("wvpl", waves)});
}

const Bytes kPcmWave = game_kit::pcmWave({0, 100, -100, 32767}, 22050);

// Structural faults come first, then counts and sizes their chunks cannot hold, then wave formats
// that are refused. The stereo case uses alignment 13 because a stereo block header takes 7 bytes
// per channel, 14 in all. Where coefficients are missing, the extension states 4 bytes, enough for
// its two counts, though it announces seven pairs.
TEST(Dx8Dls, Errors) {
  struct Case {
    // Printed on failure; several cases share a message, so the message alone would not tell them
    // apart.
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"a list as the file", list("DLS ", {}), "not a riff"},
      {"another form", riff("DLSX", {}), "invalid track"},
      {"a plain chunk in lins", dlsFile({list("lins", {chunk("ins ", Bytes(4, 0))})}), "not a list"},
      {"an instrument of another type", dlsFile({list("lins", {list("inx ", {})})}), "invalid track"},
      {"a plain chunk in wvpl", dlsFile({list("wvpl", {chunk("wave", Bytes(4, 0))})}), "not a list"},
      {"a wave of another type", dlsFile({list("wvpl", {list("wavx", {})})}), "invalid track"},
      {"a plain chunk in lrgn",
       collectionOf({instrumentWith({list("lrgn", {chunk("rgn ", Bytes(4, 0))})})}, {}), "not a riff"},
      {"a level-2 region", collectionOf({instrumentWith({list("lrgn", {list("rgn2", {})})})}, {}),
       "invalid track"},
      {"an art2 articulator", collectionOf({instrumentWith({list("lart", {articulator("art2", {})})})}, {}),
       "not a riff"},
      {"an articulator count the chunk cannot hold",
       collectionOf({instrumentWith({list("lart", {articulator("art1", {}, 0x10000000)})})}, {}), "read err"},
      {"a loop count the chunk cannot hold",
       collectionOf(
           {instrumentWith({list("lrgn", {oneRegion({chunk("wsmp", Pack().u32(20).zeros(12).u32(1000))})})})},
           {}),
       "read err"},
      {"a short insh", collectionOf({instrumentWith({chunk("insh", Bytes(11, 0))})}, {}), "read err"},
      {"a short wave format", dlsFile({list("wvpl", {list("wave", {chunk("fmt ", Bytes(15, 0))})})}),
       "read err"},
      {"six coefficients",
       dlsFile({list("wvpl", {wave(adpcmFormat(1, 22050, 512, std::vector<game_kit::CoefficientPair>(6)),
                                   Bytes(512, 0))})}),
       "invalid MS ADPCM sound"},
      {"257 coefficients",
       dlsFile({list("wvpl", {wave(adpcmFormat(1, 22050, 512, std::vector<game_kit::CoefficientPair>(257)),
                                   Bytes(512, 0))})}),
       "invalid MS ADPCM sound"},
      {"coefficients missing from the extension",
       dlsFile({list(
           "wvpl",
           {wave(chunk("fmt ", Pack().u16(2).u16(1).u32(22050).u32(0).u16(512).u16(4).u16(4).u16(0).u16(7)),
                 Bytes(512, 0))})}),
       "invalid MS ADPCM sound"},
      {"block alignment 0", dlsFile({list("wvpl", {wave(adpcmFormat(1, 22050, 0), Bytes(512, 0))})}),
       "invalid MS ADPCM sound"},
      {"block alignment below the stereo header",
       dlsFile({list("wvpl", {wave(adpcmFormat(2, 22050, 13), Bytes(512, 0))})}), "invalid MS ADPCM sound"},
      {"three channels", dlsFile({list("wvpl", {wave(adpcmFormat(3, 22050, 512), Bytes(512, 0))})}),
       "invalid MS ADPCM sound"},
      {"predictor 7",
       dlsFile({list("wvpl", {wave(adpcmFormat(1, 22050, 512), adpcmBlock(7, 16, 0, 0, {1, 2}))})}),
       "invalid MS ADPCM sound"},
      {"an 8-bit wave",
       dlsFile({list("wvpl", {wave(chunk("fmt ", Pack().u16(1).u16(1).u32(22050).u32(22050).u16(1).u16(8)),
                                   Bytes(10, 0))})}),
       "Unexpected DLS sample format"},
  };
  // The comparison is for the whole message, so rewording an error in the parser means changing
  // this table too.
  for (auto& c : cases) EXPECT_EQ(errorOf([&] { parse<Dx8::DlsCollection>(c.file); }), c.message) << c.what;
}

TEST(Dx8Dls, InstrumentsRegionsAndArticulators) {
  // The articulator inside this region is there to be passed over: the instrument's own list is
  // checked further down and must not pick it up.
  const Bytes region = oneRegion(
      {wsmp({64, 5, 0, 0, 1, 0, 10, 20}), list("lart", {articulator("art1", {{0, 0, 518, 0, 65536}})})});
  // The 2-loop region's loops: the builder writes one; a second record follows with cbSize 24.
  const Bytes twoLoops = list("rgn ", {rgnh(10, 20, 0, 127, 0, 0), wlnk(0, 0, 1, 0),
                                       chunk("wsmp", Pack()
                                                         .u32(20)
                                                         .u16(60)
                                                         .u16(0)
                                                         .u32(0)
                                                         .u32(0)
                                                         .u32(3)
                                                         .u32(24)
                                                         .u32(0)
                                                         .u32(1)
                                                         .u32(2)
                                                         .zeros(8)
                                                         .u32(16)
                                                         .u32(1)
                                                         .u32(3)
                                                         .u32(4)
                                                         .u32(16)
                                                         .u32(0)
                                                         .u32(5)
                                                         .u32(6))});
  // Bank 0x100 and program 7 come back through header.Locale. The "lar2" list sits between lists
  // that are read, so skipping it must leave the parser at the right place for the name in "INFO".
  const Bytes ins =
      instrumentWith({insh(2, 0x0100, 7), list("lrgn", {region, twoLoops}),
                      list("lart", {articulator("art1", {{0, 0, 521, 0, 3 * 65536}, {1, 0, 3, 0, 9}})}),
                      list("lar2", {articulator("art2", {})}), list("INFO", {chunk("INAM", text8("Lead"))})});
  const auto dls =
      parse<Dx8::DlsCollection>(dlsFile({chunk("vers", Pack().u32(1).u32(2)), chunk("dlid", guidBytes(3)),
                                         colh(1), list("lins", {ins}), ptbl({0}), list("wvpl", {kPcmWave})}));
  // The first 32-bit word of "vers" lands in the low half and the second in the high half, so 1
  // and 2 give 0x200000001.
  EXPECT_EQ(dls.version, (uint64_t(2) << 32) | 1);
  // The sum is 0x06050403, the bytes 3, 4, 5, 6 read as a little-endian number.
  EXPECT_EQ(dls.dlid.Data1, 0x03020100u + 0x03030303u);
  ASSERT_EQ(dls.instrument.size(), 1u);
  const auto& i = dls.instrument[0];
  EXPECT_EQ(i.info.inam, "Lead");
  EXPECT_EQ(i.header.Locale.ulBank, 0x100u);
  EXPECT_EQ(i.header.Locale.ulInstrument, 7u);
  ASSERT_EQ(i.regions.size(), 2u);
  EXPECT_EQ(i.regions[0].waveSample.usUnityNote, 64u);
  EXPECT_EQ(i.regions[0].waveSample.sFineTune, 5);
  ASSERT_EQ(i.regions[0].loop.size(), 1u);
  EXPECT_EQ(i.regions[0].loop[0].ulLoopStart, 10u);
  EXPECT_EQ(i.regions[0].loop[0].ulLoopLength, 20u);
  EXPECT_EQ(i.regions[1].head.RangeKey.usLow, 10u);
  EXPECT_EQ(i.regions[1].head.RangeKey.usHigh, 20u);
  // The records state 24, 16 and 16 bytes. With a fixed stride of 16 the second would begin in the
  // first one's 8 trailing zeros and report a start of 16 instead of 3.
  ASSERT_EQ(i.regions[1].loop.size(), 3u);
  EXPECT_EQ(i.regions[1].loop[0].ulLoopStart, 1u);
  EXPECT_EQ(i.regions[1].loop[1].ulLoopStart, 3u);  // 24 bytes after the first
  EXPECT_EQ(i.regions[1].loop[2].ulLoopStart, 5u);  // directly after the 16-byte one
  // Only the instrument's own articulation: the region's "lart" and the "lar2" list are passed over.
  ASSERT_EQ(i.articulators.size(), 1u);
  // Both blocks of the single "art1" chunk are kept in file order, which the indices below depend
  // on.
  ASSERT_EQ(i.articulators[0].connectionBlocks.size(), 2u);
  EXPECT_EQ(i.articulators[0].connectionBlocks[0].usDestination, 521u);
  EXPECT_EQ(i.articulators[0].connectionBlocks[1].lScale, 9);
  // The waves went into the shared data.
  EXPECT_TRUE(dls.wave.empty());
  ASSERT_TRUE(dls.shData);
  // The four samples are those of kPcmWave; the pool is 46 entries longer than that. Lengthening
  // kPcmWave changes the first number.
  EXPECT_EQ(dls.shData->hydra.wdataSize, 4u + 46u);
}

// A format chunk may end after its 16 basic bytes or go on with a 16-bit extension size. The
// 17-byte case holds half of that size field and must count as having no extension, while the last
// case keeps its 3 bytes.
TEST(Dx8Wave, PcmFormatExtraAndLoops) {
  struct Case {
    const char* what;
    Bytes format;
    size_t extra;
  } cases[] = {
      {"16 bytes", chunk("fmt ", Pack().u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16)), 0},
      {"17 bytes", chunk("fmt ", Pack().u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16).u8(9)), 0},
      {"18 bytes with a zero size", fmtPcm(1, 8000), 0},
      {"with 3 extension bytes",
       chunk("fmt ", Pack().u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16).u16(3).u8(1).u8(2).u8(3)), 3},
  };
  for (auto& c : cases) {
    // The same samples and loop go with each format, so a misjudged format length would show up in
    // the data size or the loop as well.
    const Bytes w = wave(c.format, pcm16({1, -1}), {wsmp({60, 0, 0, 0, 1, 0, 4, 8})});
    const auto wv = parse<Dx8::Wave>(w);
    EXPECT_EQ(wv.extra.size(), c.extra) << c.what;
    EXPECT_EQ(wv.wfmt.dwSamplesPerSec, 8000u) << c.what;
    // Two samples of 16 bits.
    EXPECT_EQ(wv.wavedata.size(), 4u) << c.what;
    ASSERT_EQ(wv.loop.size(), 1u) << c.what;
    EXPECT_EQ(wv.loop[0].ulLoopLength, 8u) << c.what;
  }
  // A loop record claiming fewer than its own 16 bytes is followed directly by the next.
  const Bytes tiny = chunk("wsmp", Pack()
                                       .u32(20)
                                       .u16(60)
                                       .u16(0)
                                       .u32(0)
                                       .u32(0)
                                       .u32(2)
                                       .u32(0)
                                       .u32(0)
                                       .u32(11)
                                       .u32(12)
                                       .u32(8)
                                       .u32(0)
                                       .u32(13)
                                       .u32(14));
  const auto small = parse<Dx8::Wave>(wave(fmtPcm(1, 8000), pcm16({1}), {tiny}));
  ASSERT_EQ(small.loop.size(), 2u);
  // The first record claims 0 bytes. Stepping by that claim would read the same record again and
  // give 11; stepping by the 16 bytes it occupies reaches the second, whose start is 13.
  EXPECT_EQ(small.loop[1].ulLoopStart, 13u);

  // Samples are divided by 32767, so the positive peak is exactly 1 and -32768 comes out slightly
  // below -1.
  const auto wv = parse<Dx8::Wave>(wave(fmtPcm(1, 8000), pcm16({32767, -32768, 0, 16384}), {}));
  std::vector<float> out(4);
  wv.toFloatSamples(out.data());
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -32768.0f / 32767.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], 16384.0f / 32767.0f);
}

TEST(Dx8Wave, AdpcmMatchesThePublishedDecoder) {
  struct Case {
    const char* what;
    uint16_t channels, align;
    size_t bytes;
    // A block header yields 2 frames, then each byte gives 2 in mono or 1 in stereo. So 512 mono
    // bytes make (512 - 7) * 2 + 2 = 1012, and 600 add (88 - 7) * 2 + 2 = 164 for the short block.
    // With 515 bytes the 3 left over count as (3 - 7) * 2 + 2 = -6, hence 1006.
    size_t frames;
  } cases[] = {
      {"one mono block of 512", 1, 512, 512, 1012},
      {"one stereo block of 1024", 2, 1024, 1024, 1012},
      {"600 mono bytes at 512", 1, 512, 600, 1176},
      {"two stereo blocks and a short one", 2, 256, 600, 244 * 2 + 76},
      {"a last block shorter than its header", 1, 512, 515, 1006},
      {"less than a header", 1, 512, 5, 0},
  };
  for (auto& c : cases) {
    const Bytes data = adpcmStream(c.channels, c.align, c.bytes, uint32_t(c.bytes + c.channels));
    const auto wv    = parse<Dx8::Wave>(wave(adpcmFormat(c.channels, 22050, c.align), data));
    // Parsing decodes the data at once and rewrites the format to match: the tag says PCM and the
    // width 16 bits, while the sample rate stays as it was.
    EXPECT_EQ(wv.wfmt.wFormatTag, Dx8::Wave::PCM) << c.what;
    EXPECT_EQ(wv.wfmt.wBitsPerSample, 16u) << c.what;
    EXPECT_EQ(wv.wfmt.dwSamplesPerSec, 22050u) << c.what;
    // The extension survives the decoding: two 16-bit counts and seven coefficient pairs of 4
    // bytes make 32.
    EXPECT_EQ(wv.extra.size(), 32u) << c.what;
    ASSERT_EQ(wv.wavedata.size(), c.frames * c.channels * 2) << c.what;
    std::vector<int16_t> expected = game_kit::referenceAdpcmDecode(data, c.channels, c.align);
    // The reference output is cut or filled to the frame count of the table, so both vectors have
    // the same length when compared.
    expected.resize(c.frames * c.channels);
    std::vector<int16_t> got(c.frames * c.channels);
    // The case with less than a header has no samples, and memcpy should not be handed the null
    // pointers of empty vectors.
    if (!got.empty()) std::memcpy(got.data(), wv.wavedata.data(), wv.wavedata.size());
    EXPECT_EQ(got, expected) << c.what;
  }
  // Stereo nibbles: high for the left channel, low for the right; the header yields older, newer.
  game_kit::StereoHeader h;
  h.predictor[1]    = 1;
  h.newer[0]        = 100;
  h.older[0]        = 50;
  h.newer[1]        = -200;
  h.older[1]        = -300;
  // The nibble 1 goes to the left channel and F, which is -1, to the right. With the 14 header
  // bytes the block is 15 long, and the alignment below is taken from that size, so it counts as
  // one full block of 3 frames.
  const Bytes block = game_kit::stereoAdpcmBlock(h, {0x1F});
  const auto st     = parse<Dx8::Wave>(wave(adpcmFormat(2, 22050, uint16_t(block.size())), block));
  std::vector<int16_t> got(st.wavedata.size() / 2);
  std::memcpy(got.data(), st.wavedata.data(), st.wavedata.size());
  // Left: (50*0 + 100*256)>>8 + 16*1 = 116. Right, predictor 1: (-300*-256 + -200*512)>>8 + 16*-1 = -116.
  EXPECT_EQ(got, (std::vector<int16_t>{50, -300, 100, -200, 116, -116}));
}

// Long waves decode many blocks side by side; each block must still come out exactly as it does
// decoded on its own, also where a block's data ends in part of a 4-byte read, where blocks are
// too small to decode side by side, and where a hostile stream drives the step size to its bound.
TEST(Dx8Wave, LongAdpcmWavesDecodeAsEachBlockAlone) {
  // Builds blocks whose first half of nibbles is all 8. The second half stays at 8 in odd blocks
  // and is 1 in even ones, so neighbouring blocks behave differently. The predictor runs through 0
  // to 6, all the standard ones.
  auto hostile = [](uint16_t align, size_t blocks) {
    Bytes out;
    for (size_t b = 0; b < blocks; ++b) {
      // Nibble 8 triples the step every sample until it saturates; 1 lets it fall back slowly.
      std::vector<uint8_t> nibbles(2 * (align - 7), b % 2 ? 8 : 1);
      for (size_t i = 0; i < nibbles.size() / 2; ++i) nibbles[i] = 8;
      const Bytes block = adpcmBlock(uint8_t(b % 7), int16_t(16 + b), int16_t(b * 100), -7, nibbles);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  };
  // The small alignments leave 6, 4 and 1 data bytes after the 7-byte header: one 4-byte read and
  // a rest, exactly one read, and less than one. The tone has 36 * 490 = 17640 samples at 500 to a
  // block, which fills 35 blocks and part of a 36th.
  struct Case {
    const char* what;
    uint16_t channels, align;
    Bytes data;
  } cases[] = {
      {"40 mono blocks of 512 and a short one", 1, 512, adpcmStream(1, 512, 40 * 512 + 100, 3)},
      {"37 mono blocks of 13", 1, 13, adpcmStream(1, 13, 37 * 13, 4)},
      {"33 mono blocks of 11", 1, 11, adpcmStream(1, 11, 33 * 11, 5)},
      {"20 mono blocks of 8", 1, 8, adpcmStream(1, 8, 20 * 8, 6)},
      {"20 stereo blocks of 256", 2, 256, adpcmStream(2, 256, 20 * 256, 7)},
      {"34 hostile mono blocks of 64", 1, 64, hostile(64, 34)},
      {"a smooth tone in 36 blocks", 1, 256,
       game_kit::encodeAdpcm(game_kit::sine16(330, 22050, 36 * 490), 256)},
  };
  for (auto& c : cases) {
    std::vector<int16_t> expected;
    // Steps by the alignment, with the end clamped to the data, so a short last block is passed on
    // short. Its format still states the full alignment, as it does within the long wave.
    for (size_t pos = 0; pos < c.data.size(); pos += c.align) {
      const Bytes block(c.data.begin() + long(pos),
                        c.data.begin() + long(std::min(pos + c.align, c.data.size())));
      const auto alone = parse<Dx8::Wave>(wave(adpcmFormat(c.channels, 22050, c.align), block));
      std::vector<int16_t> samples(alone.wavedata.size() / 2);
      if (!samples.empty()) std::memcpy(samples.data(), alone.wavedata.data(), alone.wavedata.size());
      expected.insert(expected.end(), samples.begin(), samples.end());
    }
    // Without samples the comparisons below would pass and prove nothing.
    ASSERT_FALSE(expected.empty()) << c.what;

    const auto copied = parse<Dx8::Wave>(wave(adpcmFormat(c.channels, 22050, c.align), c.data));
    ASSERT_EQ(copied.wavedata.size(), expected.size() * 2) << c.what;
    std::vector<int16_t> got(expected.size());
    std::memcpy(got.data(), copied.wavedata.data(), copied.wavedata.size());
    EXPECT_EQ(got, expected) << c.what;

    // A collection's waves go straight from the file's bytes into the float pool.
    const auto dls =
        parse<Dx8::DlsCollection>(collectionOf({instrumentWith({insh(1, 0, 0), list("lrgn", {oneRegion()})})},
                                               {wave(adpcmFormat(c.channels, 22050, c.align), c.data)}));
    const auto& hydra = dls.shData->hydra;
    // The range in the sample header is compared, not the size of the pool, because the pool also
    // holds entries beyond the wave's own samples.
    ASSERT_EQ(hydra.shdr[0].end - hydra.shdr[0].start, expected.size()) << c.what;
    size_t mismatches = 0;
    // Mismatches are counted and checked once, so a broken decoder gives one number instead of
    // thousands of failures. The comparison is exact, which requires the same division by 32767 as
    // on the other path.
    for (size_t i = 0; i < expected.size(); ++i)
      mismatches += hydra.wdata[hydra.shdr[0].start + i] != float(expected[i]) / 32767.0f;
    EXPECT_EQ(mismatches, 0u) << c.what;
  }
}

// A format with one altered coefficient pair is accepted, yet its samples must equal those decoded
// under the unaltered table from the same data.
TEST(Dx8Wave, ForeignCoefficientsDecodeWithTheStandardOnes) {
  const Bytes data = adpcmStream(1, 64, 64, 7);
  auto foreign     = game_kit::standardAdpcmCoefficients();
  foreign[3]       = {100, 100};
  // Has to exist before the first parse, or lines logged by it would go unseen.
  game_kit::LogCapture log;
  const auto a = parse<Dx8::Wave>(wave(adpcmFormat(1, 22050, 64, foreign), data));
  // The note for foreign coefficients is an empty info line, which the engine's log does not pass
  // on: nothing at all reaches its sinks.
  EXPECT_TRUE(log.lines().empty());
  const auto b = parse<Dx8::Wave>(wave(adpcmFormat(1, 22050, 64), data));
  EXPECT_EQ(a.wavedata, b.wavedata);
}

TEST(Dx8Dls, EveryFontSharesTheCollectionsData) {
  game_kit::ToneSpec tone;
  tone.samples           = game_kit::sine16(440, 44100, 100);
  const auto dls         = parse<Dx8::DlsCollection>(game_kit::toneCollection(tone));
  const Dx8::SoundFont a = dls.toSoundfont(0), b = dls.toSoundfont(5);
  // The collection and the two fonts hold one reference each. A font that copied the data would
  // leave the count lower.
  EXPECT_EQ(dls.shData.use_count(), 3);
  EXPECT_TRUE(dls.wave.empty());
}

}  // namespace
