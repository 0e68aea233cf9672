// The kit against FluidSynth, run as a black box on SoundFont files written from the same tables.
#include "tsftesting.h"

#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/sf2file.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace tsftest;

namespace {

// `kit` stays empty when the tables do not load. Each test here asserts that `fluid` is not empty
// before it measures either side.
struct Played {
  std::vector<float> kit, fluid;  // left channels
};

// The temporary folder is shared with other test processes; the process id keeps the files apart.
std::string tempFont(const std::string& name) {
  return ::testing::TempDir() + "tsf_oracle_" + std::to_string(getpid()) + "_" + name + ".sf2";
}

// The same note on both: velocity 127 unless given, an optional wheel, an optional note-off.
Played playBoth(const Hydra& h, const std::string& name, int key, int frames, int wheel = 8192,
                int offAt = -1, int bank = 0, int program = 0, int velocity = 127) {
  Played p;
  std::string path = tempFont(name);
  EXPECT_TRUE(writeFile(path, writeSf2(h)));
  std::vector<FluidEvent> events;
  // Queued ahead of the note-on at the same frame, so the note starts already bent. 8192 is the
  // centre of the wheel and needs no event.
  if (wheel != 8192) events.push_back({0, FluidEvent::PitchWheel, 0, wheel});
  events.push_back({0, FluidEvent::NoteOn, key, velocity});
  if (offAt >= 0) events.push_back({offAt, FluidEvent::NoteOff, key, 0});
  p.fluid = left(fluidRender(path, bank, program, events, frames));
  // Only FluidSynth reads the file. The kit loads the same tables from memory below, so the file
  // can go as soon as the first render is done.
  std::remove(path.c_str());

  Synth f = load(h);
  EXPECT_TRUE(f);
  if (!f) return p;
  tsf_channel_set_bank_preset(f.get(), 0, bank, program);
  tsf_channel_set_pitchwheel(f.get(), 0, wheel);
  tsf_channel_note_on(f.get(), 0, key, float(velocity) / 127.0f);
  std::vector<float> out(size_t(frames) * 2);
  if (offAt >= 0) {
    // Splitting the render at `offAt` puts the note-off on exactly that frame. The second piece
    // starts at value 2 * offAt because the output is interleaved stereo, and `offAt` must not
    // exceed `frames`.
    tsf_render_float(f.get(), out.data(), offAt, 0, 1.0f);
    tsf_channel_note_off(f.get(), 0, key);
    tsf_render_float(f.get(), out.data() + 2 * size_t(offAt), frames - offAt, 0, 1.0f);
  } else {
    tsf_render_float(f.get(), out.data(), frames, 0, 1.0f);
  }
  p.kit = left(out);
  return p;
}

// A macro and not a function: GTEST_SKIP returns from the function it stands in, so it has to
// expand inside the test body to end the test.
#define REQUIRE_FLUID()                                                    \
  do {                                                                     \
    if (!fluidAvailable()) GTEST_SKIP() << "FluidSynth was not installed"; \
  } while (0)

// Sample mode 1 loops the sample for as long as the note sounds, so a note can outlast the
// sample's own length.
std::vector<GenSpec> withLoop(std::vector<GenSpec> extra) {
  std::vector<GenSpec> g{gen(kSampleModes, 1)};
  g.insert(g.end(), extra.begin(), extra.end());
  return g;
}

// Envelope landmarks of a note held until `offAt`, from 1 ms windows normalised to the peak.
struct Landmarks {
  // Times are in seconds: `toPeak` and `toSustain` from the start of the render, `fall60` from the
  // note-off. `sustainDb` is relative to the peak, so it is zero or negative.
  double toPeak, toSustain, sustainDb, fall60;
};

// Works on window indices and turns them into seconds at the end: index * 44 / 44100. `offAt` must
// be at least 220 frames, or `off - 5` below would wrap round, and it must lie within the render.
Landmarks landmarksOf(const std::vector<float>& x, int offAt) {
  auto env   = envelopeDb(x, 44);
  double top = *std::max_element(env.begin(), env.end());
  for (double& v : env) v -= top;
  size_t off = size_t(offAt) / 44;
  Landmarks m{};
  // The first window within 0.2 dB of the top counts as the peak. Waiting for the exact maximum
  // would let a tiny ripple on the plateau move the landmark.
  size_t peakAt = 0;
  while (peakAt < env.size() && env[peakAt] < -0.2) ++peakAt;
  m.toPeak      = double(peakAt) * 44 / 44100;
  // Read five windows, about 5 ms, ahead of the note-off so that no part of the release gets in.
  // For a note-off at frame 66150, `off` is 1503 and the level comes from window 1498.
  m.sustainDb   = env[off - 5];
  // The search starts at the peak, since the attack also passes through the sustain level on its
  // way up. It stops at the first window within 0.5 dB of sustain, or at the note-off.
  size_t sustAt = peakAt;
  while (sustAt < off && env[sustAt] > m.sustainDb + 0.5) ++sustAt;
  m.toSustain   = double(sustAt) * 44 / 44100;
  // Measured down from the sustain level, not from the peak, so a difference in sustain does not
  // count again as one in release. If the sound does not fall by 60 dB, the result is the time
  // left in the render.
  size_t fallAt = off;
  while (fallAt < env.size() && env[fallAt] > m.sustainDb - 60) ++fallAt;
  m.fall60 = double(fallAt - off) * 44 / 44100;
  return m;
}

}  // namespace

TEST(TsfOracle, PitchAgreesWithFluidSynth) {
  REQUIRE_FLUID();
  SampleSpec plain = loopedSine(), corrected = loopedSine(), slow = loopedSine(22050);
  corrected.pitchCorrection = 20;
  // The expected pitch comes from FluidSynth, so a case carries only its input. With the root at
  // 60, scale tuning 50 at key 66 means six keys of 50 cents, 300 in all; an overriding root of 55
  // puts key 60 five semitones up. Wheel values 0 and 16383 are the two ends of its range.
  struct Case {
    const char* what;
    SampleSpec sample;
    std::vector<GenSpec> gens;
    int key, wheel;
  } cases[] = {
      {"root", plain, {}, 60, 8192},
      {"below the root", plain, {}, 57, 8192},
      {"above the root", plain, {}, 65, 8192},
      {"an octave up", plain, {}, 72, 8192},
      {"fine tune", plain, {gen(kFineTune, 30)}, 60, 8192},
      {"scale tuning", plain, {gen(kScaleTuning, 50)}, 66, 8192},
      {"pitch correction", corrected, {}, 62, 8192},
      {"overriding root key", plain, {gen(kOverridingRootKey, 55)}, 60, 8192},
      {"22,050 Hz sample", slow, {}, 64, 8192},
      {"wheel down", plain, {}, 60, 0},
      {"wheel up", plain, {}, 60, 16383},
  };
  for (const Case& c : cases) {
    Played p = playBoth(singleZoneHydra(c.sample, withLoop(c.gens)), "pitch", c.key, 17640, c.wheel);
    ASSERT_FALSE(p.fluid.empty()) << c.what;
    double kit = pitchOf(p.kit, 4410), fluid = pitchOf(p.fluid, 4410);
    EXPECT_NEAR(centsBetween(kit, fluid), 0.0, 2.0)
        << c.what << ": kit " << kit << " Hz, FluidSynth " << fluid;
  }
}

TEST(TsfOracle, VolumeEnvelopeAgreesWithFluidSynth) {
  REQUIRE_FLUID();
  // Times are in timecents, 2^(value / 1200) seconds: -2400 is 0.25 s, 0 is 1 s, 1200 is 2 s.
  // Sustain is in centibels below the peak, so 200 is 20 dB. A decay time is that of a full fall,
  // so the 2 s decay to 12 dB still ends before the note-off.
  struct Case {
    const char* what;
    std::vector<GenSpec> gens;
  } cases[] = {
      {"slow attack, decay to 20 dB",
       {gen(kAttackVolEnv, -2400), gen(kHoldVolEnv, -3600), gen(kDecayVolEnv, 0), gen(kSustainVolEnv, 200),
        gen(kReleaseVolEnv, -1200)}},
      {"fast attack, long decay to 12 dB",
       {gen(kAttackVolEnv, -8000), gen(kDecayVolEnv, 1200), gen(kSustainVolEnv, 120),
        gen(kReleaseVolEnv, 0)}},
      {"delayed",
       {gen(kDelayVolEnv, -3000), gen(kAttackVolEnv, -4000), gen(kDecayVolEnv, -1200),
        gen(kSustainVolEnv, 150), gen(kReleaseVolEnv, -2400)}},
  };
  // Held for 1.5 s, then 2.5 s of tail, which leaves room for the longest release in the table, 1
  // s.
  const int offAt = 44100 * 3 / 2, frames = 44100 * 4;
  for (const Case& c : cases) {
    // A constant sample has no waveform of its own, so the level of the output follows the
    // envelope alone.
    Played p = playBoth(singleZoneHydra(loopedDc(), withLoop(c.gens)), "envelope", 60, frames, 8192, offAt);
    ASSERT_FALSE(p.fluid.empty()) << c.what;
    Landmarks kit = landmarksOf(p.kit, offAt), fluid = landmarksOf(p.fluid, offAt);
    // Allows 5 ms or a tenth of FluidSynth's time, whichever is larger. The tenth takes over above
    // 0.05 s: a landmark at 0.02 s may differ by 5 ms, one at 0.5 s by 50 ms.
    auto close = [](double a, double b) { return std::fabs(a - b) <= std::max(0.005, 0.1 * b); };
    EXPECT_TRUE(close(kit.toPeak, fluid.toPeak)) << c.what << ": " << kit.toPeak << " vs " << fluid.toPeak;
    EXPECT_TRUE(close(kit.toSustain, fluid.toSustain))
        << c.what << ": " << kit.toSustain << " vs " << fluid.toSustain;
    EXPECT_NEAR(kit.sustainDb, fluid.sustainDb, 1.0) << c.what;
    EXPECT_NEAR(kit.fall60, fluid.fall60, 0.1 * fluid.fall60) << c.what;
  }
}

#ifdef SONVEK_GM_FONT

namespace {

const Hydra& gmFont() {
  // Both statics are set on the first call, so the font is read once per process and shared by the
  // tests. The expectation runs on each call, so a failed read is reported in each test that asks
  // for the font.
  static Hydra font;
  static bool read = readSf2(readFile(SONVEK_GM_FONT), font);
  EXPECT_TRUE(read) << SONVEK_GM_FONT;
  return font;
}

// Pitch of the fundamental alone: the two synths filter the upper partials differently, and the
// stretched partials of a real instrument would pull a broadband estimate.
double fundamentalHz(std::vector<float> x, int key) {
  // The key's equal-tempered frequency with 30% to spare. Key 60 is 261.6 Hz, so the cutoff is
  // about 340 Hz, well under the second partial at 523 Hz.
  double cutoff = 1.3 * 440.0 * std::exp2((key - 69) / 12.0);
  for (int pass = 0; pass < 4; ++pass) {
    // A second-order low-pass with a Q of 1/sqrt(2), its coefficients already divided by 1 +
    // alpha. Four passes add up to a slope of about 48 dB per octave.
    double w = 2 * M_PI * cutoff / 44100, c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0);
    double b0 = (1 - c) / 2 / (1 + alpha), b1 = (1 - c) / (1 + alpha), a1 = -2 * c / (1 + alpha),
           a2 = (1 - alpha) / (1 + alpha);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : x) {
      // The coefficient of `x2` equals `b0` in this low-pass, so it has no variable of its own.
      double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
      // The order matters: the older values shift before the newer ones replace them, and `v` is
      // saved as input before the next line overwrites it with the output.
      x2 = x1, x1 = v, y2 = y1, y1 = y;
      v = float(y);
    }
  }
  // Starts 0.1 s in, past the attack and the time the filter needs to settle from its zero state.
  return zeroCrossingFrequency(x, 44100, 4410);
}

}  // namespace

TEST(TsfOracle, PresetsCutFromTheGmFontAgreeInPitch) {
  REQUIRE_FLUID();
  const Hydra& font = gmFont();
  ASSERT_FALSE(font.phdr.empty());
  struct Case {
    const char* what;
    int bank, program, key, velocity;
  } cases[] = {
      {"piano, soft", 0, 0, 60, 40},     {"piano, loud", 0, 0, 60, 120},
      {"piano, high", 0, 0, 76, 100},    {"strings", 0, 48, 57, 100},
      {"drum kit tom", 128, 0, 45, 110}, {"drum kit high tom", 128, 0, 50, 110},
  };
  for (const Case& c : cases) {
    Hydra cut = cutPresets(font, {{c.bank, c.program}});
    // One record for the preset and one that closes the list. Any other count means the font lacks
    // this bank and program.
    ASSERT_EQ(cut.phdr.size(), 2u) << c.what;
    Played p = playBoth(cut, "gm", c.key, 13230, 8192, -1, c.bank, c.program, c.velocity);
    ASSERT_FALSE(p.fluid.empty()) << c.what;
    double kit = fundamentalHz(p.kit, c.key), fluid = fundamentalHz(p.fluid, c.key);
    // Cents come from a ratio of frequencies, so the reference has to be positive before the two
    // are compared.
    ASSERT_GT(fluid, 0) << c.what;
    EXPECT_NEAR(centsBetween(kit, fluid), 0.0, 2.0)
        << c.what << ": kit " << kit << " Hz, FluidSynth " << fluid;
  }
}

TEST(TsfOracle, TheWholeGmFontLoadsAndEveryPresetPlays) {
  const Hydra& font = gmFont();
  ASSERT_GT(font.phdr.size(), 100u);
  tsf_hydra t = font.tables();
  auto* first = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  ASSERT_TRUE(tsf_load_presets(first, &t, font.poolSize()));
  int presets = 0;
  // Counts the header records that can be found by bank and number, stopping at the first one
  // missing. The last record only closes the list: with three records the count ends at 2, which
  // is what the check below expects.
  while (tsf_get_presetindex(first, font.phdr[size_t(presets)].bank, font.phdr[size_t(presets)].preset) >=
             0 &&
         size_t(presets) + 1 < font.phdr.size())
    ++presets;
  EXPECT_EQ(presets, int(font.phdr.size()) - 1);
  tsf_close_keep_pool(first);

  std::vector<float> out(2 * 2205);
  // A new synth for each preset, so no voice of one preset sounds into the next. The bound leaves
  // out the closing record.
  for (int i = 0; i + 1 < int(font.phdr.size()); ++i) {
    auto* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
    ASSERT_TRUE(tsf_load_presets(f, &t, font.poolSize()));
    // The samples are borrowed from the font, which outlives this synth. That is why it is closed
    // with the call that keeps the pool; freeing it would break the following presets.
    f->pool = const_cast<float*>(font.pool.data());
    tsf_note_on(f, i, 60, 100.0f / 127);
    tsf_render_float(f, out.data(), 2205, 0, 1.0f);
    for (float v : out) {
      ASSERT_TRUE(std::isfinite(v)) << font.phdr[size_t(i)].presetName;
      // Full scale is 1.0; the wide limit catches a runaway filter or gain and is no statement
      // about loudness.
      ASSERT_LE(std::fabs(v), 4.0f) << font.phdr[size_t(i)].presetName;
    }
    tsf_close_keep_pool(f);
  }
}

#endif
