#pragma once

#include <sonvek/tsf/tsf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Dx8 {

class DlsCollection;
class Wave;

// A DLS collection converted into the nine SoundFont preset tables and one pool of float samples,
// and the few kit calls the player makes on synthesizer instances built from them.
class Hydra final {
 public:
  enum Generator : uint8_t {
    kAttackModEnv  = 26,
    kDecayModEnv   = 28,
    kSustainModEnv = 29,
    kReleaseModEnv = 30,
    kAttackVolEnv  = 34,
    kDecayVolEnv   = 36,
    kSustainVolEnv = 37,
    kReleaseVolEnv = 38,
    kKeyRange      = 43,
    kVelRange      = 44,
    kSampleID      = 53,
    kSampleModes   = 54,
  };
  static constexpr uint16_t kInstrumentGenerator = 41;

  enum ArticulatorDestination : uint16_t {
    None            = 0,
    Attenuation     = 1,
    Pitch           = 3,
    Pan             = 4,
    LFOFrequency    = 260,
    LFOStartDelay   = 261,
    EG1AttachTime   = 518,
    EG1DecayTime    = 519,
    EG1ReleaseTime  = 521,
    EG1SustainLevel = 522,
    EG2AttachTime   = 778,
    EG2DecayTime    = 779,
    EG2ReleaseTime  = 781,
    EG2SustainLevel = 782,
  };

  Hydra(const DlsCollection& dls, const std::vector<Wave>& wave);

  // A new kit instance over these tables; the pool stays the hydra's (close it with finalize).
  // Null when the kit refuses the tables or is out of memory.
  tsf* toTsf() const;

  static void finalize(tsf* f);
  static bool hasNotes(tsf* f);
  static void noteOn(tsf* f, int presetIndex, int key, float velocity);
  static void noteOff(tsf* f, int presetIndex, int key);
  // Notes on a channel take its pan; notes started by preset index belong to none and stay centred.
  static bool channelSetPreset(tsf* f, int channel, int bank, int presetNumber);
  static void channelNoteOn(tsf* f, int channel, int key, float velocity);
  static void channelNoteOff(tsf* f, int channel, int key);
  static int presetIndex(const tsf* f, int bank, int presetNumber);
  static void renderFloat(tsf* f, float* buffer, int frames, int mixing);
  static bool channelSetPan(tsf* f, int channel, float pan);
  static void setOutput(tsf* f, int sampleRate, float globalGainDb);
  static uint16_t mkGeneratorOp(uint16_t destination);

  std::vector<tsf_hydra_phdr> phdr;
  std::vector<tsf_hydra_pbag> pbag;
  std::vector<tsf_hydra_pmod> pmod;
  std::vector<tsf_hydra_pgen> pgen;
  std::vector<tsf_hydra_inst> inst;
  std::vector<tsf_hydra_ibag> ibag;
  std::vector<tsf_hydra_imod> imod;
  std::vector<tsf_hydra_igen> igen;
  std::vector<tsf_hydra_shdr> shdr;
  // The pool comes from the C heap: a large one in whole huge pages where the system has them.
  struct PoolDeleter {
    void operator()(float* p) const;
  };
  using Pool = std::unique_ptr<float[], PoolDeleter>;
  Pool wdata;
  size_t wdataSize = 0;

 private:
  static Pool allocPool(size_t count);
  static Pool allocSamples(const std::vector<Wave>& wave, std::vector<tsf_hydra_shdr>& smp, size_t& count);
};

// Instrument generators; a range bound above 255 throws "hydra.igen range error".
tsf_hydra_igen mkIgen(uint16_t op, uint16_t lo, uint16_t hi);
tsf_hydra_igen mkIgen(uint16_t op, uint16_t amount);

}  // namespace Dx8
