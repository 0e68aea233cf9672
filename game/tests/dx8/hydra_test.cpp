/*
 * Builds DLS files in memory, converts them and checks the SoundFont tables that come out:
 * presets, instruments, bags, generators, sample headers and the sample pool. The builders nest:
 * region chunks go into an instrument, and instruments and waves into a collection, whose bytes
 * are parsed to a Dx8::DlsCollection. Conversion happens during that parse, so its errors are
 * caught around the parse call. The tests read the tables through the collection's hydra, and
 * gensOf cuts one bag's generators out of the flat table for comparison.
 */
#include "musicplayer/hydra.h"
#include "dx8testutil.h"
#include "musicplayer/dlscollection.h"

#include <game_kit/dx8/dx8fixtures.h>
#include <sonvek_kit/dlsbuilder.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sonvek_kit;
using Dx8::Hydra;
using dx8test::errorOf;
using dx8test::parse;

// A generator flattened to two plain numbers, so that whole lists can be compared with one
// EXPECT_EQ and printed when they differ.
struct Gen {
  uint16_t op;
  int amount;  // the signed amount, or lo | hi << 8 for ranges
  bool operator==(const Gen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Gen& g) {
  return os << "{" << g.op << ", " << g.amount << "}";
}

// A bag stores only where its generators start; the next bag's start is their end. So bag + 1 must
// exist, and the terminal bag can't be asked for.
std::vector<Gen> gensOf(const Hydra& h, size_t bag) {
  std::vector<Gen> out;
  for (size_t i = h.ibag[bag].instGenNdx; i < h.ibag[bag + 1].instGenNdx; ++i) {
    const auto& g    = h.igen[i];
    // Ranges are read as two unsigned bytes, other amounts as signed, so that -3986 stays
    // negative.
    const bool range = g.genOper == Hydra::kKeyRange || g.genOper == Hydra::kVelRange;
    out.push_back(
        {g.genOper, range ? g.genAmount.range.lo | g.genAmount.range.hi << 8 : g.genAmount.shortAmount});
  }
  return out;
}

// Packs bounds the way gensOf does: range(5, 100) is 5 + 100 * 256 = 25605.
int range(int lo, int hi) {
  return lo | hi << 8;
}

// waveIndex is the position in the list of waves given to collection and is not checked here, so a
// test can link a wave that doesn't exist. Without ws the region has no wsmp chunk at all.
Bytes region(uint16_t keyLo, uint16_t keyHi, uint16_t velLo, uint16_t velHi, uint32_t waveIndex,
             std::optional<WaveSampleSpec> ws = std::nullopt) {
  std::vector<Bytes> c{rgnh(keyLo, keyHi, velLo, velHi, 0, 0), wlnk(0, 0, 1, waveIndex)};
  if (ws) c.push_back(wsmp(*ws));
  return list("rgn ", c);
}

// The region count in the header is taken from the list, so the two agree. Connections go into an
// instrument-level lart list, which is left out when there are none.
Bytes instrument(uint32_t bank, uint32_t program, const std::vector<Bytes>& regions, const std::string& name,
                 const std::vector<ConnectionSpec>& art = {}) {
  std::vector<Bytes> c{insh(uint32_t(regions.size()), bank, program), list("lrgn", regions)};
  if (!art.empty()) c.push_back(list("lart", {articulator("art1", art)}));
  c.push_back(list("INFO", {chunk("INAM", text8(name))}));
  return list("ins ", c);
}

Bytes collection(const std::vector<Bytes>& instruments, const std::vector<Bytes>& waves) {
  return dlsFile({colh(uint32_t(instruments.size())), list("lins", instruments), list("wvpl", waves)});
}

// The reference points into data held through d, so keep the collection in a named variable while
// the tables are read.
const Hydra& hydraOf(const Dx8::DlsCollection& d) {
  return d.shData->hydra;
}

TEST(Dx8Hydra, TablesOfASmallCollection) {
  WaveSampleSpec loopA;
  loopA.unityNote  = 72;
  // The field is unsigned: -3 is stored as 65533 and has to come back as -3 in pitchCorrection.
  loopA.fineTune   = uint16_t(-3);
  loopA.loopCount  = 1;
  loopA.loopStart  = 100;
  loopA.loopLength = 50;
  WaveSampleSpec plainB;
  plainB.unityNote = 48;
  plainB.fineTune  = 7;
  // The first instrument's regions both use wave 1 and the second's use wave 0 and the missing
  // wave 9, so region order and wave order can't be confused.
  const Bytes file = collection(
      {instrument(0x0102, 0x15, {region(0, 127, 0, 127, 1, loopA), region(0, 60, 64, 64, 1, plainB)},
                  "A very long instrument name"),
       instrument(0, 3, {region(10, 20, 5, 100, 0), region(30, 40, 0, 127, 9)}, "Second")},
      {game_kit::pcmWave(std::vector<int16_t>(1000, 1), 22050, "first"),
       game_kit::pcmWave(std::vector<int16_t>(300, 2), 32000, "second")});
  const auto dls = parse<Dx8::DlsCollection>(file);
  const Hydra& h = hydraOf(dls);

  // One preset, bag, generator and instrument per DLS instrument, then the terminal records.
  ASSERT_EQ(h.phdr.size(), 3u);
  // Cut to 19 characters, which leaves room for the terminating zero in SoundFont's 20-byte name
  // field.
  EXPECT_EQ(std::string(h.phdr[0].presetName), "A very long instrum");
  EXPECT_EQ(h.phdr[0].preset, 0x15);
  EXPECT_EQ(h.phdr[0].bank, 0x0102);
  EXPECT_EQ(h.phdr[1].presetBagNdx, 1);
  EXPECT_EQ(std::string(h.phdr[2].presetName), "EOP");
  EXPECT_EQ(h.phdr[2].presetBagNdx, 2);
  ASSERT_EQ(h.pbag.size(), 3u);
  EXPECT_EQ(h.pbag[1].genNdx, 1);
  EXPECT_EQ(h.pbag[2].genNdx, 2);
  ASSERT_EQ(h.pgen.size(), 3u);
  EXPECT_EQ(h.pgen[1].genOper, 41);
  EXPECT_EQ(h.pgen[1].genAmount.wordAmount, 1);
  EXPECT_EQ(h.pgen[2].genOper, 0);
  EXPECT_EQ(h.pmod.size(), 1u);
  EXPECT_EQ(h.imod.size(), 1u);
  ASSERT_EQ(h.inst.size(), 3u);
  // The first instrument owns bags 0 and 1, so the second begins at bag 2.
  EXPECT_EQ(h.inst[1].instBagNdx, 2);
  EXPECT_EQ(std::string(h.inst[2].instName), "EOI");
  // The region linking wave 9 is left out: three bags and the terminal one.
  EXPECT_EQ(h.inst[2].instBagNdx, 3);
  ASSERT_EQ(h.ibag.size(), 4u);
  // The terminal bag points at the terminal generator, which gives the last real bag its end.
  EXPECT_EQ(h.ibag[3].instGenNdx, h.igen.size() - 1);
  EXPECT_EQ(h.igen.back().genOper, 0);

  // Expected in each region, as no instrument here has an articulator. The lists also fix the
  // order SoundFont asks for: key range first, velocity range next, sample ID last.
  const Gen attack{Hydra::kAttackVolEnv, -3986};
  EXPECT_EQ(gensOf(h, 0), (std::vector<Gen>{{Hydra::kKeyRange, range(0, 127)},
                                            {Hydra::kVelRange, range(0, 127)},
                                            attack,
                                            {Hydra::kSampleModes, 1},
                                            {Hydra::kSampleID, 0}}));
  // A single velocity is widened to all.
  EXPECT_EQ(gensOf(h, 1), (std::vector<Gen>{{Hydra::kKeyRange, range(0, 60)},
                                            {Hydra::kVelRange, range(0, 127)},
                                            attack,
                                            {Hydra::kSampleModes, 0},
                                            {Hydra::kSampleID, 1}}));
  // A real velocity range is kept as it is. The sample ID counts regions, not waves: this is the
  // third region, though it plays wave 0.
  EXPECT_EQ(gensOf(h, 2), (std::vector<Gen>{{Hydra::kKeyRange, range(10, 20)},
                                            {Hydra::kVelRange, range(5, 100)},
                                            attack,
                                            {Hydra::kSampleModes, 0},
                                            {Hydra::kSampleID, 2}}));

  // Waves in the pool one after the other, each followed by 46 zeros; one header per region.
  EXPECT_EQ(h.wdataSize, 1000u + 46 + 300 + 46);
  // Wave 0 fills 0 to 999 and its zeros 1000 to 1045, so wave 1 starts at 1046. Its 300 samples
  // put end at 1346, one past the last.
  ASSERT_EQ(h.shdr.size(), 4u);
  for (int i : {0, 1}) {
    EXPECT_EQ(h.shdr[i].start, 1046u);
    EXPECT_EQ(h.shdr[i].end, 1346u);
    EXPECT_EQ(h.shdr[i].sampleRate, 32000u);
    EXPECT_EQ(std::string(h.shdr[i].sampleName), "second");
    EXPECT_EQ(h.shdr[i].sampleType, 1);
  }
  // Loop points are positions in the whole pool: 1046 + 100 = 1146, and 50 samples later 1196.
  EXPECT_EQ(h.shdr[0].startLoop, 1146u);
  EXPECT_EQ(h.shdr[0].endLoop, 1196u);
  EXPECT_EQ(h.shdr[0].originalPitch, 72);
  EXPECT_EQ(h.shdr[0].pitchCorrection, -3);
  // Without a loop the field is plain 0, not the wave's start.
  EXPECT_EQ(h.shdr[1].startLoop, 0u);
  EXPECT_EQ(h.shdr[1].originalPitch, 48);
  EXPECT_EQ(h.shdr[1].pitchCorrection, 7);
  EXPECT_EQ(h.shdr[2].start, 0u);
  EXPECT_EQ(h.shdr[2].end, 1000u);
  EXPECT_EQ(std::string(h.shdr[3].sampleName), "EOS");
  EXPECT_EQ(h.shdr[3].end, 0u);
  EXPECT_EQ(h.wdata[1000], 0.0f);
  EXPECT_EQ(h.wdata[999], 1.0f / 32767.0f);
  EXPECT_EQ(h.wdata[1046], 2.0f / 32767.0f);
}

// Each case puts one connection on a one-region instrument. The scale is 16.16 fixed point, so 300
// * 65536 gives 300; -65535 is just above -1 and gives 0, where a right shift would give -1.
TEST(Dx8Hydra, ArticulatorGenerators) {
  // Sustain is 1000 minus the truncated scale, held to 0..1000. For 250 * 65536 + 65535 that is
  // 1000 - 250 = 750; subtracting before truncating would give 749.
  struct Case {
    const char* what;
    ConnectionSpec block;
    // Empty when the connection is to be ignored.
    std::vector<Gen> added;  // after the default attack
  } cases[] = {
      {"attack replaces the default", {0, 0, 518, 0, -1200 * 65536}, {{Hydra::kAttackVolEnv, -1200}}},
      {"decay", {0, 0, 519, 0, 300 * 65536}, {{Hydra::kDecayVolEnv, 300}}},
      {"release truncates toward zero", {0, 0, 521, 0, -65535}, {{Hydra::kReleaseVolEnv, 0}}},
      {"mod attack", {0, 0, 778, 0, 5 * 65536 + 100}, {{Hydra::kAttackModEnv, 5}}},
      {"mod decay", {0, 0, 779, 0, -7 * 65536}, {{Hydra::kDecayModEnv, -7}}},
      {"mod release", {0, 0, 781, 0, 9 * 65536}, {{Hydra::kReleaseModEnv, 9}}},
      // Sustain levels become the decrease the SoundFont generators hold.
      {"full volume sustain", {0, 0, 522, 0, 1000 * 65536}, {{Hydra::kSustainVolEnv, 0}}},
      {"zero volume sustain", {0, 0, 522, 0, 0}, {{Hydra::kSustainVolEnv, 1000}}},
      {"half volume sustain", {0, 0, 522, 0, 500 * 65536}, {{Hydra::kSustainVolEnv, 500}}},
      {"sustain truncated first", {0, 0, 522, 0, 250 * 65536 + 65535}, {{Hydra::kSustainVolEnv, 750}}},
      {"sustain above full", {0, 0, 522, 0, 1500 * 65536}, {{Hydra::kSustainVolEnv, 0}}},
      {"negative sustain", {0, 0, 522, 0, -20 * 65536}, {{Hydra::kSustainVolEnv, 1000}}},
      {"mod sustain", {0, 0, 782, 0, 400 * 65536}, {{Hydra::kSustainModEnv, 600}}},
      {"a source", {1, 0, 518, 0, 65536}, {}},
      {"a control", {0, 1, 518, 0, 65536}, {}},
      {"a transform", {0, 0, 518, 1, 65536}, {}},
      {"an unconverted destination", {0, 0, 3, 0, 65536}, {}},
  };
  for (auto& c : cases) {
    const auto dls = parse<Dx8::DlsCollection>(collection(
        {instrument(0, 0, {region(0, 127, 0, 127, 0)}, "i", {c.block})}, {game_kit::pcmWave({1, 2}, 8000)}));
    // The default attack stays in the table even when the connection sets an attack; the
    // connection's own generator follows it.
    std::vector<Gen> expected{
        {Hydra::kKeyRange, range(0, 127)}, {Hydra::kVelRange, range(0, 127)}, {Hydra::kAttackVolEnv, -3986}};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    expected.push_back({Hydra::kSampleModes, 0});
    expected.push_back({Hydra::kSampleID, 0});
    EXPECT_EQ(gensOf(hydraOf(dls), 0), expected) << c.what;
  }
}

// The first wave's 954 samples and 46 zeros put the second, of 200 samples, at 1000 to 1200. A
// start of 0xFFFFFFF0 must be compared with the wave's length before the pool position is added,
// since in 32 bits the sum would wrap to 984.
TEST(Dx8Hydra, LoopsAreHeldInsideTheirWave) {
  struct Case {
    uint32_t start, length;
    int mode;
    uint32_t loopStart, loopEnd;
  } cases[] = {
      {100, 50, 1, 1100, 1150},   // the wave sits at 1000 in the pool
      {150, 100, 1, 1150, 1200},  // cut at the wave's end
      {200, 10, 0, 0, 0},         // starts at the end: nothing left to loop
      {0xFFFFFFF0u, 0xFFFFFFF0u, 0, 0, 0},
      {10, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    WaveSampleSpec ws;
    // A loop is declared in every case, so mode 0 can only come from its bounds.
    ws.loopCount  = 1;
    ws.loopStart  = c.start;
    ws.loopLength = c.length;
    const auto dls =
        parse<Dx8::DlsCollection>(collection({instrument(0, 0, {region(0, 127, 0, 127, 1, ws)}, "i")},
                                             {game_kit::pcmWave(std::vector<int16_t>(954, 0), 8000),
                                              game_kit::pcmWave(std::vector<int16_t>(200, 0), 8000)}));
    const Hydra& h = hydraOf(dls);
    EXPECT_EQ(h.shdr[0].start, 1000u);
    EXPECT_EQ(h.shdr[0].startLoop, c.loopStart) << c.start;
    EXPECT_EQ(h.shdr[0].endLoop, c.loopEnd) << c.start;
    const auto g = gensOf(h, 0);
    // Sample modes comes just before the closing sample ID.
    EXPECT_EQ(g[g.size() - 2], (Gen{Hydra::kSampleModes, c.mode})) << c.start;
  }
}

TEST(Dx8Hydra, ConversionErrors) {
  const Bytes wave16 = game_kit::pcmWave({1, 2}, 8000);
  // A range bound is stored in one byte, where 256 would turn into 0. The 8-bit case has no
  // instruments, so its error comes from converting the waves alone.
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"key range ending below its start",
       collection({instrument(0, 0, {region(60, 59, 0, 127, 0)}, "i")}, {wave16}),
       "Invalid key range in instrument"},
      {"key bound 256", collection({instrument(0, 0, {region(0, 256, 0, 127, 0)}, "i")}, {wave16}),
       "hydra.igen range error"},
      {"velocity bound 256", collection({instrument(0, 0, {region(0, 127, 0, 256, 0)}, "i")}, {wave16}),
       "hydra.igen range error"},
      {"an 8-bit wave",
       collection({},
                  {wave(chunk("fmt ", Pack().u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8)), Bytes(4, 0))}),
       "Unexpected DLS sample format"},
  };
  for (auto& c : cases) EXPECT_EQ(errorOf([&] { parse<Dx8::DlsCollection>(c.file); }), c.message) << c.what;
  // A velocity range that is not used is not checked.
  EXPECT_EQ(errorOf([&] {
              // Equal bounds count as a single velocity and are widened to 0..127, so 300 never
              // reaches the one-byte field.
              parse<Dx8::DlsCollection>(
                  collection({instrument(0, 0, {region(0, 127, 300, 300, 0)}, "i")}, {wave16}));
            }),
            "");
  // More generators than 16-bit indexes can reach.
  const std::vector<ConnectionSpec> many(70000, {0, 0, 519, 0, 65536});
  // The 70000 generators of this one region already pass 65535, the largest 16-bit index, so the
  // conversion has to throw and not let the index wrap.
  EXPECT_EQ(errorOf([&] {
              parse<Dx8::DlsCollection>(
                  collection({instrument(0, 0, {region(0, 127, 0, 127, 0)}, "i", many)}, {wave16}));
            }),
            "hydra table index overflow");
  EXPECT_EQ(Hydra::mkGeneratorOp(Hydra::EG1SustainLevel), Hydra::kSustainVolEnv);
  // 0 marks a destination that has no generator.
  EXPECT_EQ(Hydra::mkGeneratorOp(Hydra::Pitch), 0);
}

}  // namespace

namespace {

// A bank large enough to be converted on several threads: every wave lands whole at its own start,
// followed by its silent padding, whichever thread converted it and however the runs fall; waves
// of a few samples between the large ones and MS-ADPCM waves among them included.
TEST(Dx8Hydra, ALargeBanksPoolHoldsEveryWaveInPlace) {
  std::vector<Bytes> waves;
  std::vector<std::vector<int16_t>> expected;
  for (uint32_t w = 0; w < 90; ++w) {
    // Ten of the 90 waves are ADPCM. Of the rest, 20 have 3 samples and 60 have 120000 or more.
    if (w % 9 == 4) {
      const Bytes data = game_kit::adpcmStream(1, 512, 40 * 512, w);
      waves.push_back(wave(game_kit::adpcmFormat(1, 22050, 512), data));
      expected.push_back(game_kit::referenceAdpcmDecode(data, 1, 512));
      continue;
    }
    // Adding w makes the long waves differ in length, so their starts are not evenly spaced.
    std::vector<int16_t> samples(w % 3 == 1 ? 3 : 120000 + w);
    // The values wrap at 16 bits and begin differently from wave to wave, which shows up a wave
    // put in another's place: wave 9 starts at 71271 - 65536 = 5735.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(uint16_t(w * 7919 + i * 13));
    waves.push_back(wave(fmtPcm(1, 22050), game_kit::pcm16(samples)));
    // Moved only after the wave's bytes have been built from it.
    expected.push_back(std::move(samples));
  }
  const auto dls    = parse<Dx8::DlsCollection>(dlsFile({list("wvpl", waves)}));
  const Hydra& h    = dls.shData->hydra;
  size_t at         = 0;
  // Counting wrong waves gives one failure at the end in place of one per sample, of which there
  // are over seven million.
  size_t wrongWaves = 0;
  for (const auto& samples : expected) {
    bool same = true;
    for (size_t i = 0; i < samples.size(); ++i) same &= h.wdata[at + i] == float(samples[i]) / 32767.0f;
    for (size_t i = 0; i < 46; ++i) same &= h.wdata[at + samples.size() + i] == 0.0f;
    wrongWaves += same ? 0 : 1;
    at += samples.size() + 46;
  }
  // The lengths and paddings add up to the whole pool, so nothing follows the last wave.
  EXPECT_EQ(at, h.wdataSize);
  EXPECT_EQ(wrongWaves, 0u);
}

}  // namespace
