#include "musicplayer/soundfont.h"
#include "dx8testutil.h"
#include "musicplayer/dlscollection.h"

#include <game_kit/dx8/dx8fixtures.h>
#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/sf2file.h>
#include <sonvek_kit/signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace sonvek_kit;
using dx8test::parse;

constexpr double kRate = 44100;

// A looped A4 sine (unity note 69) of 0.1 s, program 0 in bank 0.
game_kit::ToneSpec sineTone() {
  game_kit::ToneSpec t;
  t.samples   = game_kit::sine16(441, kRate, 4400, 0.8);  // 441 Hz: 44 whole periods in the loop
  t.unityNote = 69;
  t.loop      = {{0, 4400}};
  // A release of about 0.1 s (timecents), so a released note fades but not at once.
  t.articulation = {{0, 0, 521, 0, -3986 * 65536}};
  return t;
}

std::vector<float> render(Dx8::SoundFont& f, size_t frames) {
  std::vector<float> out(frames * 2, 0.0f);
  f.mix(out.data(), frames);
  return out;
}

TEST(Dx8SoundFont, InstancesTicketsAndKeys) {
  const auto dls   = parse<Dx8::DlsCollection>(game_kit::toneCollection(sineTone()));
  Dx8::SoundFont f = dls.toSoundfont(0);
  auto t1          = f.noteOn(60, 100);
  auto t2          = f.noteOn(60, 100);  // the key is still held: a second instance
  ASSERT_TRUE(t1.impl && t2.impl);
  EXPECT_NE(t1.impl, t2.impl);
  EXPECT_EQ(f.instanceCount(), 2u);
  EXPECT_EQ(t1.note, 60);
  auto other = f.noteOn(61, 100);  // another key fits on the first instance
  EXPECT_EQ(other.impl, t1.impl);

  f.noteOff(t1);
  EXPECT_FALSE(t1.impl->alloc.test(60));
  f.noteOff(t1);  // a second note-off of the same ticket does nothing
  EXPECT_FALSE(t1.impl->alloc.test(60));
  auto t3 = f.noteOn(60, 100);  // the first instance is free for the key again
  EXPECT_EQ(t3.impl, t1.impl);
  EXPECT_EQ(f.instanceCount(), 2u);
  // An old ticket ends the newer note of its instance.
  f.noteOff(t1);
  EXPECT_FALSE(t3.impl->alloc.test(60));
  EXPECT_TRUE(t2.impl->alloc.test(60));

  // A fixed note keeps the low byte of its music value, so keys above 127 reach the font.
  auto high = f.noteOn(255, 100);
  render(f, 64);
  f.noteOff(high);
  EXPECT_FALSE(high.impl->alloc.test(255));

  Dx8::SoundFont::Ticket empty;
  f.noteOff(empty);
  Dx8::SoundFont none;
  EXPECT_FALSE(none.noteOn(60, 100).impl);
  EXPECT_FALSE(none.hasNotes());
  std::vector<float> buf(8, 0.5f);
  none.mix(buf.data(), 4);
  EXPECT_EQ(buf, std::vector<float>(8, 0.5f));
}

TEST(Dx8SoundFont, PatchLookupAndAbsentPatches) {
  auto tone      = sineTone();
  tone.bank      = 0x0203;  // MSB 2, LSB 3
  tone.program   = 9;
  const auto dls = parse<Dx8::DlsCollection>(game_kit::toneCollection(tone));
  struct Case {
    uint32_t patch;
    bool found;
  } cases[] = {
      {0x020309, true}, {0x030209, false}, {0x020308, false}, {0x80020309u, true}, {0x000309, false}};
  for (auto& c : cases) {
    Dx8::SoundFont f = dls.toSoundfont(c.patch);
    auto t           = f.noteOn(69, 127);
    ASSERT_TRUE(t.impl);
    EXPECT_EQ(t.impl->preset >= 0, c.found) << std::hex << c.patch;
    const auto out = render(f, 2048);
    EXPECT_EQ(peak(out) > 0.01, c.found) << std::hex << c.patch;
    EXPECT_EQ(f.hasNotes(), c.found) << std::hex << c.patch;
    // Silent tickets still keep their keys.
    EXPECT_TRUE(t.impl->alloc.test(69));
    f.noteOff(t);
    EXPECT_FALSE(t.impl->alloc.test(69));
  }
  EXPECT_EQ(Dx8::SoundFont::bankOf(0x020309), 0x0203);
}

TEST(Dx8SoundFont, HeardPitchLoopAndRelease) {
  const auto dls = parse<Dx8::DlsCollection>(game_kit::toneCollection(sineTone()));
  for (int key : {69, 81}) {
    Dx8::SoundFont f  = dls.toSoundfont(0);
    auto t            = f.noteOn(uint8_t(key), 127);
    const auto out    = channelOf(render(f, size_t(kRate)), 2, 0);
    const double hz   = zeroCrossingFrequency(out, kRate, 8820, 44100);
    const double want = key == 69 ? 441.0 : 882.0;
    EXPECT_NEAR(hz, want, want * 0.005) << key;
    // Well past the wave's 0.1 s the loop still sounds.
    EXPECT_GT(rms(out, 30000, 4410), 0.05) << key;
    f.noteOff(t);
    EXPECT_TRUE(f.hasNotes()) << "released voices still sound for a while";
    const auto tail = channelOf(render(f, size_t(kRate)), 2, 0);
    EXPECT_LT(peak(tail, 22050, 44100), 1e-3) << key;
    EXPECT_FALSE(f.hasNotes()) << key;
  }
  // A velocity of 0 still plays: it reaches the kit as 0.5 / 127, above zero.
  Dx8::SoundFont f = dls.toSoundfont(0);
  f.noteOn(69, 0);
  EXPECT_TRUE(f.hasNotes());
}

TEST(Dx8SoundFont, HeardFromAdpcmAndSquareWaves) {
  // A sine stored as MS-ADPCM decodes close to the original and plays at the same pitch.
  auto tone          = sineTone();
  const auto encoded = game_kit::adpcmToneCollection(tone, 256);
  const auto dls     = parse<Dx8::DlsCollection>(encoded);
  const auto& pool   = dls.shData->hydra;
  ASSERT_GE(pool.wdataSize, 4400u);
  double worst = 0;
  for (size_t i = 0; i < 4400; ++i)
    worst = std::max(worst, std::abs(double(pool.wdata[i]) - double(tone.samples[i]) / 32767.0));
  EXPECT_LT(worst, 0.05);
  Dx8::SoundFont f = dls.toSoundfont(0);
  f.noteOn(69, 127);
  const auto out = channelOf(render(f, size_t(kRate / 2)), 2, 0);
  EXPECT_NEAR(zeroCrossingFrequency(out, kRate, 4410, 22050), 441.0, 441.0 * 0.005);

  // A square of 100-sample periods: 441 Hz at its unity note, an octave up twelve keys higher.
  game_kit::ToneSpec sq = sineTone();
  sq.samples            = game_kit::square16(100, 4400);
  const auto squares    = parse<Dx8::DlsCollection>(game_kit::toneCollection(sq));
  for (int key : {69, 81}) {
    Dx8::SoundFont s = squares.toSoundfont(0);
    s.noteOn(uint8_t(key), 127);
    const auto sound  = channelOf(render(s, size_t(kRate / 2)), 2, 0);
    const double want = key == 69 ? 441.0 : 882.0;
    EXPECT_NEAR(zeroCrossingFrequency(sound, kRate, 4410, 22050), want, want * 0.005) << key;
  }
}

// The band pan places every key of the font: on instances made before and after it is set, and on
// keys already sounding when it changes.
TEST(Dx8SoundFont, PanPlacesTheNotes) {
  const auto dls = parse<Dx8::DlsCollection>(game_kit::toneCollection(sineTone()));
  struct Case {
    float pan;
    double leftShare;  // of the louder side's level
    double rightShare;
  } const cases[] = {{0.0f, 1.0, 0.0}, {1.0f, 0.0, 1.0}, {0.5f, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    Dx8::SoundFont f = dls.toSoundfont(0);
    f.noteOn(69, 127);  // an instance made at the centre, panned while it sounds
    f.setPan(c.pan);
    f.noteOn(69, 127);  // a second instance, made with the pan
    ASSERT_EQ(f.instanceCount(), 2u);
    f.setVolume(0.0f);  // no effect: the mixer applies volumes
    const auto out      = render(f, 4096);
    const double left   = rms(channelOf(out, 2, 0), 2048, 2048);
    const double right  = rms(channelOf(out, 2, 1), 2048, 2048);
    const double louder = std::max(left, right);
    ASSERT_GT(louder, 0.05);
    EXPECT_NEAR(left / louder, c.leftShare, 1e-3);
    EXPECT_NEAR(right / louder, c.rightShare, 1e-3);
  }
}

TEST(Dx8SoundFont, MatchesFluidSynthOnTheSameTables) {
  if (!fluidAvailable()) GTEST_SKIP() << "FluidSynth was not installed";
  const auto dls         = parse<Dx8::DlsCollection>(game_kit::toneCollection(sineTone()));
  const std::string path = ::testing::TempDir() + "dx8_fluid_oracle.sf2";
  ASSERT_TRUE(writeFile(path, writeSf2(game_kit::toKitHydra(dls.shData->hydra))));
  const int frames = int(kRate), offAt = 22050;
  for (int key : {69, 76}) {
    const auto fluid = channelOf(
        fluidRender(path, 0, 0, {{0, FluidEvent::NoteOn, key, 127}, {offAt, FluidEvent::NoteOff, key, 0}},
                    frames),
        2, 0);
    ASSERT_EQ(fluid.size(), size_t(frames));
    Dx8::SoundFont f = dls.toSoundfont(0);
    auto t           = f.noteOn(uint8_t(key), 127);
    auto out         = render(f, size_t(offAt));
    f.noteOff(t);
    const auto rest = render(f, size_t(frames - offAt));
    out.insert(out.end(), rest.begin(), rest.end());
    const auto ours = channelOf(out, 2, 0);

    const double a = zeroCrossingFrequency(ours, kRate, 8820, 22050);
    const double b = zeroCrossingFrequency(fluid, kRate, 8820, 22050);
    EXPECT_LT(std::abs(centsBetween(a, b)), 10.0) << key << " ours " << a << " fluid " << b;
    // Envelope shape, each normalised to its own peak: attack, sustain, release.
    auto ea = envelopeDb(ours, 441), eb = envelopeDb(fluid, 441);
    const double ta = *std::max_element(ea.begin(), ea.end()), tb = *std::max_element(eb.begin(), eb.end());
    for (size_t w : {2u, 5u, 20u, 45u, 52u}) {
      const double da = ea[w] - ta, db = eb[w] - tb;
      EXPECT_NEAR(std::max(da, -80.0), std::max(db, -80.0), 6.0) << "window " << w << " key " << key;
    }
    EXPECT_LT(ea[80] - ta, -60.0);
    EXPECT_LT(eb[80] - tb, -60.0);
  }
  std::remove(path.c_str());
}

}  // namespace
