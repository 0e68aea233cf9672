// tsf_load_presets: checks the tables like a file reader would, then copies them into zones that
// already hold their global defaults, so a note only has to add preset and instrument amounts.
#include "state.h"

#include <cstring>
#include <new>

using namespace sonvek::tsfkit;

namespace {

// Each count includes the terminal record, so 1 is the smallest valid table: it holds no real
// entries, only the end marker.
bool tableOk(const void* p, int count) {
  return p != nullptr && count >= 1;
}

// Every index lies within `target` records and none runs backwards.
template <typename Record, typename Get>
bool indicesOk(const Record* table, int count, int target, Get get) {
  // The bound is strict because the builders read one bag past a zone to find where it ends. With
  // 5 target records, indices 0 to 4 pass and 5 is refused, so reading record `b + 1` stays inside
  // the table.
  int previous = 0;
  for (int i = 0; i < count; ++i) {
    int idx = get(table[i]);
    if (idx < previous || idx >= target) return false;
    previous = idx;
  }
  return true;
}

bool tablesOk(const tsf_hydra& h) {
  if (!tableOk(h.phdr, h.phdrCount) || !tableOk(h.pbag, h.pbagCount) || !tableOk(h.pmod, h.pmodCount) ||
      !tableOk(h.pgen, h.pgenCount) || !tableOk(h.inst, h.instCount) || !tableOk(h.ibag, h.ibagCount) ||
      !tableOk(h.imod, h.imodCount) || !tableOk(h.igen, h.igenCount) || !tableOk(h.shdr, h.shdrCount))
    return false;
  // Order matters as much as range: a zone's end is the next record's index, so indices that ran
  // backwards would give negative lengths, which turn huge when stored as unsigned modulator
  // counts.
  return indicesOk(h.phdr, h.phdrCount, h.pbagCount,
                   [](const tsf_hydra_phdr& r) { return int(r.presetBagNdx); }) &&
         indicesOk(h.pbag, h.pbagCount, h.pgenCount, [](const tsf_hydra_pbag& r) { return int(r.genNdx); }) &&
         indicesOk(h.pbag, h.pbagCount, h.pmodCount, [](const tsf_hydra_pbag& r) { return int(r.modNdx); }) &&
         indicesOk(h.inst, h.instCount, h.ibagCount,
                   [](const tsf_hydra_inst& r) { return int(r.instBagNdx); }) &&
         indicesOk(h.ibag, h.ibagCount, h.igenCount,
                   [](const tsf_hydra_ibag& r) { return int(r.instGenNdx); }) &&
         indicesOk(h.ibag, h.ibagCount, h.imodCount,
                   [](const tsf_hydra_ibag& r) { return int(r.instModNdx); });
}

// Returns raw storage with no constructors run, so the copy and build steps must write each field
// that is read later. A count of 0 still asks for one element, which leaves null to mean failure
// and not an empty table.
template <typename T>
T* allocArray(tsf_state& s, size_t count) {
  return static_cast<T*>(kitAlloc(s.heap, sizeof(T) * (count ? count : 1)));
}

// Serves preset and instrument zones alike, since both generator records are the same type. Any
// operator other than `kKeyRange` is taken as a velocity range, so callers must filter first.
void applyRange(KeyVelRange& r, const tsf_hydra_pgen& g) {
  if (g.genOper == kKeyRange) {
    r.keyLo = g.genAmount.range.lo;
    r.keyHi = g.genAmount.range.hi;
  } else {
    r.velLo = g.genAmount.range.lo;
    r.velHi = g.genAmount.range.hi;
  }
}

bool rangeSane(const KeyVelRange& r) {
  return r.keyLo <= r.keyHi && r.velLo <= r.velHi;
}

// Generators of one zone, in order: a later one of the same operator replaces an earlier one.
void applyInstrumentGenerators(const tsf_hydra& h, int first, int last, int16_t* gen, KeyVelRange& range) {
  for (int i = first; i < last; ++i) {
    const tsf_hydra_igen& g = h.igen[i];
    // Ranges go to `range` and not to the generator array, while the links to an instrument or a
    // sample are left for the zone builder to read.
    if (g.genOper == kKeyRange || g.genOper == kVelRange)
      applyRange(range, g);
    else if (g.genOper < kGeneratorCount && g.genOper != kInstrument && g.genOper != kSampleID)
      gen[g.genOper] = g.genAmount.shortAmount;
  }
}

void applyPresetGenerators(const tsf_hydra& h, int first, int last, int16_t* gen, KeyVelRange& range) {
  for (int i = first; i < last; ++i) {
    const tsf_hydra_pgen& g = h.pgen[i];
    // Operators that are not additive are dropped here. Their slots stay 0 in the preset zone, and
    // `resolve` does not add them either.
    if (g.genOper == kKeyRange || g.genOper == kVelRange)
      applyRange(range, g);
    else if (isAdditiveGenerator(g.genOper))
      gen[g.genOper] = g.genAmount.shortAmount;
  }
}

void copySamples(tsf_state& s, const tsf_hydra& h, unsigned poolSamples) {
  for (uint32_t i = 0; i < s.sampleCount; ++i) {
    const tsf_hydra_shdr& r = h.shdr[i];
    Sample& smp             = s.samples[i];
    smp.start               = r.start;
    smp.end                 = r.end;
    smp.startLoop           = r.startLoop;
    smp.endLoop             = r.endLoop;
    smp.rate                = r.sampleRate;
    smp.originalPitch       = r.originalPitch;
    smp.pitchCorrection     = r.pitchCorrection;
    // An unplayable sample keeps its slot so that later sample numbers still match the table;
    // `buildInstruments` drops the zones that use it. In a pool of 1000, an end of 1000 passes and
    // 1001 fails. Loop points are not judged here, because `Voice::start` clamps them.
    smp.playable            = r.start < r.end && r.end <= poolSamples && r.sampleRate > 0;
  }
}

// Copies the whole table in its original order, so the modulator indices held in the bags can be
// used unchanged as spans into `s.modulators`.
void copyModulators(tsf_state& s, const tsf_hydra& h) {
  for (uint32_t i = 0; i < s.modulatorCount; ++i) {
    const tsf_hydra_imod& r = h.imod[i];
    s.modulators[i]         = {r.modSrcOper, r.modDestOper, r.modAmtSrcOper, r.modTransOper, r.modAmount};
  }
}

void buildInstruments(tsf_state& s, const tsf_hydra& h) {
  for (uint32_t i = 0; i < s.instrumentCount; ++i) {
    Instrument& inst = s.instruments[i];
    // Zones of all instruments share one array. Instruments are built in order, so each one owns
    // the unbroken run that starts at the count reached so far.
    inst.firstZone   = s.instrumentZoneCount;
    inst.zoneCount   = 0;
    int bagFirst = h.inst[i].instBagNdx, bagEnd = h.inst[i + 1].instBagNdx;

    int16_t globalGen[kGeneratorCount];
    for (int g = 0; g < kGeneratorCount; ++g) globalGen[g] = int16_t(generatorDefault(g));
    KeyVelRange globalRange;
    ModulatorSpan globalMods;

    for (int b = bagFirst; b < bagEnd; ++b) {
      int genFirst = h.ibag[b].instGenNdx, genEnd = h.ibag[b + 1].instGenNdx;
      int modFirst = h.ibag[b].instModNdx, modEnd = h.ibag[b + 1].instModNdx;
      // The sample link counts only as the last generator of a zone. An empty zone has no last
      // generator, hence the length test before the read.
      bool hasSample = genEnd > genFirst && h.igen[genEnd - 1].genOper == kSampleID;
      if (!hasSample) {
        // Only the first zone can be global. Its generators and range become the starting values
        // for the zones after it, and its modulators are kept as a separate span. A later zone
        // without a sample is ignored.
        if (b == bagFirst) {
          applyInstrumentGenerators(h, genFirst, genEnd, globalGen, globalRange);
          globalMods = {uint32_t(modFirst), uint32_t(modEnd - modFirst)};
        }
        continue;
      }
      uint32_t sample = h.igen[genEnd - 1].genAmount.wordAmount;
      if (sample >= s.sampleCount || !s.samples[sample].playable) continue;
      // The slot is filled before it is counted. If the range turns out empty, the count stays put
      // and the next zone overwrites it. Bag ranges of successive instruments do not overlap, so
      // the array sized by `ibagCount` cannot overflow.
      InstrumentZone& z = s.instrumentZones[s.instrumentZoneCount];
      std::memcpy(z.gen, globalGen, sizeof globalGen);
      z.range = globalRange;
      applyInstrumentGenerators(h, genFirst, genEnd, z.gen, z.range);
      // A range such as keys 60 to 50 can match no note, so the zone is not kept.
      if (!rangeSane(z.range)) continue;
      z.sample           = sample;
      z.globalModulators = globalMods;
      z.ownModulators    = {uint32_t(modFirst), uint32_t(modEnd - modFirst)};
      ++s.instrumentZoneCount;
      ++inst.zoneCount;
    }
  }
}

void buildPresets(tsf_state& s, const tsf_hydra& h) {
  for (uint32_t i = 0; i < s.presetCount; ++i) {
    const tsf_hydra_phdr& r = h.phdr[i];
    Preset& p               = s.presets[i];
    // The source name may fill all 20 bytes without a terminator; the 21st byte supplies it.
    std::memcpy(p.name, r.presetName, 20);
    p.name[20]   = 0;
    p.preset     = r.preset;
    p.bank       = r.bank;
    p.firstZone  = s.presetZoneCount;
    p.zoneCount  = 0;
    int bagFirst = r.presetBagNdx, bagEnd = h.phdr[i + 1].presetBagNdx;

    // Starts from zero and not from the generator defaults, because these amounts are added to
    // instrument zones that already contain the defaults.
    int16_t globalGen[kGeneratorCount] = {};
    KeyVelRange globalRange;
    for (int b = bagFirst; b < bagEnd; ++b) {
      int genFirst = h.pbag[b].genNdx, genEnd = h.pbag[b + 1].genNdx;
      bool hasInstrument = genEnd > genFirst && h.pgen[genEnd - 1].genOper == kInstrument;
      if (!hasInstrument) {
        if (b == bagFirst) applyPresetGenerators(h, genFirst, genEnd, globalGen, globalRange);
        continue;
      }
      uint32_t instrument = h.pgen[genEnd - 1].genAmount.wordAmount;
      // The instrument is checked against the count without the terminal record. `startNote`
      // relies on this when it indexes `s.instruments` unchecked.
      if (instrument >= s.instrumentCount) continue;
      PresetZone& z = s.presetZones[s.presetZoneCount];
      std::memcpy(z.gen, globalGen, sizeof globalGen);
      z.range = globalRange;
      applyPresetGenerators(h, genFirst, genEnd, z.gen, z.range);
      if (!rangeSane(z.range)) continue;
      z.instrument = instrument;
      ++s.presetZoneCount;
      ++p.zoneCount;
    }
  }
}

}  // namespace

// Refuses a synth that is already loaded, and attaches the new state only once it is complete, so
// a failed load leaves `f` as it was.
extern "C" int tsf_load_presets(tsf* f, const tsf_hydra* hydra, unsigned int pool_samples) {
  if (!f || !hydra || f->state || !tablesOk(*hydra)) return 0;
  const tsf_hydra& h = *hydra;

  // The tally lives inside the state, which does not exist yet. A local one counts the first
  // allocation and is then copied in, so the state's own block is part of the tally.
  KitHeap heap;
  void* block = kitAlloc(heap, sizeof(tsf_state));
  if (!block) return 0;
  tsf_state* s = new (block) tsf_state();
  s->heap      = heap;

  s->poolSamples     = pool_samples;
  // The terminal record is left out of the counts but still read by the builders: the last preset
  // finds its end in record `i + 1`.
  s->presetCount     = uint32_t(h.phdrCount - 1);
  s->instrumentCount = uint32_t(h.instCount - 1);
  s->sampleCount     = uint32_t(h.shdrCount - 1);
  s->modulatorCount  = uint32_t(h.imodCount);
  s->presets         = allocArray<Preset>(*s, s->presetCount);
  // The bag count is an upper limit on the zones, since a bag yields at most one zone and some
  // yield none.
  s->presetZones     = allocArray<PresetZone>(*s, size_t(h.pbagCount));
  s->instruments     = allocArray<Instrument>(*s, s->instrumentCount);
  s->instrumentZones = allocArray<InstrumentZone>(*s, size_t(h.ibagCount));
  s->modulators      = allocArray<Modulator>(*s, s->modulatorCount);
  s->samples         = allocArray<Sample>(*s, s->sampleCount);
  // The pointers are tested together after all the requests, so one cleanup path returns whatever
  // was obtained.
  if (!s->presets || !s->presetZones || !s->instruments || !s->instrumentZones || !s->modulators ||
      !s->samples) {
    destroyState(s);
    return 0;
  }
  // Samples must be copied before the instruments are built, because zone building consults
  // `playable`.
  copySamples(*s, h, pool_samples);
  copyModulators(*s, h);
  buildInstruments(*s, h);
  buildPresets(*s, h);
  f->state = s;
  return 1;
}
