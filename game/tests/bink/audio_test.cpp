/*
 * Checks the Bink audio decoder against references computed separately. Blocks are written from
 * known fields, decoded through Track, and compared with closed-form transforms of the
 * coefficients those fields stand for, within a tolerance relative to the peak. Further tests call
 * the transforms, permutations and cosine tables directly, and the last two cover what links
 * blocks together: the fade from one block's tail into the next, and the framing of sections.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/errorof.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/references.h>

#include "bink/costabs.h"
#include "bink/tables.h"

using namespace BinkKit;
using Bink::Video;

namespace {

// A context without a file around it, for tests that read its tables or call the transforms
// themselves.
Video::AudioCtx makeCtx(uint32_t rate, int channels, bool dct) {
  Video::AudioCtx ctx;
  Video::decodeAudioInit(ctx, rate, channels, dct);
  return ctx;
}

// A decoder with one track and no frames, to feed audio sections to directly.
struct Track {
  Track(uint16_t rate, uint16_t flags)
      : v([&] {
          FileLayout layout;
          layout.tracks = {{rate, flags}};
          return layout;
        }()) {}
  // The reference points into frame 0 of this decoder, and the next decode replaces its samples,
  // so copy the result to keep it.
  const std::vector<float>& decode(const std::vector<uint8_t>& section) {
    v.video.parseAudio(section.data(), section.size(), 0);
    return v.video.frames[0].audio(0);
  }
  Video::AudioCtx& ctx() { return v.video.aud[0]; }
  OpenVideo v;
};

float fieldValue(const AudioFloat& f) {
  // The mantissa is scaled by 2^-23 and then by the exponent: {20, 0x400000} is 2^22 * 2^-3 =
  // 524288.
  const float v = std::ldexp(float(f.mant), int(f.exp) - 23);
  return f.neg ? -v : v;
}

// The coefficients a block of this channel decodes to, from the rules of the format.
std::vector<float> coefficients(const Video::AudioCtx& ctx, const AudioChannel& ch) {
  const uint32_t n = ctx.frameLen;
  std::vector<float> c(n, 0.0f);
  // The first two coefficients are floats scaled by root alone; bands and runs apply from index 2
  // on.
  c[0]        = fieldValue(ch.c0) * ctx.root;
  c[1]        = fieldValue(ch.c1) * ctx.root;
  // Finds the last band that starts at or below i; indices past the last start stay in the last
  // band.
  auto bandOf = [&](uint32_t i) {
    uint32_t k = 0;
    while (k + 1 < ctx.numBands && ctx.bands[k + 1] <= i) ++k;
    return k;
  };
  uint32_t i = 2;
  for (const AudioRun& r : ch.runs) {
    // Lengths count groups of 8, and rle -1 means a single group. A run of 512 from index 2 would
    // end at 514 and is cut at N = 512.
    const uint32_t j = std::min(n, i + 8 * (r.rle < 0 ? 1 : Bink::rle_length_tab[r.rle]));
    // A run of width 0 leaves its coefficients at zero but still advances i. Band bytes above 95
    // use entry 95, the last of the 96 in quantTable.
    for (uint32_t k = i; k < j; ++k)
      if (r.width > 0) c[k] = ctx.quantTable[std::min<int>(ch.bands[bandOf(k)], 95)] * float(r.values[k - i]);
    i = j;
  }
  return c;
}

std::vector<double> closedForm(const Video::AudioCtx& ctx, const AudioChannel& ch) {
  const auto c = coefficients(ctx, ch);
  return ctx.isDct ? dctClosedForm(c) : rdftClosedForm(c);
}

// Bounds relative to the block's peak. The DCT codec's last step multiplies a difference by
// csc2, up to N / pi, so in single precision its first and last samples carry up to about
// 2e-5 of the peak; the inverse real DFT stays below 1e-6.
constexpr double rdftTolerance = 1e-5;
constexpr double dctTolerance  = 5e-5;

// Stride and offset pick one channel out of interleaved samples, while want holds that channel
// alone. The error is divided by the peak of the first count values, so want needs a nonzero value
// among them.
void expectNear(const std::vector<float>& got, const std::vector<double>& want, size_t count,
                double tolerance, size_t stride = 1, size_t offset = 0) {
  double peak = 0;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(want[i]));
  double worst = 0;
  for (size_t i = 0; i < count; ++i)
    worst = std::max(worst, std::abs(got[i * stride + offset] - want[i]) / peak);
  EXPECT_LE(worst, tolerance) << "peak " << peak;
}

double toleranceOf(const Video::AudioCtx& ctx) {
  return ctx.isDct ? dctTolerance : rdftTolerance;
}

TEST(BinkAudioSetup, TracksGiveTheirTransformSizes) {
  struct Case {
    const char* name;
    uint16_t rate;
    uint16_t flags;
    // In these rows the overlap is n / 16 and a block yields (n - overlap) * channels samples:
    // (2048 - 128) * 2 = 3840. Stereo RDFT counts as one channel at twice the rate, so it gives
    // 4096 - 256 = 3840 as well.
    uint32_t n, overlap, channels, sampleRate, samplesPerBlock;
  } cases[] = {
      {"22050 mono RDFT", 22050, 0, 1024, 64, 1, 22050, 960},
      {"44100 stereo RDFT", 44100, 0x2000, 4096, 256, 1, 88200, 3840},
      {"44100 stereo DCT", 44100, 0x3000, 2048, 128, 2, 44100, 3840},
      {"11025 mono RDFT", 11025, 0, 512, 32, 1, 11025, 480},
      {"22050 mono DCT", 22050, 0x1000, 1024, 64, 1, 22050, 960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track t(c.rate, c.flags);
    EXPECT_EQ(t.ctx().frameLen, c.n);
    EXPECT_EQ(t.ctx().overlapLen, c.overlap);
    EXPECT_EQ(t.ctx().channelsCnt, c.channels);
    EXPECT_EQ(t.ctx().sampleRate, c.sampleRate);
    std::vector<AudioChannel> chans;
    for (uint32_t ch = 0; ch < c.channels; ++ch)
      chans.push_back(randomAudioChannel(c.n, t.ctx().numBands, ch));
    BitWriter block;
    writeAudioBlock(block, t.ctx().isDct, chans);
    EXPECT_EQ(t.decode(writeAudioSection({block})).size(), c.samplesPerBlock);
  }
}

TEST(BinkAudioSetup, BandsRootAndQuantiser) {
  const Video::AudioCtx ctx = makeCtx(22050, 1, false);
  EXPECT_EQ(ctx.numBands, 23u);
  EXPECT_EQ(ctx.bands[0], 2u);
  // The shift by 10 multiplies by N = 1024, and 11025 is half the sample rate. Clearing the lowest
  // bit keeps the band edges even.
  for (uint32_t i = 1; i < 23; ++i)
    EXPECT_EQ(ctx.bands[i], ((uint32_t(Bink::ff_wma_critical_freqs[i - 1]) << 10) / 11025) & ~1u) << i;
  EXPECT_EQ(ctx.bands[1], 8u);
  // One entry past the last band holds N and closes it, so bands has numBands + 1 edges.
  EXPECT_EQ(ctx.bands[23], 1024u);
  // 2 / (32 * 32768) is 2^-19. The DCT context below has N in place of the 2.
  EXPECT_EQ(ctx.root, 2.0f / float(std::sqrt(1024.0) * 32768.0));
  for (int i = 0; i < 96; ++i) EXPECT_EQ(ctx.quantTable[i], expf(float(i) * 0.15289165f) * ctx.root);

  const Video::AudioCtx dct = makeCtx(44100, 2, true);
  EXPECT_EQ(dct.root, 2048.0f / float(std::sqrt(2048.0) * 32768.0));
  EXPECT_EQ(dct.numBands, 25u);  // half = 22050: no edge of the first 24 reaches it
  EXPECT_EQ(dct.bands[25], 2048u);
  const Video::AudioCtx wide = makeCtx(48000, 2, false);
  EXPECT_EQ(wide.numBands, 25u);
  EXPECT_EQ(wide.bands[25], 4096u);
}

TEST(BinkAudioBlocks, FieldsBandsRunsAndWidths) {
  struct Case {
    const char* name;
    uint16_t rate;
    AudioChannel ch;
  };
  std::vector<Case> cases;
  {
    AudioChannel ch;
    ch.c0 = {20, 0x400000, false};
    ch.c1 = {18, 0x123456, true};
    ch.bands.assign(20, 0);
    // One run of width 0 carries no values, so only c0 and c1 are left to shape the output.
    ch.runs = {{15, 0, {}}};
    cases.push_back({"float fields only; one run of 512 limited at N", 11025, ch});
  }
  {
    AudioChannel ch;
    ch.bands.assign(20, 10);
    ch.bands[0] = 200;
    // Width 2 holds magnitudes up to 3, which is why -3 fits. The two runs after it have width 0
    // and fill the rest of the block with zeros.
    AudioRun r{-1, 2, {1, 0, -3, 0, 0, 0, 0, 0}};
    ch.runs = {r, {14, 0, {}}, {14, 0, {}}};
    cases.push_back({"band byte 200 uses entry 95", 11025, ch});
  }
  {
    // Bands of N = 512 at 11025 Hz start at 2, 8, 18: a zero run from 2 to 10 moves q on to
    // the band of coefficient 10 before the next run reads it.
    AudioChannel ch;
    // The bytes run 0, 5, 10 up to 95, a different multiplier for each band, so a value scaled
    // with the wrong band shows up.
    for (int b = 0; b < 20; ++b) ch.bands.push_back(uint8_t(5 * b));
    // The runs cover 2 to 10, 10 to 18 and 18 to 42. The second lies wholly in the band that
    // starts at 8, and the third starts exactly on the edge at 18.
    ch.runs = {{-1, 0, {}},
               {-1, 3, {7, 0, 0, 0, 0, 0, 0, -7}},
               {1, 1, std::vector<int>(24, 1)},
               {14, 0, {}},
               {14, 0, {}}};
    cases.push_back({"a zero run moves q to the next band", 11025, ch});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track t(c.rate, 0);
    BitWriter block;
    writeAudioBlock(block, false, {c.ch});
    const auto& got = t.decode(writeAudioSection({block}));
    // A track's first block has no earlier tail to fade from, so it equals the closed form
    // directly. Only N - overlap = 480 samples come out, and those are compared.
    expectNear(got, closedForm(t.ctx(), c.ch), got.size(), rdftTolerance);
  }
}

TEST(BinkAudioBlocks, DctBlocksSkipTwoBitsFirst) {
  const AudioChannel ch = randomAudioChannel(1024, 23, 4);
  BitWriter plain, marked;
  writeAudioBlock(plain, true, {ch});
  marked.put(2, 3);
  // Passing false keeps the writer from adding two leading bits of its own after the ones just
  // put.
  writeAudioBlock(marked, false, {ch});  // the same block with its two leading bits set
  // Two decoders, because a second block in the same one would be faded with the tail of the
  // first.
  Track a(22050, 0x1000), b(22050, 0x1000);
  const auto first  = a.decode(writeAudioSection({plain}));
  const auto second = b.decode(writeAudioSection({marked}));
  EXPECT_EQ(first, second);
  expectNear(first, closedForm(a.ctx(), ch), first.size(), dctTolerance);
}

TEST(BinkAudioTransforms, RdftAndDctMatchTheirClosedForms) {
  std::mt19937 rng(2);
  for (bool dct : {false, true}) {
    for (uint32_t rate : {11025u, 22050u, 44100u}) {
      Video::AudioCtx ctx = makeCtx(rate, 1, dct);
      SCOPED_TRACE(ctx.frameLen);
      std::vector<float> d(ctx.frameLen);
      // The cast to int comes before the subtraction, which would otherwise wrap in unsigned
      // arithmetic. Values run from -1 to 1 in steps of 0.001.
      for (float& x : d) x = float(int(rng() % 2001) - 1000) / 1000.0f;
      const auto want = dct ? dctClosedForm(d) : rdftClosedForm(d);
      if (dct) {
        // The DCT routine expects its first coefficient doubled, while the closed form takes the
        // plain value, so want has to be computed before this.
        d[0] *= 2;
        Video::dctCalc3C(ctx, d.data());
      } else {
        Video::rdftCalcC(ctx, d.data(), false);
      }
      expectNear(d, want, d.size(), dct ? dctTolerance : rdftTolerance);
    }
  }
}

TEST(BinkAudioTransforms, FftMatchesANaiveDftInBothDirections) {
  std::mt19937 rng(8);
  for (int bits = 2; bits <= 11; ++bits) {
    const uint32_t m = 1u << bits;
    for (bool backward : {false, true}) {
      SCOPED_TRACE(std::to_string(m) + (backward ? " backward" : " forward"));
      std::vector<uint16_t> revtab;
      // The direction lives in this permutation alone; fftCalc below takes no direction and is the
      // same for both.
      Video::buildRevtab(revtab, m, backward);
      std::vector<float> z(2 * m), tmp(2 * m);
      std::vector<std::complex<double>> in(m);
      for (uint32_t j = 0; j < m; ++j) {
        z[2 * j]     = float(int(rng() % 2001) - 1000) / 1000.0f;
        z[2 * j + 1] = float(int(rng() % 2001) - 1000) / 1000.0f;
        in[j]        = {z[2 * j], z[2 * j + 1]};
      }
      // The input must be reordered before fftCalc, which works in place on interleaved real and
      // imaginary parts. The reference uses the unpermuted copy in `in`.
      Video::fftPermute(revtab.data(), z.data(), tmp.data(), m);
      Video::fftCalc(bits, z.data());
      const auto want = naiveDft(in, backward);
      double peak     = 0;
      for (auto& x : want) peak = std::max(peak, std::abs(x));
      for (uint32_t k = 0; k < m; ++k) {
        ASSERT_NEAR(z[2 * k], want[k].real(), 1e-5 * peak) << k;
        ASSERT_NEAR(z[2 * k + 1], want[k].imag(), 1e-5 * peak) << k;
      }
    }
  }
}

TEST(BinkAudioTransforms, RevtabInvertsTheSplitRadixPermutation) {
  for (uint32_t m : {4u, 16u, 256u, 2048u}) {
    for (bool backward : {false, true}) {
      std::vector<uint16_t> revtab;
      Video::buildRevtab(revtab, m, backward);
      std::vector<bool> seen(m);
      for (uint32_t j = 0; j < m; ++j) {
        const int p = Video::splitRadixPermutation(int(j), int(m), backward);
        // The index is -p modulo m. A remainder can be negative in C++, so m is added and the
        // remainder taken again: p = 5 with m = 16 gives -5, then 11.
        EXPECT_EQ(revtab[uint32_t(((-p) % int(m) + int(m)) % int(m))], j);
        // With m entries, all m values seen means that none occurs twice, so the table is a
        // permutation.
        seen[revtab[j]] = true;
      }
      EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
    }
  }
}

TEST(BinkAudioTransforms, CosineTablesAreBuiltOnceAndShared) {
  const Bink::CosTables* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = &Bink::ffCosTabs(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  const auto& tabs = Bink::ffCosTabs();
  for (int b = 0; b < 18; ++b) {
    const int m = 1 << b;
    for (int i = 0; i <= m / 4; ++i) ASSERT_EQ(tabs[b][i], cosf(float(i) * (2.0f * float(M_PI) / float(m))));
    // The second quarter mirrors the first instead of following the cosine below zero, so read
    // upwards from m / 4 it holds a rising sine.
    for (int i = 1; i < m / 4; ++i) ASSERT_EQ(tabs[b][m / 2 - i], tabs[b][i]);
  }
  // For m = 4096 index 1124 mirrors 924, and the cosine at 924 steps is the sine at 1024 - 924 =
  // 100 steps.
  EXPECT_NEAR(tabs[12][1024 + 100], std::sin(2 * M_PI * 100 / 4096), 1e-6);
  Video::AudioCtx ctx = makeCtx(22050, 1, false);
  // N is 1024 = 2^10 here, hence table 10.
  EXPECT_EQ(ctx.tcos, tabs[10].data());
}

TEST(BinkAudioOverlap, LaterBlocksFadeFromThePreviousTailAcrossPackets) {
  struct Case {
    const char* name;
    uint16_t rate, flags;
  } cases[] = {{"mono RDFT", 22050, 0}, {"stereo DCT", 44100, 0x3000}, {"stereo RDFT", 22050, 0x2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileLayout layout;
    layout.tracks = {{c.rate, c.flags}};
    OpenVideo probe(layout);
    Video::AudioCtx& ctx = probe.video.aud[0];
    const uint32_t n = ctx.frameLen, l = ctx.overlapLen, d = ctx.channelsCnt;
    std::vector<std::vector<AudioChannel>> blocks(3);
    std::vector<BitWriter> bits(3);
    for (int b = 0; b < 3; ++b) {
      for (uint32_t ch = 0; ch < d; ++ch)
        blocks[b].push_back(randomAudioChannel(n, ctx.numBands, 10 * b + ch));
      writeAudioBlock(bits[b], ctx.isDct, blocks[b]);
    }
    // Blocks 0 and 1 in one section, block 2 in the next packet's.
    std::vector<float> all;
    // Splitting the blocks over two parseAudio calls shows that the tail survives from one packet
    // to the next. The samples are copied out because the next call replaces them.
    for (const auto& sec : {writeAudioSection({bits[0], bits[1]}), writeAudioSection({bits[2]})}) {
      probe.video.parseAudio(sec.data(), sec.size(), 0);
      const auto& samples = probe.video.frames[0].audio(0);
      all.insert(all.end(), samples.begin(), samples.end());
    }
    // Each block gives n - l samples per channel; its last l are held back and only appear faded
    // into the next block.
    const size_t per = size_t(n - l) * d;
    ASSERT_EQ(all.size(), 3 * per);
    for (int b = 0; b < 3; ++b) {
      for (uint32_t ch = 0; ch < d; ++ch) {
        auto want = closedForm(ctx, blocks[b][ch]);
        if (b > 0) {
          const auto prev = closedForm(ctx, blocks[b - 1][ch]);
          for (uint32_t i = 0; i < l; ++i) {
            // The weight moves linearly from the previous tail to the new block, counted in
            // interleaved samples. Mono with l = 64 takes only the tail at i = 0 and half of each
            // at i = 32; in stereo DCT the second channel is one step further along than the
            // first.
            const double j = ch + i * d;
            want[i]        = ((l * d - j) * prev[n - l + i] + j * want[i]) / (l * d);
          }
        }
        std::vector<float> got(all.begin() + b * per, all.begin() + (b + 1) * per);
        expectNear(got, want, n - l, toleranceOf(ctx), d, ch);
      }
    }
  }
}

TEST(BinkAudioSections, SectionsAreWholeBlocksAlignedTo32Bits) {
  Track t(22050, 0);
  BitWriter block;
  writeAudioBlock(block, false, {randomAudioChannel(1024, 23, 1)});
  const auto three = writeAudioSection({block, block, block}, 2880);
  // A block gives 1024 - 64 = 960 samples, so three give 2880.
  EXPECT_EQ(t.decode(three).size(), 3 * 960u);
  EXPECT_EQ(t.decode(writeAudioSection({block})).size(), 960u);  // emptied, then appended

  // Four zero bytes add one whole 32-bit word, so the section stays aligned and must be refused
  // for what follows its last block.
  auto longer = writeAudioSection({block});
  longer.insert(longer.end(), 4, 0);
  // Cutting a whole word keeps the alignment too, so the error has to come from the block running
  // out of data.
  auto cut = writeAudioSection({block});
  cut.resize(cut.size() - 4);
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
      {"under 32 bits", {1, 2, 3}},
      {"only the count", {0, 0, 0, 0}},
      {"a word after the last block", longer},
      {"last block cut", cut}};
  for (const auto& row : bad) {
    SCOPED_TRACE(row.first);
    // The same decoder takes the bad sections in turn, and each has to fail with this error
    // whatever the one before it left behind.
    EXPECT_EQ(errorOf([&] { t.decode(row.second); }), "io error");
  }
}

}  // namespace
