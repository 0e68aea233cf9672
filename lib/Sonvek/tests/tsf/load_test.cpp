// Loading preset tables: what is refused, what is passed over, and how zones combine.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace tsftest;

namespace {

// Two presets: 0 plays a looping sine, 1 the same at an octave up through a second instrument.
Hydra twoPresets() {
  HydraBuilder b;
  // Both instruments share this sample and differ only in tuning, so the pitch heard identifies
  // the preset.
  int s  = b.addSample(loopedSine());
  int i0 = b.addInstrument("low");
  b.addZone(i0, s, quickEnvelope());
  int i1 = b.addInstrument("high");
  auto g = quickEnvelope();
  g.push_back(gen(kCoarseTune, 12));
  b.addZone(i1, s, g);
  b.addPresetZone(b.addPreset("low", 0, 0), i0);
  b.addPresetZone(b.addPreset("high", 1, 0), i1);
  return b.build();
}

// Starts the note and measures 0.2 s of output. Use it on a synth with no other voice sounding,
// since everything active is mixed into the measured signal.
double playedPitch(tsf* f, int preset, int key = 60) {
  tsf_note_on(f, preset, key, 1.0f);
  return pitchOf(left(render(f, 8820)));
}

}  // namespace

TEST(TsfLoad, PresetsAreThePhdrRecordsButTheTerminalOne) {
  Hydra h = twoPresets();
  Synth f = load(h);
  ASSERT_TRUE(f);
  EXPECT_EQ(tsf_get_presetindex(f.get(), 0, 0), 0);
  EXPECT_EQ(tsf_get_presetindex(f.get(), 0, 1), 1);
  // The terminal record only marks where the last preset's zones end and must not be found as a
  // third preset.
  EXPECT_EQ(tsf_get_presetindex(f.get(), 0, 2), -1);
  EXPECT_EQ(tsf_get_presetindex(f.get(), 1, 0), -1);
}

TEST(TsfLoad, TerminalRecordsAloneLoadWithNoPresets) {
  Hydra h = HydraBuilder().build();
  Synth f = load(h);
  ASSERT_TRUE(f);
  EXPECT_EQ(tsf_get_presetindex(f.get(), 0, 0), -1);
  // Index 0 is already out of range without presets. The note is accepted with 1 and starts
  // nothing, like one on a channel without a preset.
  EXPECT_EQ(tsf_note_on(f.get(), 0, 60, 1.0f), 1);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 0);
  EXPECT_EQ(peak(render(f.get(), 64)), 0.0);
}

TEST(TsfLoad, RefusedTablesLeaveNothingAllocated) {
  struct Case {
    const char* what;
    // Gets both the records and the table view: counts and pointers are changed in the view,
    // indices in the records behind it.
    std::function<void(Hydra&, tsf_hydra&)> spoil;
  };
  const Case cases[] = {
      {"no phdr", [](Hydra&, tsf_hydra& t) { t.phdrCount = 0; }},
      {"no pbag", [](Hydra&, tsf_hydra& t) { t.pbagCount = 0; }},
      {"no pmod", [](Hydra&, tsf_hydra& t) { t.pmodCount = 0; }},
      {"no pgen", [](Hydra&, tsf_hydra& t) { t.pgenCount = 0; }},
      {"no inst", [](Hydra&, tsf_hydra& t) { t.instCount = 0; }},
      {"no ibag", [](Hydra&, tsf_hydra& t) { t.ibagCount = 0; }},
      {"no imod", [](Hydra&, tsf_hydra& t) { t.imodCount = 0; }},
      {"no igen", [](Hydra&, tsf_hydra& t) { t.igenCount = 0; }},
      {"no shdr", [](Hydra&, tsf_hydra& t) { t.shdrCount = -3; }},
      {"null igen", [](Hydra&, tsf_hydra& t) { t.igen = nullptr; }},
      {"preset bags backwards", [](Hydra& h, tsf_hydra&) { h.phdr[0].presetBagNdx = 2; }},
      {"preset bag past table", [](Hydra& h, tsf_hydra&) { h.phdr.back().presetBagNdx = 7; }},
      {"generators backwards", [](Hydra& h, tsf_hydra&) { h.pbag[0].genNdx = 2; }},
      {"generator past table", [](Hydra& h, tsf_hydra&) { h.pbag.back().genNdx = 100; }},
      {"modulator past table", [](Hydra& h, tsf_hydra&) { h.pbag.back().modNdx = 1; }},
      {"instrument bags backwards",
       [](Hydra& h, tsf_hydra&) {
         // The two instruments normally start at bags 0 and 1. Exchanging the values makes the
         // second start before the first, while each index stays inside the table.
         h.inst[1].instBagNdx = 0;
         h.inst[0].instBagNdx = 1;
       }},
      {"instrument bag past table", [](Hydra& h, tsf_hydra&) { h.inst.back().instBagNdx = 3; }},
      {"instrument generators backwards", [](Hydra& h, tsf_hydra&) { h.ibag[0].instGenNdx = 5; }},
      {"instrument generator past table", [](Hydra& h, tsf_hydra&) { h.ibag.back().instGenNdx = 50; }},
      {"instrument modulator past table", [](Hydra& h, tsf_hydra&) { h.ibag.back().instModNdx = 2; }},
  };
  for (const Case& c : cases) {
    Hydra h     = twoPresets();
    tsf_hydra t = h.tables();
    // The view is taken before the damage and points into the records of h, so edits to them are
    // seen by the load, and h must outlive the view.
    c.spoil(h, t);
    // Zeroed memory matters here: the state pointer starts null, and a refused load has to leave
    // it so.
    auto* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
    EXPECT_EQ(tsf_load_presets(f, &t, h.poolSize()), 0) << c.what;
    EXPECT_EQ(f->state, nullptr) << c.what;
    // Closing must therefore work on an object whose load was refused, too.
    tsf_close(f);  // frees the object; the leak checker sees whether the kit kept anything
  }
  Hydra h     = twoPresets();
  tsf_hydra t = h.tables();
  // This one lives on the stack, so it must not be passed to tsf_close, which frees the object
  // itself.
  tsf blank{};
  EXPECT_EQ(tsf_load_presets(nullptr, &t, h.poolSize()), 0);
  EXPECT_EQ(tsf_load_presets(&blank, nullptr, h.poolSize()), 0);
}

TEST(TsfLoad, TheTablesMayBeFreedAfterTheLoad) {
  Hydra kept = twoPresets();
  Synth a    = load(kept);
  auto* h    = new Hydra(twoPresets());
  Synth b    = load(*h);
  // The records are overwritten before they are freed. Freed memory often keeps its old contents,
  // and a synth that still read the tables could otherwise play correctly by chance.
  std::memset(h->igen.data(), 0xAB, h->igen.size() * sizeof(tsf_hydra_igen));
  std::memset(h->shdr.data(), 0xCD, h->shdr.size() * sizeof(tsf_hydra_shdr));
  delete h;
  for (tsf* f : {a.get(), b.get()}) tsf_note_on(f, 1, 64, 0.8f);
  // The first synth's tables stay alive and untouched, so it is the reference; the output must
  // match sample for sample.
  EXPECT_EQ(render(a.get(), 2048), render(b.get(), 2048));
}

TEST(TsfLoad, BrokenZonesArePassedOverAndTheRestPlays) {
  struct Case {
    const char* what;
    // Adds the bad zone behind a good one, for defects the builder can express itself.
    std::function<void(HydraBuilder&, int inst, int goodSample)> addBroken;
    // Damages the finished tables instead, for sample bounds that the builder would set correctly.
    // Null when the zone is bad already.
    std::function<void(Hydra&)> spoil;
  };
  auto sampleWith = [](std::function<void(SampleSpec&)> edit) {
    SampleSpec s = loopedSine();
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"sample id past table", [](HydraBuilder& b, int i, int) { b.addZone(i, 9, quickEnvelope()); },
       nullptr},
      {"rate 0",
       [&](HydraBuilder& b, int i, int) {
         b.addZone(i, b.addSample(sampleWith([](SampleSpec& s) { s.rate = 0; })));
       },
       nullptr},
      {"empty sample",
       [&](HydraBuilder& b, int i, int) {
         b.addZone(i, b.addSample(sampleWith([](SampleSpec& s) { s.data.clear(); })));
       },
       nullptr},
      {"start after end", [](HydraBuilder& b, int i, int s) { b.addZone(i, s + 1); },
       [](Hydra& h) { std::swap(h.shdr[1].start, h.shdr[1].end); }},
      {"end past pool", [](HydraBuilder& b, int i, int s) { b.addZone(i, s + 1); },
       [](Hydra& h) { h.shdr[1].end = h.poolSize() + 1; }},
      {"key range lo > hi",
       [](HydraBuilder& b, int i, int s) { b.addZone(i, s, {range(kKeyRange, 70, 50)}); }, nullptr},
      {"velocity range lo > hi",
       [](HydraBuilder& b, int i, int s) { b.addZone(i, s, {range(kVelRange, 100, 10)}); }, nullptr},
  };
  for (const Case& c : cases) {
    HydraBuilder b;
    int s = b.addSample(loopedSine());
    // Cases that damage the tables get a second sample to damage, at index s + 1, so that the good
    // zone's sample at index 0 stays intact.
    if (c.spoil) b.addSample(loopedSine());
    int i = b.addInstrument("inst");
    b.addZone(i, s, quickEnvelope());
    c.addBroken(b, i, s);
    b.addPresetZone(b.addPreset("p", 0, 0), i);
    Hydra h = b.build();
    if (c.spoil) c.spoil(h);
    Synth f = load(h);
    ASSERT_TRUE(f) << c.what;
    tsf_note_on(f.get(), 0, 60, 1.0f);
    // Exactly one voice: the good zone still plays, and the broken one neither sounds nor makes
    // the load fail.
    EXPECT_EQ(tsf_active_voice_count(f.get()), 1) << c.what;
    EXPECT_GT(peak(render(f.get(), 512)), 0.1) << c.what;
  }
  // An instrument past the table in a preset zone.
  HydraBuilder b;
  int s = b.addSample(loopedSine());
  int i = b.addInstrument("inst");
  b.addZone(i, s, quickEnvelope());
  int p = b.addPreset("p", 0, 0);
  // The table has a single instrument, so 5 is out of range. The bad zone comes first, so the
  // loader has to carry on past it to reach the good one.
  b.addPresetZone(p, 5);
  b.addPresetZone(p, i);
  Synth f = load(b.build());
  ASSERT_TRUE(f);
  tsf_note_on(f.get(), 0, 60, 1.0f);
  EXPECT_EQ(tsf_active_voice_count(f.get()), 1);
}

TEST(TsfLoad, NamesWithoutTerminatorAreReadWithinTheirBytes) {
  Hydra h = twoPresets();
  // The name fields are 20 bytes long, and filling them whole leaves no terminating zero.
  std::memset(h.phdr[0].presetName, 'x', 20);
  std::memset(h.inst[0].instName, 'y', 20);
  std::memset(h.shdr[0].sampleName, 'z', 20);
  Synth f = load(h);
  ASSERT_TRUE(f);
  // A length of 20 means that the stored name has a 21st byte for its terminator, and that nothing
  // after the field was read.
  EXPECT_EQ(std::strlen(f->state->presets[0].name), 20u);
}

TEST(TsfLoad, GlobalInstrumentZoneGivesDefaultsThatLocalZonesOverride) {
  HydraBuilder b;
  int s      = b.addSample(loopedSine());
  int i      = b.addInstrument("inst");
  auto quiet = quickEnvelope();
  b.addGlobalZone(i, {gen(kInitialAttenuation, 200), gen(kSampleModes, 1)});
  // Keys 0 to 59 say nothing about attenuation or looping and so take both from the global zone.
  // The upper zone sets attenuation 0 itself and takes only the looping.
  b.addZone(i, s, {range(kKeyRange, 0, 59), gen(kDelayVolEnv, -32768), gen(kAttackVolEnv, -32768)});
  b.addZone(i, s,
            {range(kKeyRange, 60, 127), gen(kDelayVolEnv, -32768), gen(kAttackVolEnv, -32768),
             gen(kInitialAttenuation, 0)});
  // Not first and without a sample: ignored, so its attenuation reaches nobody.
  b.addRawZone(i, {gen(kInitialAttenuation, 600)});
  b.addPresetZone(b.addPreset("p", 0, 0), i);
  Hydra h    = b.build();
  auto level = [&](int key) {
    Synth f = load(h);
    tsf_note_on(f.get(), 0, key, 1.0f);
    return peak(left(render(f.get(), 4410)), 2205);
  };
  double byGlobal = level(60 - 12), own = level(60 + 12);
  // 200 cB are 20 dB, an amplitude ratio of 0.1. Key 48 lies in the lower zone and key 72 in the
  // upper.
  EXPECT_NEAR(byGlobal / own, 0.1, 0.005);  // 200 cB
}

TEST(TsfLoad, PresetZonesAddToInstrumentsAndIntersectRanges) {
  HydraBuilder b;
  int s  = b.addSample(loopedSine());
  int i  = b.addInstrument("inst");
  auto g = quickEnvelope();
  g.push_back(range(kKeyRange, 40, 80));
  g.push_back(gen(kFineTune, 10));
  b.addZone(i, s, g);
  int p = b.addPreset("p", 0, 0);
  b.addPresetGlobalZone(p, {gen(kCoarseTune, 12)});
  // Sample-only generators are passed over at preset level.
  b.addPresetZone(
      p, i,
      {range(kKeyRange, 60, 100), gen(kFineTune, 20), gen(kOverridingRootKey, 30), gen(kSampleModes, 0)});
  Hydra h = b.build();
  Synth f = load(h);
  struct Case {
    int key;
    // The instrument allows keys 40 to 80 and the preset 60 to 100, leaving 60 to 80. Key 50 fails
    // only the preset's range, key 81 only the instrument's.
    int voices;
  } cases[] = {{50, 0}, {60, 1}, {80, 1}, {81, 0}};
  for (auto c : cases) {
    tsf_note_on(f.get(), 0, c.key, 1.0f);
    EXPECT_EQ(tsf_active_voice_count(f.get()), c.voices) << c.key;
    tsf_note_off(f.get(), 0, c.key);
    // Lets the release run out, so that the next case starts counting from zero voices.
    render(f.get(), 4410);
  }
  Synth g2  = load(h);
  double hz = playedPitch(g2.get(), 0, 60);
  // Root stays the sample's 60; +12 semitones from the preset's global zone, 10 + 20 cents fine.
  EXPECT_NEAR(centsBetween(hz, 441.0), 1230.0, 2.0);
  EXPECT_EQ(tsf_active_voice_count(g2.get()), 1);  // still looping: the preset's sample mode did not apply
}

TEST(TsfLoad, ALaterGeneratorOfTheSameOperatorReplacesTheEarlier) {
  SampleSpec s = loopedDc();
  // -3986 timecents are an attack of about 0.1 s, against 1 ms for the generator that replaces it
  // in the second table.
  Hydra slow   = singleZoneHydra(s, {gen(kSampleModes, 1), gen(kAttackVolEnv, -3986)});
  Hydra fast =
      singleZoneHydra(s, {gen(kSampleModes, 1), gen(kAttackVolEnv, -3986), gen(kAttackVolEnv, -12000)});
  auto levelAt10ms = [](const Hydra& h) {
    Synth f = load(h);
    tsf_note_on(f.get(), 0, 60, 1.0f);
    auto out = left(render(f.get(), 441));
    return out[440];
  };
  // After 10 ms, about 1 ms of it delay, the slow attack has reached some 9% of full level, while
  // the fast one is complete. If the first generator won, both levels would be equal.
  EXPECT_LT(levelAt10ms(slow), 0.1f * levelAt10ms(fast));
}
