// DLS collection to SoundFont tables: each instrument becomes a preset over one instrument, each
// region a zone, each wave a sample in one float pool.
#include "synth.h"
#include "synthseam.h"
#include "tsf/generators.h"

#include "util/text.h"

#include <cstdlib>
#include <cstring>

namespace {

// The kit's own generator and modulator-source numbers, so both sides of the tables agree.
using namespace sonvek::tsfkit;

// Wave padding the kit's interpolation may read past a sample's end.
constexpr uint64_t kWaveGuard = 46;
// Bag and generator indexes are 16 bits wide in the SoundFont tables.
constexpr uint64_t kMaxTableIndex = 65535;

using Src = DmDlsArticulatorSource;
using Dst = DmDlsArticulatorDestination;

// Takes the whole units from the 16.16 scale. 52428800 is 800 * 65536 and gives 800; -65536 is
// 0xFFFF0000, whose upper half 0xFFFF reads as -1. Going through unsigned types avoids shifting a
// negative number, and a fraction is dropped towards minus infinity.
int32_t amountOf(const DmDlsArticulatorConnection& c) {
  return int16_t(uint16_t(uint32_t(c.scale) >> 16));
}

// Both bounds are inclusive, and lo must not exceed hi.
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The amount is cut to 16 bits without a check, so callers have to clamp or split larger values
// first, as addZone does with loop positions.
tsf_hydra_igen generator(uint16_t oper, int32_t amount) {
  tsf_hydra_igen g{};
  g.genOper               = oper;
  g.genAmount.shortAmount = int16_t(amount);
  return g;
}

// The two bounds share the amount's storage with shortAmount, so a generator carries either a
// range or a number, never both.
tsf_hydra_igen rangeGenerator(uint16_t oper, uint8_t lo, uint8_t hi) {
  tsf_hydra_igen g{};
  g.genOper            = oper;
  g.genAmount.range.lo = lo;
  g.genAmount.range.hi = hi;
  return g;
}

// The generator a plain (uncontrolled) connection maps to; false when it maps to none.
bool generatorFor(const DmDlsArticulatorConnection& c, tsf_hydra_igen* out) {
  int32_t amount = amountOf(c);
  // Pitch is handled first because here the source, not the destination, selects the generator.
  // The depths are limited to 1200 cents, one octave either way.
  if (c.destination == DmDlsArticulatorDestination_PITCH) {
    switch (c.source) {
      case DmDlsArticulatorSource_LFO:
        *out = generator(kModLfoToPitch, clampTo(amount, -1200, 1200));
        return true;
      case DmDlsArticulatorSource_VIBRATO:
        *out = generator(kVibLfoToPitch, clampTo(amount, -1200, 1200));
        return true;
      case DmDlsArticulatorSource_EG2:
        *out = generator(kModEnvToPitch, clampTo(amount, -1200, 1200));
        return true;
      case DmDlsArticulatorSource_KEY_NUMBER:
        // Cents per key: the usual key tracking of 12800 gives the SoundFont default of 100.
        *out = generator(kScaleTuning, int32_t(int64_t(amount) * 100 / 12800));
        return true;
      // A pitch connection without a source also ends here; modulatorFor picks it up.
      default:
        return false;
    }
  }
  // Only the LFO may drive attenuation through a generator. A negative depth becomes 0 and
  // anything above 120 becomes 120.
  if (c.destination == DmDlsArticulatorDestination_ATTENUATION) {
    if (c.source != DmDlsArticulatorSource_LFO) return false;
    *out = generator(kModLfoToVolume, clampTo(amount, 0, 120));
    return true;
  }
  // From here on the destination alone names the generator, which holds only for a constant value.
  // Connections scaled by key or velocity are left to modulatorFor.
  if (c.source != DmDlsArticulatorSource_NONE) return false;
  uint16_t oper = 0;
  // Cases that only set oper pass their amount on unchanged below the switch; the two sustain
  // levels need converting and return on their own.
  switch (c.destination) {
    case DmDlsArticulatorDestination_PAN:
      oper = kPan;
      break;
    case DmDlsArticulatorDestination_CHORUS:
      oper = kChorusSend;
      break;
    case DmDlsArticulatorDestination_REVERB:
      oper = kReverbSend;
      break;
    case DmDlsArticulatorDestination_LFO_FREQUENCY:
      oper = kFreqModLFO;
      break;
    case DmDlsArticulatorDestination_LFO_START_DELAY:
      oper = kDelayModLFO;
      break;
    case DmDlsArticulatorDestination_VIB_FREQUENCY:
      oper = kFreqVibLFO;
      break;
    case DmDlsArticulatorDestination_VIB_START_DELAY:
      oper = kDelayVibLFO;
      break;
    case DmDlsArticulatorDestination_EG1_ATTACK_TIME:
      oper = kAttackVolEnv;
      break;
    case DmDlsArticulatorDestination_EG1_DECAY_TIME:
      oper = kDecayVolEnv;
      break;
    case DmDlsArticulatorDestination_EG1_RELEASE_TIME:
      oper = kReleaseVolEnv;
      break;
    case DmDlsArticulatorDestination_EG1_DELAY_TIME:
      oper = kDelayVolEnv;
      break;
    case DmDlsArticulatorDestination_EG1_HOLD_TIME:
      oper = kHoldVolEnv;
      break;
    // The source states the level that is held, SoundFont the drop from full level, so the scale
    // is turned round: 1000 becomes 0, 700 becomes 300 and 0 becomes 1000. Clamping first keeps
    // the result within 0 to 1000.
    case DmDlsArticulatorDestination_EG1_SUSTAIN_LEVEL:
      *out = generator(kSustainVolEnv, 1000 - clampTo(amount, 0, 1000));
      return true;
    case DmDlsArticulatorDestination_EG2_ATTACK_TIME:
      oper = kAttackModEnv;
      break;
    case DmDlsArticulatorDestination_EG2_DECAY_TIME:
      oper = kDecayModEnv;
      break;
    case DmDlsArticulatorDestination_EG2_RELEASE_TIME:
      oper = kReleaseModEnv;
      break;
    case DmDlsArticulatorDestination_EG2_DELAY_TIME:
      oper = kDelayModEnv;
      break;
    case DmDlsArticulatorDestination_EG2_HOLD_TIME:
      oper = kHoldModEnv;
      break;
    // The same reversal as for the volume envelope's sustain.
    case DmDlsArticulatorDestination_EG2_SUSTAIN_LEVEL:
      *out = generator(kSustainModEnv, 1000 - clampTo(amount, 0, 1000));
      return true;
    case DmDlsArticulatorDestination_FILTER_CUTOFF:
      oper = kInitialFilterFc;
      break;
    case DmDlsArticulatorDestination_FILTER_Q:
      oper = kInitialFilterQ;
      break;
    // A destination with no counterpart costs only this connection; the caller goes on with the
    // next one.
    default:
      Dm_report(DmLogLevel_DEBUG, "DmSynth: Unknown Instrument Generator: %d", int(c.destination));
      return false;
  }
  *out = generator(oper, amount);
  return true;
}

// Covers what a single generator cannot express: envelope times that vary with key or velocity,
// and pitch without a source. It is offered every connection, including those generatorFor has
// already converted, so the debug line at the end does not by itself mean that a connection was
// lost. The output is meaningful only when the result is true.
bool modulatorFor(const DmDlsArticulatorConnection& c, tsf_hydra_imod* out) {
  // DmSynth_insertGenerators skips these as well, so a connection with a control input adds
  // nothing to either list.
  if (c.control != DmDlsArticulatorSource_NONE) {
    Dm_report(DmLogLevel_DEBUG,
              "DmDls: File uses scaled controlled source articulators which SF2 does not support");
    return false;
  }
  int32_t amount = amountOf(c);
  *out           = tsf_hydra_imod{};
  // Returns true so that each case below can fill the record and leave in one statement. Fields it
  // does not set stay zero from the reset above.
  auto set       = [&](uint16_t source, uint16_t destination, int32_t value) {
    out->modSrcOper  = source;
    out->modDestOper = destination;
    out->modAmount   = int16_t(value);
    return true;
  };
  Src s = c.source;
  Dst d = c.destination;
  if (s == DmDlsArticulatorSource_NONE && d == DmDlsArticulatorDestination_PITCH)
    return set(kNone, kFineTune, -amount);
  // The key number may scale decay and hold times only; with another destination the connection
  // falls through to the report.
  if (s == DmDlsArticulatorSource_KEY_NUMBER) {
    if (d == DmDlsArticulatorDestination_EG1_DECAY_TIME) return set(kNoteOnKey, kDecayVolEnv, amount);
    if (d == DmDlsArticulatorDestination_EG2_DECAY_TIME) return set(kNoteOnKey, kDecayModEnv, amount);
    if (d == DmDlsArticulatorDestination_EG1_HOLD_TIME) return set(kNoteOnKey, kHoldVolEnv, amount);
    if (d == DmDlsArticulatorDestination_EG2_HOLD_TIME) return set(kNoteOnKey, kHoldModEnv, amount);
  }
  // Velocity may scale the attack times only.
  if (s == DmDlsArticulatorSource_KEY_ON_VELOCITY) {
    if (d == DmDlsArticulatorDestination_EG1_ATTACK_TIME) return set(kNoteOnVelocity, kAttackVolEnv, amount);
    if (d == DmDlsArticulatorDestination_EG2_ATTACK_TIME) return set(kNoteOnVelocity, kAttackModEnv, amount);
  }
  Dm_report(DmLogLevel_DEBUG, "DmDls: Unsupported scaled source connection block; source=%d, destination=%d",
            int(s), int(d));
  return false;
}

// Clears all 20 bytes and copies at most 19, so the name stays terminated; a name of 25 characters
// keeps its first 19.
void copyName(char (&out)[20], const char* name) {
  std::memset(out, 0, sizeof out);
  std::strncpy(out, DmInt_text(name), sizeof out - 1);
}

// The temporary tables; everything here comes from Dm_alloc and goes back at the end.
struct Tables {
  tsf_hydra_phdr* phdr = nullptr;
  tsf_hydra_pbag* pbag = nullptr;
  tsf_hydra_pmod* pmod = nullptr;
  tsf_hydra_pgen* pgen = nullptr;
  tsf_hydra_inst* inst = nullptr;
  tsf_hydra_ibag* ibag = nullptr;
  tsf_hydra_shdr* shdr = nullptr;
  // These two grow while zones are added, since their final size depends on the articulators. The
  // plain arrays are sized in advance and must not be written past the counted zones, instruments
  // and waves plus one terminal record.
  SFGeneratorList igen{};
  SFModulatorList imod{};
  // Decoded sample count per wave, with the same index as wave_table.
  uint64_t* waveLength = nullptr;

  // Runs on early returns and after success alike, so the finished synthesizer must not keep
  // pointers into these tables.
  ~Tables() {
    Dm_free(phdr);
    Dm_free(pbag);
    Dm_free(pmod);
    Dm_free(pgen);
    Dm_free(inst);
    Dm_free(ibag);
    Dm_free(shdr);
    Dm_free(waveLength);
    SFGeneratorList_free(&igen);
    SFModulatorList_free(&imod);
  }
};

// Callers add one for a terminal or spare entry, so count is at least 1 and a null result means
// that memory ran out, not that the table is empty.
template <typename T>
bool allocate(T** table, uint64_t count) {
  *table = static_cast<T*>(Dm_alloc(size_t(count) * sizeof(T)));
  return *table != nullptr;
}

// countZones and fillPresetsAndZones must both use this test: the first sizes the zone table, the
// second fills it, and a differing answer would write past its end. It also keeps the index into
// waveLength within bounds.
bool regionUsable(const DmDls* dls, const DmDlsRegion& region) {
  return dls->wave_table != nullptr && region.link_table_index < dls->wave_table_size;
}

// One zone's generators and modulators; false when a list could not grow.
bool addZone(Tables& t, const DmDlsInstrument& instrument, const DmDlsRegion& region) {
  const DmDlsWaveSample& sample = region.sample;
  // Each call is chained behind ok, so after the first failure nothing more is appended.
  auto gen = [&](tsf_hydra_igen g) { return SFGeneratorList_add(&t.igen, g) == DmResult_SUCCESS; };
  // SoundFont requires the key range to be a zone's first generator, with the velocity range
  // directly after it.
  bool ok  = gen(rangeGenerator(kKeyRange, uint8_t(region.range_low), uint8_t(region.range_high)));
  // A pair that is equal or reversed, such as 0 and 0, is taken as no restriction and gets the
  // full range below.
  if (region.velocity_low < region.velocity_high)
    ok = ok && gen(rangeGenerator(kVelRange, uint8_t(region.velocity_low), uint8_t(region.velocity_high)));
  else
    ok = ok && gen(rangeGenerator(kVelRange, 0, 127));
  if (region.key_group != 0) ok = ok && gen(generator(kExclusiveClass, region.key_group));
  ok = ok && gen(generator(kOverridingRootKey, sample.unity_note));
  ok = ok && gen(generator(kFineTune, 0));
  // Gain and attenuation point in opposite directions, hence the sign: a gain of -100 * 65536
  // gives an attenuation of 100.
  ok = ok && gen(generator(kInitialAttenuation, -(sample.gain >> 16)));

  // The loop is kept inside its wave; one that ends up empty plays unlooped.
  uint64_t length    = t.waveLength[region.link_table_index];
  uint64_t loopStart = sample.loop_start < length ? sample.loop_start : length;
  // Added in 64 bits so that large file values cannot wrap round. In a wave of 1000 samples, a
  // loop from 900 with length 200 ends at 1100 and is cut to 1000; one starting at 1200 has both
  // ends at 1000 and is dropped.
  uint64_t loopEnd   = uint64_t(sample.loop_start) + sample.loop_length;
  if (loopEnd > length) loopEnd = length;
  bool loops = sample.looping && loopEnd > loopStart;
  if (loops) {
    // Generator amounts are signed 16-bit numbers, so a position is split into a fine part and a
    // count of 32768-sample steps: 100000 becomes 1696 and 3. Positions are relative to the wave's
    // start because fillSamples sets both loop points of the sample header there.
    ok = ok && gen(generator(kStartLoopOffset, int32_t(loopStart % 32768)));
    ok = ok && gen(generator(kStartLoopOffsetCoarse, int32_t(loopStart / 32768)));
    ok = ok && gen(generator(kEndLoopOffset, int32_t(loopEnd % 32768)));
    ok = ok && gen(generator(kEndLoopOffsetCoarse, int32_t(loopEnd / 32768)));
  }
  // The SoundFont modes are 0 for no loop, 1 for a loop that continues through the release, and 3
  // for a loop that ends at key release and then plays the rest of the wave.
  ok = ok && gen(generator(kSampleModes, !loops ? 0 : (sample.loop_with_release ? 3 : 1)));

  const DmDlsArticulator* articulators = region.articulators;
  uint32_t articulatorCount            = region.articulator_count;
  // The instrument's articulators replace missing ones; they are never added to a region's own.
  if (articulatorCount == 0 || articulators == nullptr) {
    articulators     = instrument.articulators;
    articulatorCount = instrument.articulators != nullptr ? instrument.articulator_count : 0;
  }
  for (uint32_t a = 0; ok && a < articulatorCount; ++a) {
    // The insert functions take a non-const pointer but only read the articulator.
    auto* articulator = const_cast<DmDlsArticulator*>(&articulators[a]);
    ok                = DmSynth_insertGenerators(&t.igen, articulator) == DmResult_SUCCESS &&
         DmSynth_insertModulators(&t.imod, articulator) == DmResult_SUCCESS;
  }
  // SoundFont ends an instrument zone with its sample generator, so this has to come after the
  // articulators. The wave index serves as the sample number because fillSamples writes one header
  // per wave in the same order.
  return ok && gen(generator(kSampleID, int32_t(region.link_table_index)));
}

// The pool's layout: every wave's decoded length, each followed by the guard.
DmResult measureWaves(const DmDls* dls, uint32_t waves, Tables& t, uint64_t* poolSamples) {
  // The extra entry keeps the request above zero bytes when there are no waves.
  if (!allocate(&t.waveLength, uint64_t(waves) + 1)) return DmResult_MEMORY_EXHAUSTED;
  *poolSamples = 0;
  for (uint32_t w = 0; w < waves; ++w) {
    // With a null output the decoder only counts. A wave of 1000 samples takes 1046 places in the
    // pool once the guard is added.
    t.waveLength[w] = DmDls_decodeSamples(&dls->wave_table[w], nullptr, 0);
    *poolSamples += t.waveLength[w] + kWaveGuard;
  }
  // Within this limit every pool offset fits the 32-bit header fields and the sample count handed
  // to the loader.
  if (*poolSamples > 0x7FFFFFFF) {
    Dm_report(DmLogLevel_ERROR, "DmSynth: DLS collection too large for the synthesizer");
    return DmResult_FILE_CORRUPT;
  }
  return DmResult_SUCCESS;
}

// Zones are the regions whose wave exists; the others are reported and left out.
uint64_t countZones(const DmDls* dls, uint32_t instruments) {
  uint64_t zones = 0;
  for (uint32_t j = 0; j < instruments; ++j) {
    const DmDlsInstrument& instrument = dls->instruments[j];
    // A null region array counts as no regions, whatever region_count says.
    for (uint32_t r = 0; instrument.regions != nullptr && r < instrument.region_count; ++r) {
      if (regionUsable(dls, instrument.regions[r])) {
        ++zones;
      } else {
        Dm_report(DmLogLevel_WARN, "DmSynth: Skipping region %u of instrument '%s': wave %u does not exist",
                  unsigned(r), DmInt_text(instrument.info.inam),
                  unsigned(instrument.regions[r].link_table_index));
      }
    }
  }
  return zones;
}

// Walks the waves with the same step as measureWaves, length plus guard, so the last write stays
// inside the pool. The guards are not written and keep the zeros the pool was allocated with.
void fillSamples(const DmDls* dls, uint32_t waves, Tables& t, float* pool) {
  uint64_t offset = 0;
  for (uint32_t w = 0; w < waves; ++w) {
    const DmDlsWave& wave = dls->wave_table[w];
    tsf_hydra_shdr& h     = t.shdr[w];
    copyName(h.sampleName, wave.info.inam);
    h.start      = uint32_t(offset);
    // The end is exclusive: it is the index of the first guard sample.
    h.end        = uint32_t(offset + t.waveLength[w]);
    // Both loop points sit at the start, so the loop generators of each zone can hold complete
    // positions and regions sharing a wave can loop differently.
    h.startLoop  = h.start;
    h.endLoop    = h.start;
    h.sampleRate = wave.samples_per_second;
    // In SoundFont, type 1 is a mono sample.
    h.sampleType = 1;
    DmDls_decodeSamples(&wave, pool + offset, size_t(t.waveLength[w]));
    offset += t.waveLength[w] + kWaveGuard;
  }
  // The terminal header sits behind the last wave, which is why the table has waves + 1 entries.
  copyName(t.shdr[waves].sampleName, "EOS");
}

DmResult tooManyArticulations() {
  Dm_report(DmLogLevel_ERROR, "DmSynth: DLS collection has too many articulations for SoundFont tables");
  return DmResult_FILE_CORRUPT;
}

// Presets, instruments and their zones, with the terminal records.
DmResult fillPresetsAndZones(const DmDls* dls, uint32_t instruments, uint64_t zones, Tables& t) {
  // Runs across all instruments, since their zones lie in one shared table.
  uint64_t zone = 0;
  for (uint32_t j = 0; j < instruments; ++j) {
    const DmDlsInstrument& instrument = dls->instruments[j];
    tsf_hydra_phdr& p                 = t.phdr[j];
    copyName(p.presetName, instrument.info.inam);
    p.preset       = uint16_t(instrument.patch);
    // Bank 128 is the usual SoundFont place for percussion. A bank of 0x80000000 gives 128, and a
    // plain bank of 1 stays 1.
    p.bank         = (instrument.bank & DmDls_DRUM_KIT) != 0 ? 128 : uint16_t(instrument.bank & 0xFFFF);
    // Each preset has exactly one bag and one generator, so preset, bag, generator and instrument
    // all share the index j.
    p.presetBagNdx = uint16_t(j);
    t.pbag[j]      = tsf_hydra_pbag{uint16_t(j), 0};
    t.pgen[j]      = generator(kInstrument, int32_t(j));
    copyName(t.inst[j].instName, instrument.info.inam);
    // Stored before the regions are walked. An instrument's zones end where the next record
    // starts, so one without usable regions gets the same start as its successor and has no zones.
    t.inst[j].instBagNdx = uint16_t(zone);
    for (uint32_t r = 0; instrument.regions != nullptr && r < instrument.region_count; ++r) {
      // countZones has already reported these.
      if (!regionUsable(dls, instrument.regions[r])) continue;
      // Checked before the casts below, which would otherwise wrap to a wrong index without
      // notice.
      if (t.igen.length > kMaxTableIndex || t.imod.length > kMaxTableIndex) return tooManyArticulations();
      // The list lengths mark where this zone begins, so they must be read before addZone appends
      // to the lists.
      t.ibag[zone] = tsf_hydra_ibag{uint16_t(t.igen.length), uint16_t(t.imod.length)};
      if (!addZone(t, instrument, instrument.regions[r])) return DmResult_MEMORY_EXHAUSTED;
      ++zone;
    }
  }
  // The empty closing records give the last zone an end to refer to and keep the modulator list
  // from being empty.
  if (SFGeneratorList_add(&t.igen, tsf_hydra_igen{}) != DmResult_SUCCESS ||
      SFModulatorList_add(&t.imod, tsf_hydra_imod{}) != DmResult_SUCCESS)
    return DmResult_MEMORY_EXHAUSTED;
  // The terminal record's index is the length minus one, so a list of 65536 entries still fits.
  if (t.igen.length - 1 > kMaxTableIndex || t.imod.length - 1 > kMaxTableIndex) return tooManyArticulations();
  copyName(t.phdr[instruments].presetName, "EOP");
  t.phdr[instruments].presetBagNdx = uint16_t(instruments);
  t.pbag[instruments]              = tsf_hydra_pbag{uint16_t(instruments), 0};
  copyName(t.inst[instruments].instName, "EOI");
  t.inst[instruments].instBagNdx = uint16_t(zones);
  // Closes the last zone by pointing at the two terminal records. It lands directly behind the
  // filled zones because the loop above wrote exactly the number that countZones found.
  t.ibag[zones]                  = tsf_hydra_ibag{uint16_t(t.igen.length - 1), uint16_t(t.imod.length - 1)};
  return DmResult_SUCCESS;
}

// Only borrows the tables, so t has to outlive the load. Counts include the terminal records; the
// two lists already contain theirs and need no extra one.
tsf_hydra hydraOf(const Tables& t, uint32_t instruments, uint64_t zones, uint32_t waves) {
  tsf_hydra hydra{};
  hydra.phdr      = t.phdr;
  hydra.phdrCount = int(instruments + 1);
  hydra.pbag      = t.pbag;
  hydra.pbagCount = int(instruments + 1);
  hydra.pmod      = t.pmod;
  hydra.pmodCount = 1;
  hydra.pgen      = t.pgen;
  hydra.pgenCount = int(instruments + 1);
  hydra.inst      = t.inst;
  hydra.instCount = int(instruments + 1);
  hydra.ibag      = t.ibag;
  hydra.ibagCount = int(zones + 1);
  hydra.imod      = t.imod.data;
  hydra.imodCount = int(t.imod.length);
  hydra.igen      = t.igen.data;
  hydra.igenCount = int(t.igen.length);
  hydra.shdr      = t.shdr;
  hydra.shdrCount = int(waves + 1);
  return hydra;
}

// Shared by all conversions and read without a lock, so it should be changed only while none is
// running.
DmInt_LoadPresets gLoadPresets = tsf_load_presets;

}  // namespace

// Null puts the kit's own loader back.
extern "C" void DmInt_setLoadPresets(DmInt_LoadPresets load) {
  gLoadPresets = load != nullptr ? load : tsf_load_presets;
}

// Lets a caller remember the current loader and restore it afterwards.
extern "C" DmInt_LoadPresets DmInt_getLoadPresets(void) {
  return gLoadPresets;
}

// Appends in connection order and skips what has no generator. If the list cannot grow, the
// entries added so far stay in it, and the caller discards the whole list.
extern "C" DmResult DmSynth_insertGenerators(SFGeneratorList* list, DmDlsArticulator* articulator) {
  if (list == nullptr || articulator == nullptr) return DmResult_INVALID_ARGUMENT;
  for (uint32_t i = 0; articulator->connections != nullptr && i < articulator->connection_count; ++i) {
    const DmDlsArticulatorConnection& c = articulator->connections[i];
    // generatorFor does not look at the control input, so it has to be ruled out here.
    if (c.control != DmDlsArticulatorSource_NONE) continue;
    tsf_hydra_igen g;
    if (!generatorFor(c, &g)) continue;
    DmResult result = SFGeneratorList_add(list, g);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

// Needs no control check of its own, as modulatorFor makes it.
extern "C" DmResult DmSynth_insertModulators(SFModulatorList* list, DmDlsArticulator* articulator) {
  if (list == nullptr || articulator == nullptr) return DmResult_INVALID_ARGUMENT;
  for (uint32_t i = 0; articulator->connections != nullptr && i < articulator->connection_count; ++i) {
    tsf_hydra_imod m;
    if (!modulatorFor(articulator->connections[i], &m)) continue;
    DmResult result = SFModulatorList_add(list, m);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

// Measures and counts first, then allocates, fills the tables, decodes the waves and loads. The
// later steps rely on the sizes found by the earlier ones, so the order matters. The output is
// null on failure, except that invalid arguments leave it untouched.
extern "C" DmResult DmSynth_createTsfForDls(DmDls* dls, tsf** out) {
  if (dls == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  *out = nullptr;
  Tables t;
  // Both lists are initialised before the first return that follows, because the destructor of
  // Tables frees them.
  SFGeneratorList_init(&t.igen);
  SFModulatorList_init(&t.imod);

  // A missing table counts as empty, so the loops below need no null test of their own.
  uint32_t waves       = dls->wave_table != nullptr ? dls->wave_table_size : 0;
  uint32_t instruments = dls->instruments != nullptr ? dls->instrument_count : 0;
  uint64_t poolSamples = 0;
  DmResult result      = measureWaves(dls, waves, t, &poolSamples);
  if (result != DmResult_SUCCESS) return result;
  uint64_t zones = countZones(dls, instruments);
  // Must precede the allocations: it keeps the 16-bit bag indexes valid and also the 32-bit
  // additions of one below from wrapping. At most 65534 instruments pass.
  if (uint64_t(instruments) + 1 > kMaxTableIndex || zones + 1 > kMaxTableIndex) {
    Dm_report(DmLogLevel_ERROR,
              "DmSynth: DLS collection has too many instruments or regions for SoundFont tables");
    return DmResult_FILE_CORRUPT;
  }
  if (!allocate(&t.phdr, instruments + 1) || !allocate(&t.pbag, instruments + 1) || !allocate(&t.pmod, 1) ||
      !allocate(&t.pgen, instruments + 1) || !allocate(&t.inst, instruments + 1) ||
      !allocate(&t.ibag, zones + 1) || !allocate(&t.shdr, uint64_t(waves) + 1))
    return DmResult_MEMORY_EXHAUSTED;
  result = fillPresetsAndZones(dls, instruments, zones, t);
  if (result != DmResult_SUCCESS) return result;

  // The synthesizer and its pool belong to the kit once loaded, and the kit frees both with free().
  auto* pool = static_cast<float*>(std::calloc(size_t(poolSamples > 0 ? poolSamples : 1), sizeof(float)));
  auto* syn  = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  // One of the two may have succeeded; free accepts null, so both can be released without asking
  // which.
  if (pool == nullptr || syn == nullptr) {
    std::free(pool);
    std::free(syn);
    return DmResult_MEMORY_EXHAUSTED;
  }
  fillSamples(dls, waves, t, pool);
  tsf_hydra hydra = hydraOf(t, instruments, zones, waves);
  // Zero means failure. The pool has not been attached to the synthesizer yet, so both have to be
  // freed separately here.
  if (gLoadPresets(syn, &hydra, unsigned(poolSamples)) == 0) {
    std::free(syn);
    std::free(pool);
    Dm_report(DmLogLevel_ERROR, "DmSynth: Failed to load tsf presets");
    return DmResult_MEMORY_EXHAUSTED;
  }
  // Attached only after a successful load; from here on, freeing the synthesizer through the kit
  // releases the pool too.
  syn->pool = pool;
  *out      = syn;
  return DmResult_SUCCESS;
}
