// Builds the preset tables of the synthesizer kit in memory: samples in one pool, instruments
// with zones, presets with zones, the terminal records appended as the format wants them.
#pragma once

#include <sonvek/tsf/tsf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonvek_kit {

struct GenSpec {
  uint16_t oper;
  tsf_hydra_genamount amount;
};
GenSpec gen(int oper, int amount);
GenSpec range(int oper, int lo, int hi);

struct ModSpec {
  uint16_t source, destination;
  int16_t amount;
  uint16_t amountSource = 0, transform = 0;
};

struct SampleSpec {
  std::string name = "sample";
  std::vector<float> data;
  uint32_t rate          = 44100;
  uint8_t originalPitch  = 60;
  int8_t pitchCorrection = 0;
  uint32_t loopStart     = 0;  // relative to the sample's start
  uint32_t loopEnd       = 0;
  uint16_t sampleType    = 1;
};

// Waveforms for fixtures.
std::vector<float> sine(double hz, double rate, size_t count, float amplitude = 0.5f);
std::vector<float> square(size_t period, size_t count, float amplitude = 0.5f);
std::vector<float> noise(size_t count, uint32_t seed, float amplitude = 0.5f);
std::vector<float> decayingTone(double hz, double rate, size_t count, double seconds, float amplitude = 0.5f);

// The built tables, owned here; tests may edit them before taking `tables()`.
struct Hydra {
  std::vector<tsf_hydra_phdr> phdr;
  std::vector<tsf_hydra_pbag> pbag;
  std::vector<tsf_hydra_pmod> pmod;
  std::vector<tsf_hydra_pgen> pgen;
  std::vector<tsf_hydra_inst> inst;
  std::vector<tsf_hydra_ibag> ibag;
  std::vector<tsf_hydra_imod> imod;
  std::vector<tsf_hydra_igen> igen;
  std::vector<tsf_hydra_shdr> shdr;
  std::vector<float> pool;

  tsf_hydra tables() const;
  // A copy of the pool from malloc, as the kit's close wants it.
  float* mallocPool() const;
  unsigned poolSize() const { return unsigned(pool.size()); }
};

class HydraBuilder {
 public:
  // Each sample is followed by 46 zero samples in the pool.
  int addSample(const SampleSpec& s);
  int addInstrument(const std::string& name);
  // A zone playing `sample`: kSampleID is appended after `gens`.
  void addZone(int instrument, int sample, std::vector<GenSpec> gens = {}, std::vector<ModSpec> mods = {});
  // The instrument's global zone, kept first whatever the order of calls.
  void addGlobalZone(int instrument, std::vector<GenSpec> gens, std::vector<ModSpec> mods = {});
  int addPreset(const std::string& name, int preset, int bank);
  // A zone selecting `instrument`: kInstrument is appended after `gens`.
  void addPresetZone(int preset, int instrument, std::vector<GenSpec> gens = {});
  void addPresetGlobalZone(int preset, std::vector<GenSpec> gens);
  // A zone written exactly as given (no generator appended).
  void addRawZone(int instrument, std::vector<GenSpec> gens, std::vector<ModSpec> mods = {});

  Hydra build() const;

 private:
  struct Zone {
    std::vector<GenSpec> gens;
    std::vector<ModSpec> mods;
  };
  struct Owner {
    std::string name;
    int preset = 0, bank = 0;
    bool hasGlobal = false;
    std::vector<Zone> zones;
  };
  std::vector<SampleSpec> samples_;
  std::vector<Owner> instruments_;
  std::vector<Owner> presets_;
};

// One instrument of one zone over `sample`, one preset (bank 0, program 0) selecting it.
Hydra singleZoneHydra(const SampleSpec& sample, std::vector<GenSpec> instrumentGens = {},
                      std::vector<GenSpec> presetGens = {}, std::vector<ModSpec> mods = {});

// A zero-filled synth from calloc with the tables loaded and a malloc'd pool handed over; null
// when the kit refuses (nothing stays allocated then).
tsf* loadSynth(const Hydra& hydra);

}  // namespace sonvek_kit
