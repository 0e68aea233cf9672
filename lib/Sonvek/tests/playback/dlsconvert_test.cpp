// Collection to SoundFont tables: the tables handed to the kit are recorded through the
// conversion's load seam and checked record by record; the heard checks play what was built.
#include "playbacktesting.h"

#include <sonvek/synthseam.h>
#include <sonvek/tsf/state.h>
#include <sonvek_kit/fluidrunner.h>
#include <sonvek_kit/hydrabuilder.h>
#include <sonvek_kit/sf2file.h>
#include <sonvek_kit/signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

using namespace playtest;

// The tables of the last conversion, copied while the recorder is installed.
Hydra gRecorded;
// Makes the recorder report a failed load after it has copied the tables.
bool gRefuse = false;

// Copies the tables so that the tests can read them after the conversion has returned, then passes
// the call on to the real loader so that a playable synth still results. The samples are not among
// the arguments, so the recorded pool has the right length but holds only zeros; a test that needs
// the sound reads it from syn->pool.
int recordAndLoad(tsf* syn, const tsf_hydra* h, unsigned int poolSamples) {
  gRecorded = Hydra{};
  gRecorded.phdr.assign(h->phdr, h->phdr + h->phdrCount);
  gRecorded.pbag.assign(h->pbag, h->pbag + h->pbagCount);
  gRecorded.pmod.assign(h->pmod, h->pmod + h->pmodCount);
  gRecorded.pgen.assign(h->pgen, h->pgen + h->pgenCount);
  gRecorded.inst.assign(h->inst, h->inst + h->instCount);
  gRecorded.ibag.assign(h->ibag, h->ibag + h->ibagCount);
  gRecorded.imod.assign(h->imod, h->imod + h->imodCount);
  gRecorded.igen.assign(h->igen, h->igen + h->igenCount);
  gRecorded.shdr.assign(h->shdr, h->shdr + h->shdrCount);
  gRecorded.pool.assign(poolSamples, 0.0f);
  if (gRefuse) return 0;
  return tsf_load_presets(syn, h, poolSamples);
}

// The hook and the refusal flag are global, so the destructor resets both, even when a failed
// ASSERT leaves the scope early.
class Recording {
 public:
  explicit Recording(bool refuse = false) {
    gRefuse = refuse;
    DmInt_setLoadPresets(recordAndLoad);
  }
  ~Recording() {
    DmInt_setLoadPresets(nullptr);
    gRefuse = false;
  }
};

// Owns the synth and closes it when there is one. It is handed around by unique_ptr, so the synth
// is closed once.
struct Converted {
  DmResult result;
  tsf* syn = nullptr;
  ~Converted() {
    if (syn != nullptr) tsf_close(syn);
  }
};

// The collection is released on return while the synth lives on in the result, so the tests
// examine a synth whose source is already gone. gRecorded changes only when the load hook is
// reached: after a conversion that stops earlier it still holds the tables of the one before.
std::unique_ptr<Converted> convert(const Bytes& file, bool refuse = false) {
  DlsPtr dls = parseCollection(file);
  EXPECT_NE(dls, nullptr);
  auto out = std::make_unique<Converted>();
  Recording recording(refuse);
  out->result = DmSynth_createTsfForDls(dls.get(), &out->syn);
  return out;
}

// The defaults describe a region over the full key and velocity range that plays wave 0 and has no
// articulation of its own, so {} is a usable region.
struct RegionSpec {
  uint16_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127, keyGroup = 0;
  WaveSampleSpec sample;
  uint32_t wave = 0;
  std::vector<ConnectionSpec> articulation;
};

Bytes region(const RegionSpec& r) {
  std::vector<Bytes> children{rgnh(r.keyLo, r.keyHi, r.velLo, r.velHi, 0, r.keyGroup), wsmp(r.sample),
                              wlnk(0, 0, 1, r.wave)};
  // The articulator list is left out when empty, because a region without one takes over the
  // articulation of its instrument.
  if (!r.articulation.empty())
    children.push_back(articulatorList("lart", {articulator("art1", r.articulation)}));
  return list("rgn ", children);
}

// The region count in the header comes from the vector, so it agrees with the regions that follow.
Bytes instrument(uint32_t bank, uint32_t program, const std::vector<RegionSpec>& regions,
                 const std::string& name, const std::vector<ConnectionSpec>& articulation = {}) {
  std::vector<Bytes> rgns;
  for (const RegionSpec& r : regions) rgns.push_back(region(r));
  std::vector<Bytes> children{insh(uint32_t(regions.size()), bank, program), list("lrgn", rgns),
                              list("INFO", {chunk("INAM", text8(name))})};
  if (!articulation.empty()) children.push_back(articulatorList("lart", {articulator("art1", articulation)}));
  return list("ins ", children);
}

// Mono, with a period of 22050 / 441 = 50 frames.
Bytes pcmWave(uint32_t frames, const std::string& name = "w") {
  return wave(fmtPcm(1, 22050), sinePcm(441.0, 22050, frames), {list("INFO", {chunk("INAM", text8(name))})});
}

// The order of the waves sets their numbers: RegionSpec::wave counts into this vector from 0.
Bytes collection(const std::vector<Bytes>& instruments, const std::vector<Bytes>& waves) {
  return dlsFile({colh(uint32_t(instruments.size())), list("lins", instruments), list("wvpl", waves)});
}

// Zones are numbered through the whole bag table, across instruments. A zone ends where the next
// bag begins, so the last real zone relies on the terminal bag, and the terminal bag itself is not
// a valid argument.
std::vector<tsf_hydra_igen> zoneGenerators(size_t zone) {
  return {gRecorded.igen.begin() + gRecorded.ibag[zone].instGenNdx,
          gRecorded.igen.begin() + gRecorded.ibag[zone + 1].instGenNdx};
}
std::vector<tsf_hydra_imod> zoneModulators(size_t zone) {
  return {gRecorded.imod.begin() + gRecorded.ibag[zone].instModNdx,
          gRecorded.imod.begin() + gRecorded.ibag[zone + 1].instModNdx};
}
// Returns the first match. An empty result means the generator is absent, which several tests tell
// apart from an amount of 0.
std::optional<tsf_hydra_genamount> find(const std::vector<tsf_hydra_igen>& gens, uint16_t oper) {
  for (const tsf_hydra_igen& g : gens)
    if (g.genOper == oper) return g.genAmount;
  return std::nullopt;
}

TEST(DmSynthConvert, TableCounts) {
  auto c = convert(collection({instrument(0, 0, {{}, {}, {}}, "Three"), instrument(0, 1, {{}}, "One")},
                              {pcmWave(10), pcmWave(10), pcmWave(10), pcmWave(10), pcmWave(10)}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  ASSERT_NE(c->syn, nullptr);
  // Two instruments give two presets, each with one bag and one generator, plus a terminal record
  // per table. There are no preset modulators, so pmod holds its terminal record alone. The zones
  // are 3 + 1 plus the terminal bag, which makes 5, and the five waves give 6 sample headers
  // although the regions play only wave 0.
  EXPECT_EQ(gRecorded.phdr.size(), 3u);
  EXPECT_EQ(gRecorded.pbag.size(), 3u);
  EXPECT_EQ(gRecorded.pgen.size(), 3u);
  EXPECT_EQ(gRecorded.pmod.size(), 1u);
  EXPECT_EQ(gRecorded.inst.size(), 3u);
  EXPECT_EQ(gRecorded.ibag.size(), 5u);
  EXPECT_EQ(gRecorded.shdr.size(), 6u);
  EXPECT_STREQ(gRecorded.phdr[2].presetName, "EOP");
  EXPECT_EQ(gRecorded.phdr[2].presetBagNdx, 2);
  EXPECT_STREQ(gRecorded.inst[2].instName, "EOI");
  EXPECT_EQ(gRecorded.inst[2].instBagNdx, 4);
  EXPECT_EQ(gRecorded.inst[1].instBagNdx, 3)
      << "the second instrument starts after the first one's three zones";
  EXPECT_STREQ(gRecorded.shdr[5].sampleName, "EOS");
  EXPECT_EQ(gRecorded.shdr[5].end, 0u);
  EXPECT_STREQ(gRecorded.phdr[0].presetName, "Three");
  EXPECT_EQ(gRecorded.phdr[1].preset, 1);
  // Generator 41 links a preset to its instrument, so the second preset must name instrument 1.
  EXPECT_EQ(gRecorded.pgen[1].genOper, 41);
  EXPECT_EQ(gRecorded.pgen[1].genAmount.wordAmount, 1);
  EXPECT_EQ(gRecorded.pbag[2].genNdx, 2);
  EXPECT_EQ(gRecorded.ibag[4].instGenNdx, gRecorded.igen.size() - 1)
      << "the terminal bag points at the terminal generator";
  EXPECT_EQ(gRecorded.igen.back().genOper, 0);
  EXPECT_EQ(c->syn->state->presetCount, 2u) << "the kit took both presets";
}

TEST(DmSynthConvert, PoolLayoutAndSampleHeaders) {
  auto c = convert(collection({instrument(0, 0, {{}}, "I")},
                              {pcmWave(1000, "first wave name is long"), pcmWave(500, "second")}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  // Each wave is followed by 46 silent samples: 1000 + 46 + 500 + 46 = 1592. The second wave
  // therefore starts at 1046 and ends at 1546.
  EXPECT_EQ(gRecorded.pool.size(), 1592u);
  const tsf_hydra_shdr& a = gRecorded.shdr[0];
  const tsf_hydra_shdr& b = gRecorded.shdr[1];
  EXPECT_EQ(a.start, 0u);
  EXPECT_EQ(a.end, 1000u);
  EXPECT_EQ(b.start, 1046u);
  EXPECT_EQ(b.end, 1546u);
  // Both loop points rest on the start of the sample, because loops are expressed as offsets in
  // the zone generators.
  EXPECT_EQ(b.startLoop, 1046u);
  EXPECT_EQ(b.endLoop, 1046u);
  EXPECT_EQ(b.sampleRate, 22050u);
  EXPECT_EQ(b.sampleType, 1);
  // The root key is not stored in the header either; generator 58 of the zone carries it.
  EXPECT_EQ(b.originalPitch, 0);
  EXPECT_STREQ(a.sampleName, "first wave name is ") << "19 characters";
  // The pool holds the decoded samples, the guard gaps stay silent.
  const float* pool = c->syn->pool;
  ASSERT_NE(pool, nullptr);
  EXPECT_NEAR(pool[1046 + 25], std::sin(2 * M_PI * 441.0 * 25 / 22050) * 0.5, 1e-3);
  for (int i = 1000; i < 1046; ++i) ASSERT_EQ(pool[i], 0.0f);
}

TEST(DmSynthConvert, PresetBanksAndZoneGenerators) {
  RegionSpec zeroVelocity;
  zeroVelocity.velLo            = 0;
  zeroVelocity.velHi            = 0;
  zeroVelocity.keyLo            = 36;
  zeroVelocity.keyHi            = 48;
  zeroVelocity.sample.unityNote = 40;
  // The gain is in 16.16 fixed point, so this is -6. It is expected back with its sign turned, as
  // an attenuation of 6 in generator 48.
  zeroVelocity.sample.gain      = -(6 << 16);
  RegionSpec looped;
  looped.velLo             = 10;
  looped.velHi             = 90;
  looped.keyGroup          = 3;
  looped.sample.loopCount  = 1;
  // A start above 32767 does not fit one signed 16-bit amount, so the offset has to be split into
  // a coarse and a fine generator. The wave of 42,000 frames is long enough for the loop to stay
  // whole.
  looped.sample.loopStart  = 40000;
  looped.sample.loopLength = 1000;
  looped.wave              = 1;
  RegionSpec released      = looped;
  released.sample.loopType = 1;  // loop and release
  auto c                   = convert(collection({instrument(DmDls_DRUM_KIT | 5, 9, {zeroVelocity}, "Drums"),
                                                 instrument(0x0203, 1, {looped, released}, "Loops")},
                                                {pcmWave(10), pcmWave(42000)}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  // The drum flag decides the bank alone: the 5 in the low bits does not show up in the result.
  EXPECT_EQ(gRecorded.phdr[0].bank, 128) << "drum kit";
  EXPECT_EQ(gRecorded.phdr[0].preset, 9);
  EXPECT_EQ(gRecorded.phdr[1].bank, 0x0203) << "the low 16 bits of the bank";

  // Zone 0 belongs to the drums, zones 1 and 2 to the looped instrument. SoundFont readers expect
  // the key range first, the velocity range next and the sample ID last, so those three are
  // checked by position and the others by search.
  auto z0 = zoneGenerators(0);
  ASSERT_GE(z0.size(), 6u);
  EXPECT_EQ(z0[0].genOper, 43);
  EXPECT_EQ(z0[0].genAmount.range.lo, 36);
  EXPECT_EQ(z0[0].genAmount.range.hi, 48);
  EXPECT_EQ(z0[1].genOper, 44);
  EXPECT_EQ(z0[1].genAmount.range.lo, 0);
  EXPECT_EQ(z0[1].genAmount.range.hi, 127) << "velocity 0..0 opens to the full range";
  EXPECT_FALSE(find(z0, 57)) << "no exclusive class for key group 0";
  EXPECT_EQ(find(z0, 58)->shortAmount, 40);
  EXPECT_EQ(find(z0, 52)->shortAmount, 0);
  EXPECT_EQ(find(z0, 48)->shortAmount, 6);
  EXPECT_EQ(find(z0, 54)->shortAmount, 0) << "no loop";
  EXPECT_FALSE(find(z0, 2));
  EXPECT_EQ(z0.back().genOper, 53);
  EXPECT_EQ(z0.back().genAmount.shortAmount, 0);

  auto z1 = zoneGenerators(1);
  EXPECT_EQ(find(z1, 44)->range.lo, 10);
  EXPECT_EQ(find(z1, 44)->range.hi, 90);
  EXPECT_EQ(find(z1, 57)->shortAmount, 3);
  // The loop starts at 40000 = 1 * 32768 + 7232 and ends at 41000 = 1 * 32768 + 8232. Generators 2
  // and 3 hold the fine parts, 45 and 50 the coarse ones.
  EXPECT_EQ(find(z1, 2)->shortAmount, 7232);
  EXPECT_EQ(find(z1, 45)->shortAmount, 1);
  EXPECT_EQ(find(z1, 3)->shortAmount, 8232);
  EXPECT_EQ(find(z1, 50)->shortAmount, 1);
  EXPECT_EQ(find(z1, 54)->shortAmount, 1);
  EXPECT_EQ(z1.back().genAmount.shortAmount, 1) << "wave 1";
  // In generator 54, 0 plays without a loop, 1 loops throughout and 3 loops until the key is
  // released.
  EXPECT_EQ(find(zoneGenerators(2), 54)->shortAmount, 3) << "loop with release";
}

TEST(DmSynthConvert, LoopsAreKeptInsideTheirWave) {
  struct Case {
    uint32_t start, length;
    std::optional<int> startOffset, endOffset;  // none: plays unlooped
  };
  // The wave has 1000 samples. A loop from 100 over 200 samples ends at 300; one that starts past
  // the end or has no length is dropped, and the region then plays once through.
  const Case cases[] = {
      {100, 200, 100, 300},
      {100, 5000, 100, 1000},  // end cut to the wave's 1000 samples
      {2000, 10, std::nullopt, std::nullopt},
      {500, 0, std::nullopt, std::nullopt},
  };
  for (const Case& k : cases) {
    RegionSpec r;
    r.sample.loopCount  = 1;
    r.sample.loopStart  = k.start;
    r.sample.loopLength = k.length;
    auto c              = convert(collection({instrument(0, 0, {r}, "I")}, {pcmWave(1000)}));
    ASSERT_EQ(c->result, DmResult_SUCCESS);
    auto gens = zoneGenerators(0);
    if (k.startOffset) {
      EXPECT_EQ(find(gens, 2)->shortAmount, *k.startOffset) << k.start;
      EXPECT_EQ(find(gens, 3)->shortAmount, *k.endOffset) << k.start;
      EXPECT_EQ(find(gens, 54)->shortAmount, 1);
    } else {
      // A dropped loop must leave no start offset behind, besides switching the sample mode to 0.
      EXPECT_FALSE(find(gens, 2)) << k.start;
      EXPECT_EQ(find(gens, 54)->shortAmount, 0) << k.start;
    }
  }
}

// A connection becomes a generator, a modulator or neither. When both are empty, the report is the
// only trace it leaves.
struct ConnectionCase {
  const char* what;
  ConnectionSpec connection;
  std::optional<std::pair<uint16_t, int16_t>> generator;  // (operator, amount)
  std::optional<tsf_hydra_imod> modulator;
  const char* report;  // DEBUG text, or null for none
};

// Converts whole units to 16.16 fixed point: -50 becomes -3276800. The shift is done on an
// unsigned value because shifting a negative signed number left is undefined before C++20.
int32_t scale(int32_t integer) {
  return int32_t(uint32_t(integer) << 16);
}

TEST(DmSynthConvert, ConnectionsBecomeGeneratorsAndModulators) {
  using S   = DmDlsArticulatorSource;
  using D   = DmDlsArticulatorDestination;
  // The arguments run source, destination, amount, control, unlike the fields of ConnectionSpec,
  // where the control comes second. The amount is in whole units.
  auto conn = [](uint16_t source, uint16_t destination, int32_t amount, uint16_t control = 0) {
    return ConnectionSpec{source, control, destination, 0, scale(amount)};
  };
  // Rows that expect a generator expect this report as well, while rows that expect a modulator
  // expect none.
  const char* unsupported      = "DmDls: Unsupported scaled source connection block";
  // Amounts are limited or converted on the way. A pitch amount of 2000 stops at 1200 and an
  // attenuation of 500 at 120. Key tracking is divided by 128, so 12800 gives 100. Sustain levels
  // are turned into a drop from full level: 600 gives 1000 - 600 = 400, and 1500 would be negative
  // and gives 0. A plain pitch offset of 30 becomes a modulator on 52 with the sign turned.
  const ConnectionCase cases[] = {
      {"LFO to pitch, clamped",
       conn(S::DmDlsArticulatorSource_LFO, D::DmDlsArticulatorDestination_PITCH, 2000),
       std::pair<uint16_t, int16_t>{5, 1200}, std::nullopt, unsupported},
      {"vibrato to pitch", conn(S::DmDlsArticulatorSource_VIBRATO, D::DmDlsArticulatorDestination_PITCH, -50),
       std::pair<uint16_t, int16_t>{6, -50}, std::nullopt, unsupported},
      {"EG2 to pitch, clamped",
       conn(S::DmDlsArticulatorSource_EG2, D::DmDlsArticulatorDestination_PITCH, -3000),
       std::pair<uint16_t, int16_t>{7, -1200}, std::nullopt, unsupported},
      {"key tracking",
       conn(S::DmDlsArticulatorSource_KEY_NUMBER, D::DmDlsArticulatorDestination_PITCH, 12800),
       std::pair<uint16_t, int16_t>{56, 100}, std::nullopt, unsupported},
      {"LFO to attenuation, clamped",
       conn(S::DmDlsArticulatorSource_LFO, D::DmDlsArticulatorDestination_ATTENUATION, 500),
       std::pair<uint16_t, int16_t>{13, 120}, std::nullopt, unsupported},
      {"pan", conn(0, D::DmDlsArticulatorDestination_PAN, -250), std::pair<uint16_t, int16_t>{17, -250},
       std::nullopt, unsupported},
      {"chorus", conn(0, D::DmDlsArticulatorDestination_CHORUS, 30), std::pair<uint16_t, int16_t>{15, 30},
       std::nullopt, unsupported},
      {"reverb", conn(0, D::DmDlsArticulatorDestination_REVERB, 40), std::pair<uint16_t, int16_t>{16, 40},
       std::nullopt, unsupported},
      {"LFO frequency", conn(0, D::DmDlsArticulatorDestination_LFO_FREQUENCY, -100),
       std::pair<uint16_t, int16_t>{22, -100}, std::nullopt, unsupported},
      {"vibrato delay", conn(0, D::DmDlsArticulatorDestination_VIB_START_DELAY, -7000),
       std::pair<uint16_t, int16_t>{23, -7000}, std::nullopt, unsupported},
      {"EG1 attack", conn(0, D::DmDlsArticulatorDestination_EG1_ATTACK_TIME, -2000),
       std::pair<uint16_t, int16_t>{34, -2000}, std::nullopt, unsupported},
      {"EG1 release", conn(0, D::DmDlsArticulatorDestination_EG1_RELEASE_TIME, 100),
       std::pair<uint16_t, int16_t>{38, 100}, std::nullopt, unsupported},
      {"EG1 sustain", conn(0, D::DmDlsArticulatorDestination_EG1_SUSTAIN_LEVEL, 600),
       std::pair<uint16_t, int16_t>{37, 400}, std::nullopt, unsupported},
      {"EG1 sustain above 1000", conn(0, D::DmDlsArticulatorDestination_EG1_SUSTAIN_LEVEL, 1500),
       std::pair<uint16_t, int16_t>{37, 0}, std::nullopt, unsupported},
      {"EG2 sustain", conn(0, D::DmDlsArticulatorDestination_EG2_SUSTAIN_LEVEL, 250),
       std::pair<uint16_t, int16_t>{29, 750}, std::nullopt, unsupported},
      {"EG2 hold", conn(0, D::DmDlsArticulatorDestination_EG2_HOLD_TIME, 11),
       std::pair<uint16_t, int16_t>{27, 11}, std::nullopt, unsupported},
      {"filter cutoff", conn(0, D::DmDlsArticulatorDestination_FILTER_CUTOFF, 9000),
       std::pair<uint16_t, int16_t>{8, 9000}, std::nullopt, unsupported},
      {"unknown destination", conn(0, D::DmDlsArticulatorDestination_KEY_NUMBER, 1), std::nullopt,
       std::nullopt, "DmSynth: Unknown Instrument Generator: 5"},
      {"pitch offset", conn(0, D::DmDlsArticulatorDestination_PITCH, 30), std::nullopt,
       tsf_hydra_imod{0, 52, -30, 0, 0}, nullptr},
      {"key to EG1 decay",
       conn(S::DmDlsArticulatorSource_KEY_NUMBER, D::DmDlsArticulatorDestination_EG1_DECAY_TIME, 77),
       std::nullopt, tsf_hydra_imod{3, 36, 77, 0, 0}, nullptr},
      {"key to EG2 hold",
       conn(S::DmDlsArticulatorSource_KEY_NUMBER, D::DmDlsArticulatorDestination_EG2_HOLD_TIME, -5),
       std::nullopt, tsf_hydra_imod{3, 27, -5, 0, 0}, nullptr},
      {"velocity to EG1 attack",
       conn(S::DmDlsArticulatorSource_KEY_ON_VELOCITY, D::DmDlsArticulatorDestination_EG1_ATTACK_TIME, -1200),
       std::nullopt, tsf_hydra_imod{2, 34, -1200, 0, 0}, nullptr},
      {"velocity to EG2 attack",
       conn(S::DmDlsArticulatorSource_KEY_ON_VELOCITY, D::DmDlsArticulatorDestination_EG2_ATTACK_TIME, 9),
       std::nullopt, tsf_hydra_imod{2, 26, 9, 0, 0}, nullptr},
      {"controlled source",
       conn(S::DmDlsArticulatorSource_LFO, D::DmDlsArticulatorDestination_PITCH, 50, 0x81), std::nullopt,
       std::nullopt, "DmDls: File uses scaled controlled source articulators which SF2 does not support"},
      {"velocity to pan: neither",
       conn(S::DmDlsArticulatorSource_KEY_ON_VELOCITY, D::DmDlsArticulatorDestination_PAN, 5), std::nullopt,
       std::nullopt, "DmDls: Unsupported scaled source connection block; source=2, destination=4"},
  };
  for (const ConnectionCase& k : cases) {
    // A capture per case keeps the reports of one connection apart from those of the next.
    LogCapture log;
    RegionSpec r;
    r.articulation = {k.connection};
    auto c         = convert(collection({instrument(0, 0, {r}, "I")}, {pcmWave(100)}));
    ASSERT_EQ(c->result, DmResult_SUCCESS) << k.what;
    auto gens = zoneGenerators(0);
    // The fixed generators come first (key, velocity, root key, fine tune, attenuation, sample
    // modes); the articulation's follow before the sample ID.
    std::vector<tsf_hydra_igen> articulation(gens.begin() + 6, gens.end() - 1);
    if (k.generator) {
      // Exactly one generator is allowed, so a connection that also wrote a second one would fail
      // here.
      ASSERT_EQ(articulation.size(), 1u) << k.what;
      EXPECT_EQ(articulation[0].genOper, k.generator->first) << k.what;
      EXPECT_EQ(articulation[0].genAmount.shortAmount, k.generator->second) << k.what;
    } else {
      EXPECT_TRUE(articulation.empty()) << k.what;
    }
    auto mods = zoneModulators(0);
    if (k.modulator) {
      ASSERT_EQ(mods.size(), 1u) << k.what;
      EXPECT_EQ(mods[0].modSrcOper, k.modulator->modSrcOper) << k.what;
      EXPECT_EQ(mods[0].modDestOper, k.modulator->modDestOper) << k.what;
      EXPECT_EQ(mods[0].modAmount, k.modulator->modAmount) << k.what;
      EXPECT_EQ(mods[0].modAmtSrcOper, 0) << k.what;
      EXPECT_EQ(mods[0].modTransOper, 0) << k.what;
    } else {
      EXPECT_TRUE(mods.empty()) << k.what;
    }
    // Counts DEBUG lines with either prefix, so a case without a report has to stay silent from
    // both the parser and the converter. Where a report is expected, one or more will do.
    size_t debug = log.count(DmLogLevel_DEBUG, "DmDls: ") + log.count(DmLogLevel_DEBUG, "DmSynth: ");
    if (k.report != nullptr)
      EXPECT_GE(log.count(DmLogLevel_DEBUG, k.report), 1u) << k.what;
    else
      EXPECT_EQ(debug, 0u) << k.what;
  }
}

// The replacement is complete and not per destination: the first region sets only the pan, yet it
// loses the instrument's reverb. The second has no articulation and gets the reverb of 7.
TEST(DmSynthConvert, RegionArticulationReplacesTheInstruments) {
  RegionSpec own;
  own.articulation = {{0, 0, DmDlsArticulatorDestination_PAN, 0, scale(100)}};
  RegionSpec inherits;
  auto c = convert(collection(
      {instrument(0, 0, {own, inherits}, "I", {{0, 0, DmDlsArticulatorDestination_REVERB, 0, scale(7)}})},
      {pcmWave(100)}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  EXPECT_EQ(find(zoneGenerators(0), 17)->shortAmount, 100);
  EXPECT_FALSE(find(zoneGenerators(0), 16));
  EXPECT_EQ(find(zoneGenerators(1), 16)->shortAmount, 7);
  EXPECT_FALSE(find(zoneGenerators(1), 17));
}

TEST(DmSynthConvert, RegionWithoutItsWaveIsSkipped) {
  LogCapture log;
  RegionSpec missing;
  // The collection holds only wave 0, so this link leads nowhere. The second region keeps its
  // defaults and must survive as the sole zone.
  missing.wave = 7;
  auto c       = convert(collection({instrument(0, 0, {missing, {}}, "I")}, {pcmWave(100)}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  EXPECT_EQ(gRecorded.ibag.size(), 2u) << "one zone and the terminal bag";
  EXPECT_EQ(log.count(DmLogLevel_WARN, "wave 7 does not exist"), 1u);
}

TEST(DmSynthConvert, NamelessRecordsGetEmptyNames) {
  // Built by hand because instrument() and pcmWave() always add a name.
  Bytes noInfo = list("ins ", {insh(1, 0, 0), list("lrgn", {region({})})});
  auto c       = convert(collection({noInfo}, {wave(fmtPcm(1, 22050), sinePcm(441, 22050, 50))}));
  ASSERT_EQ(c->result, DmResult_SUCCESS);
  EXPECT_STREQ(gRecorded.phdr[0].presetName, "");
  EXPECT_STREQ(gRecorded.inst[0].instName, "");
  EXPECT_STREQ(gRecorded.shdr[0].sampleName, "");
}

TEST(DmSynthConvert, RefusedLoadLeavesNothing) {
  LogCapture log;
  // Taken before the collection is parsed. Since convert releases the collection before it
  // returns, equal counts show that neither the parsed data nor the half-built synth left a block
  // behind.
  int64_t before = TestHeap::liveBlocks();
  auto c         = convert(collection({instrument(0, 0, {{}}, "I")}, {pcmWave(100)}), true);
  EXPECT_EQ(c->result, DmResult_MEMORY_EXHAUSTED);
  EXPECT_EQ(c->syn, nullptr);
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmSynth: Failed to load tsf presets"));
  EXPECT_EQ(TestHeap::liveBlocks(), before);
}

TEST(DmSynthConvert, AllocationFailuresLeaveNothing) {
  Bytes file =
      collection({instrument(0, 0, {{}, {}}, "I", {{0, 0, DmDlsArticulatorDestination_PAN, 0, scale(1)}})},
                 {pcmWave(100), pcmWave(10)});
  DlsPtr dls = parseCollection(file);
  LogCapture log(DmLogLevel_FATAL);
  // Each round lets the conversion get one allocation further before it fails, until a round
  // succeeds and ends the loop. The collection was parsed beforehand, so its blocks are part of
  // every baseline.
  for (uint64_t n = 1; n < 40; ++n) {
    int64_t before = TestHeap::liveBlocks();
    tsf* syn       = nullptr;
    DmResult result;
    {
      // The inner scope ends the failure before the results are examined and the synth is closed.
      ScopedAllocationFailure failure(n);
      result = DmSynth_createTsfForDls(dls.get(), &syn);
    }
    // Checked before tsf_close even in the round that succeeds, so a finished synth may hold no
    // blocks of the counted heap.
    EXPECT_EQ(TestHeap::liveBlocks(), before) << n;
    if (result == DmResult_SUCCESS) {
      tsf_close(syn);
      break;
    }
    EXPECT_EQ(result, DmResult_MEMORY_EXHAUSTED) << n;
    EXPECT_EQ(syn, nullptr);
  }
  tsf* syn = nullptr;
  EXPECT_EQ(DmSynth_createTsfForDls(nullptr, &syn), DmResult_INVALID_ARGUMENT);
}

TEST(DmSynthConvert, TooManyZonesAreRefused) {
  // 70,000 regions would need bag indexes past 65,535.
  std::vector<Bytes> regions(70000, region({}));
  // One encoded region is repeated, and the header states the same number, so the refusal is due
  // to the size and not to a count that disagrees.
  Bytes big = list("ins ", {insh(70000, 0, 0), list("lrgn", regions)});
  LogCapture log;
  auto c = convert(collection({big}, {pcmWave(10)}));
  EXPECT_EQ(c->result, DmResult_FILE_CORRUPT);
  EXPECT_EQ(c->syn, nullptr);
  EXPECT_EQ(log.count(DmLogLevel_ERROR, "too many"), 1u);
}

// Heard: the converted tables of a sine collection, written out as a SoundFont file and played by
// FluidSynth, sound at the same pitch and with the same envelope as the kit playing them.
TEST(DmSynthConvertHeard, FluidSynthAgreesWithTheKit) {
  if (!fluidAvailable()) GTEST_SKIP() << "FluidSynth is not installed; the black-box comparison is skipped";
  // Times are in timecents: -4000 is an attack of 2^(-4000 / 1200), about 0.1 s, and -2000 a
  // release of about 0.31 s. Both fit into the half second given to each part of the note.
  Bytes file = sineCollection(
      {SineInstrument{0,
                      0,
                      0,
                      {{0, 0, DmDlsArticulatorDestination_EG1_ATTACK_TIME, 0, scale(-4000)},
                       {0, 0, DmDlsArticulatorDestination_EG1_RELEASE_TIME, 0, scale(-2000)}}}},
      {SineWave{}});
  DlsPtr dls = parseCollection(file);
  tsf* syn   = nullptr;
  {
    // The recorder is needed only during the conversion; its scope ends before anything is played.
    Recording recording;
    ASSERT_EQ(DmSynth_createTsfForDls(dls.get(), &syn), DmResult_SUCCESS);
  }
  Hydra tables = gRecorded;
  // The recorded pool has only its length, so the samples are taken from the synth. Without this
  // step the file would be silent.
  tables.pool.assign(syn->pool, syn->pool + tables.pool.size());
  // The temporary folder is shared with other test processes.
  std::string path = ::testing::TempDir() + "converted_sine_" + std::to_string(getpid()) + ".sf2";
  ASSERT_TRUE(writeFile(path, writeSf2(tables)));

  // One second at 44100 Hz: the key is held for the first half and released for the second.
  const int frames = 44100;
  tsf_set_output(syn, TSF_STEREO_INTERLEAVED, 44100, 0.0f);
  for (int key : {57, 69, 81}) {
    std::vector<float> kit(size_t(frames) * 2, 0.0f);
    tsf_channel_set_bank_preset(syn, 0, 0, 0);
    tsf_channel_note_on(syn, 0, key, 1.0f);
    tsf_render_float(syn, kit.data(), frames / 2, 0, 1.0f);
    tsf_channel_note_off(syn, 0, key);
    // The buffer is interleaved stereo, so frames / 2 rendered frames fill exactly frames floats,
    // and the second half begins there.
    tsf_render_float(syn, kit.data() + frames, frames / 2, 0, 1.0f);
    // The events match the calls above: velocity 127 stands for 1.0, and the key is released at
    // the same frame.
    std::vector<float> fluid = fluidRender(
        path, 0, 0, {{0, FluidEvent::NoteOn, key, 127}, {frames / 2, FluidEvent::NoteOff, key, 0}}, frames);
    ASSERT_EQ(fluid.size(), kit.size());
    std::vector<float> a = channelOf(kit, 2, 0), b = channelOf(fluid, 2, 0);
    // Keys 57, 69 and 81 are an octave apart: 220, 440 and 880 Hz.
    double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    // The window runs from 0.1 s, when the attack is over, to the release at 0.5 s.
    double fa       = zeroCrossingFrequency(a, 44100, 4410, 22050);
    double fb       = zeroCrossingFrequency(b, 44100, 4410, 22050);
    // Five cents are about 0.3 percent, or 1.3 Hz at 440 Hz.
    EXPECT_NEAR(centsBetween(fa, expected), 0.0, 5.0) << key;
    EXPECT_NEAR(centsBetween(fb, expected), 0.0, 5.0) << key;
    // Envelope shape: both sustain while held and fall silent after the release.
    auto ea = envelopeDb(a, 2205), eb = envelopeDb(b, 2205);
    // Windows last 50 ms, so window 5 begins at 0.25 s, in the middle of the held part. Each
    // player is measured against its own level there, so a difference in overall loudness does not
    // count.
    double levelA = ea[5], levelB = eb[5];
    // There are 20 windows, which makes this 2 to 8: the attack in windows 0 and 1 is skipped, and
    // so is window 9, the last before the release.
    for (size_t w = 2; w + 1 < ea.size() / 2; ++w) {
      EXPECT_NEAR(ea[w] - levelA, eb[w] - levelB, 1.5) << key << " window " << w;
    }
    // The last window covers 0.95 s to 1 s, well after the release has run out.
    EXPECT_LT(ea.back() - levelA, -40.0) << key;
    EXPECT_LT(eb.back() - levelB, -40.0) << key;
  }
  tsf_close(syn);
  std::remove(path.c_str());
}

}  // namespace
