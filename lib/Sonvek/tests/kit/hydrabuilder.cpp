/*
 * Builds the SoundFont preset tables and sample pool in memory, so that a synth can be loaded
 * without a file. The builder collects samples, instruments and presets with their zones, and the
 * indices it hands out are what later calls use to link them. Its build step flattens all this
 * into record arrays that refer to each other by position and closes each array with a terminal
 * record. The result can then be viewed as a tsf_hydra or loaded into a tsf, which gets its own
 * copy of the pool.
 */
#include "hydrabuilder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sonvek_kit {
namespace {

constexpr int kSampleIdOper   = 53;
constexpr int kInstrumentOper = 41;
// Silent points placed after each sample, so that interpolation reading a little past the end does
// not run into the next sample.
constexpr size_t kPadding     = 46;

// Copies at most N - 1 characters over a zeroed field, so the name is always terminated: a 20-byte
// field keeps 19.
template <size_t N>
void setName(char (&dst)[N], const std::string& name) {
  std::memset(dst, 0, N);
  std::memcpy(dst, name.data(), std::min(name.size(), N - 1));
}

tsf_hydra_genamount amountOf(int v) {
  tsf_hydra_genamount a;
  a.shortAmount = int16_t(v);
  return a;
}

}  // namespace

GenSpec gen(int oper, int amount) {
  return {uint16_t(oper), amountOf(amount)};
}

GenSpec range(int oper, int lo, int hi) {
  tsf_hydra_genamount a;
  a.range.lo = uint8_t(lo);
  a.range.hi = uint8_t(hi);
  return {uint16_t(oper), a};
}

std::vector<float> sine(double hz, double rate, size_t count, float amplitude) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = amplitude * float(std::sin(2 * M_PI * hz * double(i) / rate));
  return v;
}

// `period` must not be 0. An odd period has the longer half low: 5 gives 2 points high, then 3
// low.
std::vector<float> square(size_t period, size_t count, float amplitude) {
  std::vector<float> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = (i % period) < period / 2 ? amplitude : -amplitude;
  return v;
}

std::vector<float> noise(size_t count, uint32_t seed, float amplitude) {
  std::vector<float> v(count);
  // The shifts below would keep a state of 0 at 0 forever, so seed 0 is replaced and gives the
  // same noise as seed 1.
  uint32_t x = seed ? seed : 1;
  for (size_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v[i] = amplitude * (float(x) / 2147483648.0f - 1.0f);
  }
  return v;
}

// After `seconds` the level is down to 1/e, about 37 percent. `seconds` is a divisor and must be
// above 0.
std::vector<float> decayingTone(double hz, double rate, size_t count, double seconds, float amplitude) {
  std::vector<float> v = sine(hz, rate, count, amplitude);
  for (size_t i = 0; i < count; ++i) v[i] *= float(std::exp(-double(i) / rate / seconds));
  return v;
}

// The result borrows the vectors' storage: it is valid only while this object lives and its
// vectors are not changed. The counts include the terminal records.
tsf_hydra Hydra::tables() const {
  tsf_hydra h{};
  h.phdr      = phdr.data();
  h.phdrCount = int(phdr.size());
  h.pbag      = pbag.data();
  h.pbagCount = int(pbag.size());
  h.pmod      = pmod.data();
  h.pmodCount = int(pmod.size());
  h.pgen      = pgen.data();
  h.pgenCount = int(pgen.size());
  h.inst      = inst.data();
  h.instCount = int(inst.size());
  h.ibag      = ibag.data();
  h.ibagCount = int(ibag.size());
  h.imod      = imod.data();
  h.imodCount = int(imod.size());
  h.igen      = igen.data();
  h.igenCount = int(igen.size());
  h.shdr      = shdr.data();
  h.shdrCount = int(shdr.size());
  return h;
}

// The caller owns the block and releases it with free(). An empty pool still allocates one float,
// because malloc(0) may return null.
float* Hydra::mallocPool() const {
  auto* p = static_cast<float*>(std::malloc(sizeof(float) * (pool.empty() ? 1 : pool.size())));
  if (p && !pool.empty()) std::memcpy(p, pool.data(), sizeof(float) * pool.size());
  return p;
}

int HydraBuilder::addSample(const SampleSpec& s) {
  samples_.push_back(s);
  return int(samples_.size() - 1);
}

int HydraBuilder::addInstrument(const std::string& name) {
  Owner o;
  o.name = name;
  instruments_.push_back(o);
  return int(instruments_.size() - 1);
}

void HydraBuilder::addZone(int instrument, int sample, std::vector<GenSpec> gens, std::vector<ModSpec> mods) {
  // The sample link has to be the zone's last generator, so it is added after the caller's own.
  gens.push_back(gen(kSampleIdOper, sample));
  instruments_.at(size_t(instrument)).zones.push_back({std::move(gens), std::move(mods)});
}

// Adds no sample link, so the caller decides whether and where one appears.
void HydraBuilder::addRawZone(int instrument, std::vector<GenSpec> gens, std::vector<ModSpec> mods) {
  instruments_.at(size_t(instrument)).zones.push_back({std::move(gens), std::move(mods)});
}

void HydraBuilder::addGlobalZone(int instrument, std::vector<GenSpec> gens, std::vector<ModSpec> mods) {
  Owner& o = instruments_.at(size_t(instrument));
  // Only the first zone of an instrument can be global, so it goes in front, whatever was added
  // before.
  o.zones.insert(o.zones.begin(), {std::move(gens), std::move(mods)});
  o.hasGlobal = true;
}

int HydraBuilder::addPreset(const std::string& name, int preset, int bank) {
  Owner o;
  o.name   = name;
  o.preset = preset;
  o.bank   = bank;
  presets_.push_back(o);
  return int(presets_.size() - 1);
}

void HydraBuilder::addPresetZone(int preset, int instrument, std::vector<GenSpec> gens) {
  // As with samples, the instrument link must come last in its zone.
  gens.push_back(gen(kInstrumentOper, instrument));
  presets_.at(size_t(preset)).zones.push_back({std::move(gens), {}});
}

void HydraBuilder::addPresetGlobalZone(int preset, std::vector<GenSpec> gens) {
  Owner& o = presets_.at(size_t(preset));
  o.zones.insert(o.zones.begin(), {std::move(gens), {}});
  o.hasGlobal = true;
}

// Changes nothing in the builder, so it can be called again after adding more. Positions are
// stored in 16 bits, so each zone, generator and modulator table has to stay below 65536 entries.
Hydra HydraBuilder::build() const {
  Hydra h;
  for (const SampleSpec& s : samples_) {
    tsf_hydra_shdr r{};
    setName(r.sampleName, s.name);
    // Positions are absolute in the shared pool, while the spec's loop points count from the
    // sample's start. If the first sample has 100 points, it spans 0 to 100 and the second starts
    // at 146, after the padding.
    r.start           = uint32_t(h.pool.size());
    r.end             = r.start + uint32_t(s.data.size());
    r.startLoop       = r.start + s.loopStart;
    r.endLoop         = r.start + s.loopEnd;
    r.sampleRate      = s.rate;
    r.originalPitch   = s.originalPitch;
    r.pitchCorrection = s.pitchCorrection;
    r.sampleType      = s.sampleType;
    h.shdr.push_back(r);
    h.pool.insert(h.pool.end(), s.data.begin(), s.data.end());
    h.pool.insert(h.pool.end(), kPadding, 0.0f);
  }
  tsf_hydra_shdr eos{};
  setName(eos.sampleName, "EOS");
  h.shdr.push_back(eos);

  for (const Owner& o : instruments_) {
    tsf_hydra_inst r{};
    setName(r.instName, o.name);
    // Taken before the zones are added, so it names the instrument's first bag; the next record's
    // value marks the end. Instruments with 2 and 1 zones get 0 and 2, and the terminal record
    // gets 3.
    r.instBagNdx = uint16_t(h.ibag.size());
    h.inst.push_back(r);
    for (const Zone& z : o.zones) {
      // The bag notes where its generators and modulators will start, so it has to be pushed
      // before them.
      h.ibag.push_back({uint16_t(h.igen.size()), uint16_t(h.imod.size())});
      for (const GenSpec& g : z.gens) h.igen.push_back({g.oper, g.amount});
      for (const ModSpec& m : z.mods)
        h.imod.push_back({m.source, m.destination, m.amount, m.amountSource, m.transform});
    }
  }
  tsf_hydra_inst eoi{};
  setName(eoi.instName, "EOI");
  // Without this record the last instrument's zones would have no end. The index is read before
  // the terminal bag is pushed, and that bag closes the last zone's generators in the same way.
  eoi.instBagNdx = uint16_t(h.ibag.size());
  h.inst.push_back(eoi);
  h.ibag.push_back({uint16_t(h.igen.size()), uint16_t(h.imod.size())});
  h.igen.push_back({0, amountOf(0)});
  h.imod.push_back({0, 0, 0, 0, 0});

  for (const Owner& o : presets_) {
    tsf_hydra_phdr r{};
    setName(r.presetName, o.name);
    r.preset       = uint16_t(o.preset);
    r.bank         = uint16_t(o.bank);
    r.presetBagNdx = uint16_t(h.pbag.size());
    h.phdr.push_back(r);
    // Modulators are not copied here: the preset functions leave them empty, so pmod holds just
    // its terminal record.
    for (const Zone& z : o.zones) {
      h.pbag.push_back({uint16_t(h.pgen.size()), uint16_t(h.pmod.size())});
      for (const GenSpec& g : z.gens) h.pgen.push_back({g.oper, g.amount});
    }
  }
  tsf_hydra_phdr eop{};
  setName(eop.presetName, "EOP");
  eop.presetBagNdx = uint16_t(h.pbag.size());
  h.phdr.push_back(eop);
  h.pbag.push_back({uint16_t(h.pgen.size()), uint16_t(h.pmod.size())});
  h.pgen.push_back({0, amountOf(0)});
  h.pmod.push_back({0, 0, 0, 0, 0});
  return h;
}

// The shortest complete chain: preset 0 in bank 0 with one zone, leading to one instrument with
// one zone and the sample.
Hydra singleZoneHydra(const SampleSpec& sample, std::vector<GenSpec> instrumentGens,
                      std::vector<GenSpec> presetGens, std::vector<ModSpec> mods) {
  HydraBuilder b;
  int s = b.addSample(sample);
  int i = b.addInstrument("inst");
  b.addZone(i, s, std::move(instrumentGens), std::move(mods));
  int p = b.addPreset("preset", 0, 0);
  b.addPresetZone(p, i, std::move(presetGens));
  return b.build();
}

tsf* loadSynth(const Hydra& hydra) {
  // Zeroed memory, so fields that are not set below start out as 0 or null.
  auto* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  if (!f) return nullptr;
  tsf_hydra t = hydra.tables();
  if (!tsf_load_presets(f, &t, hydra.poolSize())) {
    std::free(f);
    return nullptr;
  }
  // The copy lets the synth outlive `hydra`'s samples. The caller owns the returned synth.
  f->pool = hydra.mallocPool();
  return f;
}

}  // namespace sonvek_kit
