/*
 * Converts a DLS collection into the tables of a SoundFont and one pool of float samples, then
 * hands them to the tsf synthesizer. The constructor first lays out and decodes the waves,
 * possibly on several threads, and then writes the preset, instrument and sample tables, which
 * refer to each other by index. toTsf builds a synthesizer that borrows the pool, so the Hydra
 * must outlive it and finalize must end it. The remaining functions pass calls on to tsf and
 * tolerate a null synthesizer.
 */
#include "musicplayer/hydra.h"

#include "musicplayer/dlscollection.h"
#include "musicplayer/hugepages.h"
#include "musicplayer/wave.h"
#include "utils/usablecpus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace Dx8 {

namespace {

// Silence after each wave, so that interpolation reading slightly past the end does not pick up
// the next wave.
constexpr size_t kSamplePadding = 46;
constexpr size_t kMaxIndex      = 65535;
// Sample conversion: the least work worth a thread, and the most threads a load takes.
constexpr size_t kSamplesPerThread = size_t(1) << 20;
constexpr size_t kMaxThreads       = 8;

// Copies at most 19 characters; the cleared 20th byte keeps the name terminated.
void copyName(char (&dest)[20], const std::string& name) {
  std::memset(dest, 0, sizeof(dest));
  std::memcpy(dest, name.data(), std::min<size_t>(name.size(), 19));
}

// Bag, generator and sample indexes are 16 bits in the tables; a collection that needs more
// cannot be converted.
uint16_t tableIndex(size_t n) {
  if (n > kMaxIndex) throw std::runtime_error("hydra table index overflow");
  return uint16_t(n);
}

// A DLS sustain is a level in 0.1 % of full; the SoundFont sustain generators are a decrease
// (centibels of attenuation for the volume envelope, 0.1 % for the modulation envelope), so
// 1000 - level serves both: full level holds, zero level is silence.
int16_t sustainDecrease(int32_t level) {
  return int16_t(1000 - std::clamp<int32_t>(level, 0, 1000));
}

}  // namespace

// Packs a low and a high bound into the two bytes of the amount. Larger values throw, because
// cutting them to a byte would silently select another range.
tsf_hydra_igen mkIgen(uint16_t op, uint16_t lo, uint16_t hi) {
  if (lo > 255 || hi > 255) throw std::runtime_error("hydra.igen range error");
  tsf_hydra_igen g{};
  g.genOper            = op;
  g.genAmount.range.lo = uint8_t(lo);
  g.genAmount.range.hi = uint8_t(hi);
  return g;
}

tsf_hydra_igen mkIgen(uint16_t op, uint16_t amount) {
  tsf_hydra_igen g{};
  g.genOper              = op;
  g.genAmount.wordAmount = amount;
  return g;
}

// Zero means that the destination has no counterpart here, and the constructor then skips the
// connection.
uint16_t Hydra::mkGeneratorOp(uint16_t destination) {
  switch (destination) {
    case EG1AttachTime:
      return kAttackVolEnv;
    case EG1DecayTime:
      return kDecayVolEnv;
    case EG1ReleaseTime:
      return kReleaseVolEnv;
    case EG1SustainLevel:
      return kSustainVolEnv;
    case EG2AttachTime:
      return kAttackModEnv;
    case EG2DecayTime:
      return kDecayModEnv;
    case EG2ReleaseTime:
      return kReleaseModEnv;
    case EG2SustainLevel:
      return kSustainModEnv;
    default:
      return 0;
  }
}

// Both sources used by allocPool, HugePages and malloc, are released with free; delete[] would not
// match them.
void Hydra::PoolDeleter::operator()(float* p) const {
  std::free(p);
}

// Reserves at least one float, so pool[0] exists even for a collection without waves.
Hydra::Pool Hydra::allocPool(size_t count) {
  const size_t bytes = std::max<size_t>(count, 1) * sizeof(float);
  void* p            = HugePages::allocate(bytes);
  if (p == nullptr) p = std::malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return Pool(static_cast<float*>(p));
}

// Works in two passes: the first gives every wave its place and header, the second fills the pool.
// Waves of 100 and 50 samples get the ranges 0 to 100 and 146 to 196, with the end exclusive, and
// count becomes 242.
Hydra::Pool Hydra::allocSamples(const std::vector<Wave>& wave, std::vector<tsf_hydra_shdr>& smp,
                                size_t& count) {
  uint64_t p = 0;
  smp.clear();
  for (auto& w : wave) {
    if (w.wfmt.wBitsPerSample != 16) throw std::runtime_error("Unexpected DLS sample format");
    const uint64_t n = w.sampleBytes() / 2;
    // The position is kept in 64 bits so that this test sees the true sum; the header fields hold
    // only 32.
    if (p + n + kSamplePadding > UINT32_MAX) throw std::runtime_error("hydra sample pool too large");
    tsf_hydra_shdr h{};
    copyName(h.sampleName, w.info.inam);
    h.start           = uint32_t(p);
    h.end             = uint32_t(p + n);
    h.sampleRate      = w.wfmt.dwSamplesPerSec;
    h.originalPitch   = uint8_t(w.waveSample.usUnityNote & 0xFF);
    // Keeps the low byte and reads it as signed: -20 becomes 0xEC and then -20 again.
    h.pitchCorrection = int8_t(uint8_t(w.waveSample.sFineTune & 0xFF));
    h.sampleType      = 1;
    smp.push_back(h);
    p += n + kSamplePadding;
  }
  count     = size_t(p);
  Pool pool = allocPool(count);
  pool[0]   = 0.0f;
  // Every float is written once: the samples, then the silent padding after each wave.
  auto convert = [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      wave[i].toFloatSamples(pool.get() + smp[i].start);
      std::fill_n(pool.get() + smp[i].end, kSamplePadding, 0.0f);
    }
  };
  // A large bank is converted on several threads, in runs of waves of about equal size: decoding
  // and the first touch of the pool's fresh pages are most of a bank's load time.
  const size_t cores   = std::clamp<size_t>(UsableCpus::count(), 1, kMaxThreads);
  // One thread per full 1048576 samples, within the core limit: 3300000 samples give 3 threads,
  // and anything below 2097152 stays on the caller.
  const size_t threads = std::clamp<size_t>(count / kSamplesPerThread, 1, cores);
  if (threads <= 1 || wave.size() < 2) {
    convert(0, wave.size());
    return pool;
  }
  // Cuts after the wave that reaches the next multiple of an equal share. With 3300000 samples on
  // 3 threads the share is 1100000, so waves ending near 500000, 1200000, 2300000 and 3300000 give
  // bounds 0, 2, 3, 4. If the last wave causes a cut, the final run is empty and does nothing.
  std::vector<size_t> bounds{0};
  for (size_t i = 0; i < wave.size(); ++i)
    if (smp[i].end >= bounds.size() * (count / threads) && bounds.size() < threads) bounds.push_back(i + 1);
  bounds.push_back(wave.size());
  // An exception leaving a thread would end the program, so each run stores its own in a separate
  // slot, which needs no lock.
  std::vector<std::exception_ptr> failures(bounds.size() - 1);
  {
    // The end of this scope joins the workers. It must come before the failures are read and
    // before the pool is returned or freed, as the workers write to both.
    std::vector<std::jthread> workers;
    for (size_t t = 1; t + 1 < bounds.size(); ++t) {
      auto run = [&, t] {
        try {
          convert(bounds[t], bounds[t + 1]);
        } catch (...) {
          failures[t] = std::current_exception();
        }
      };
      try {
        workers.emplace_back(run);
      } catch (const std::system_error&) {
        run();  // no thread to be had: this one does the run
      }
    }
    try {
      convert(bounds[0], bounds[1]);
    } catch (...) {
      failures[0] = std::current_exception();
    }
  }
  // If several runs failed, the one with the earliest waves is reported.
  for (auto& f : failures)
    if (f) std::rethrow_exception(f);
  return pool;
}

// Each DLS instrument becomes one preset and one instrument with the same index i, and each usable
// region becomes one zone with its own sample header. For instruments with 2 and 3 such regions,
// instBagNdx is 0 and 2, and the closing record holds 5.
Hydra::Hydra(const DlsCollection& dls, const std::vector<Wave>& wave) {
  std::vector<tsf_hydra_shdr> templates;
  wdata = allocSamples(wave, templates, wdataSize);

  const uint16_t instruments = tableIndex(dls.instrument.size());
  size_t regions             = 0;
  for (uint16_t i = 0; i < instruments; ++i) {
    const auto& ins = dls.instrument[i];
    tsf_hydra_phdr ph{};
    copyName(ph.presetName, ins.info.inam);
    ph.preset       = uint16_t(ins.header.Locale.ulInstrument & 0xFFFF);
    ph.bank         = uint16_t(ins.header.Locale.ulBank & 0xFFFF);
    ph.presetBagNdx = i;
    phdr.push_back(ph);
    pbag.push_back({i, 0});
    tsf_hydra_pgen pg{};
    pg.genOper              = kInstrumentGenerator;
    pg.genAmount.wordAmount = i;
    pgen.push_back(pg);
    tsf_hydra_inst in{};
    copyName(in.instName, ins.info.inam);
    // The count of zones written so far, which is where this instrument's zones begin. Skipped
    // regions must not be counted, or it would drift away from ibag.
    in.instBagNdx = tableIndex(regions);
    inst.push_back(in);

    for (auto& rgn : ins.regions) {
      // A link to a wave the collection lacks names no samples: the region cannot sound.
      if (rgn.wlink.ulTableIndex >= templates.size()) continue;
      ibag.push_back({tableIndex(igen.size()), 0});
      // The order within a zone matters in a SoundFont: the key range comes first, the velocity
      // range next and the sample id last.
      igen.push_back(mkIgen(kKeyRange, rgn.head.RangeKey.usLow, rgn.head.RangeKey.usHigh));
      const auto& vel = rgn.head.RangeVelocity;
      // An empty or reversed range is widened to all velocities, so 0 to 0 becomes 0 to 127.
      igen.push_back(vel.usLow < vel.usHigh ? mkIgen(kVelRange, vel.usLow, vel.usHigh)
                                            : mkIgen(kVelRange, 0, 127));
      // A default attack of about 0.1 s, in timecents: 2^(-3986/1200). An attack time from an
      // articulator is appended later and takes its place.
      igen.push_back(mkIgen(kAttackVolEnv, uint16_t(int16_t(-3986))));
      for (auto& art : ins.articulators) {
        for (auto& cb : art.connectionBlocks) {
          // Only constant settings fit a generator; connections driven by a source or control, or
          // shaped by a transform, are left out.
          if (cb.usSource != 0 || cb.usControl != 0 || cb.usTransform != 0) continue;
          const uint16_t op = mkGeneratorOp(cb.usDestination);
          if (op == 0) continue;
          // Drops the 16 fraction bits, and the result always fits 16 bits. A sustain of 32768000
          // gives 500, which sustainDecrease turns into 1000 - 500 = 500.
          int32_t value = cb.lScale / 65536;
          if (op == kSustainVolEnv || op == kSustainModEnv) value = sustainDecrease(value);
          igen.push_back(mkIgen(op, uint16_t(int16_t(value))));
        }
      }
      if (rgn.head.RangeKey.usHigh < rgn.head.RangeKey.usLow)
        throw std::runtime_error("Invalid key range in instrument");

      // A copy for each region, since regions may share a wave's samples and still differ in loop
      // and pitch.
      tsf_hydra_shdr sh = templates[rgn.wlink.ulTableIndex];
      bool looped       = false;
      if (!rgn.loop.empty()) {
        // The loop is held inside its wave; a loop with nothing left in it plays once.
        const uint64_t s = std::min<uint64_t>(uint64_t(sh.start) + rgn.loop[0].ulLoopStart, sh.end);
        const uint64_t e = std::min<uint64_t>(s + rgn.loop[0].ulLoopLength, sh.end);
        if (e > s) {
          looped       = true;
          sh.startLoop = uint32_t(s);
          sh.endLoop   = uint32_t(e);
        }
      }
      if (!looped) sh.startLoop = sh.endLoop = 0;
      igen.push_back(mkIgen(kSampleModes, looped ? 1 : 0));
      igen.push_back(mkIgen(kSampleID, tableIndex(shdr.size())));
      // The region's tuning replaces the wave's, which the template carried.
      sh.originalPitch   = uint8_t(rgn.waveSample.usUnityNote & 0xFF);
      sh.pitchCorrection = int8_t(uint8_t(rgn.waveSample.sFineTune & 0xFF));
      shdr.push_back(sh);
      ++regions;
    }
  }

  // A SoundFont reader finds where an entry's range ends from the index in the entry after it, so
  // every table needs a closing record. Without these the last preset, instrument and zone would
  // have no end.
  tsf_hydra_phdr eop{};
  copyName(eop.presetName, "EOP");
  eop.presetBagNdx = instruments;
  phdr.push_back(eop);
  pbag.push_back({instruments, 0});
  pmod.push_back(tsf_hydra_pmod{});
  pgen.push_back(tsf_hydra_pgen{});
  tsf_hydra_inst eoi{};
  copyName(eoi.instName, "EOI");
  eoi.instBagNdx = tableIndex(regions);
  inst.push_back(eoi);
  ibag.push_back({tableIndex(igen.size()), 0});
  imod.push_back(tsf_hydra_imod{});
  igen.push_back(tsf_hydra_igen{});
  tsf_hydra_shdr eos{};
  copyName(eos.sampleName, "EOS");
  shdr.push_back(eos);
}

// Returns nullptr when memory or the preset conversion fails; the calls below accept that.
tsf* Hydra::toTsf() const {
  tsf* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
  if (f == nullptr) return nullptr;
  tsf_hydra tables{};
  tables.phdr      = phdr.data();
  tables.phdrCount = int(phdr.size());
  tables.pbag      = pbag.data();
  tables.pbagCount = int(pbag.size());
  tables.pmod      = pmod.data();
  tables.pmodCount = int(pmod.size());
  tables.pgen      = pgen.data();
  tables.pgenCount = int(pgen.size());
  tables.inst      = inst.data();
  tables.instCount = int(inst.size());
  tables.ibag      = ibag.data();
  tables.ibagCount = int(ibag.size());
  tables.imod      = imod.data();
  tables.imodCount = int(imod.size());
  tables.igen      = igen.data();
  tables.igenCount = int(igen.size());
  tables.shdr      = shdr.data();
  tables.shdrCount = int(shdr.size());
  if (!tsf_load_presets(f, &tables, unsigned(wdataSize))) {
    std::free(f);
    return nullptr;
  }
  // Only lent: several synthesizers can read the same pool, and none of them may free it.
  f->pool = wdata.get();
  tsf_set_output(f, TSF_STEREO_INTERLEAVED, 44100, 0);
  return f;
}

void Hydra::finalize(tsf* f) {
  // Never tsf_close: the pool belongs to the hydra.
  if (f != nullptr) tsf_close_keep_pool(f);
}

bool Hydra::hasNotes(tsf* f) {
  return f != nullptr && tsf_active_voice_count(f) > 0;
}

void Hydra::noteOn(tsf* f, int presetIndex, int key, float velocity) {
  if (f != nullptr) tsf_note_on(f, presetIndex, key, velocity);
}

void Hydra::noteOff(tsf* f, int presetIndex, int key) {
  if (f != nullptr) tsf_note_off(f, presetIndex, key);
}

bool Hydra::channelSetPreset(tsf* f, int channel, int bank, int presetNumber) {
  return f != nullptr && tsf_channel_set_bank_preset(f, channel, bank, presetNumber) != 0;
}

void Hydra::channelNoteOn(tsf* f, int channel, int key, float velocity) {
  if (f != nullptr) tsf_channel_note_on(f, channel, key, velocity);
}

void Hydra::channelNoteOff(tsf* f, int channel, int key) {
  if (f != nullptr) tsf_channel_note_off(f, channel, key);
}

// A null synthesizer gives -1, the same answer as a preset that is not found.
int Hydra::presetIndex(const tsf* f, int bank, int presetNumber) {
  return f != nullptr ? tsf_get_presetindex(f, bank, presetNumber) : -1;
}

// The buffer must hold 2 * frames floats, as the output is interleaved stereo. With mixing at 0
// the buffer is overwritten, otherwise the sound is added to it.
void Hydra::renderFloat(tsf* f, float* buffer, int frames, int mixing) {
  if (f != nullptr) tsf_render_float(f, buffer, frames, mixing, 1.0f);
}

bool Hydra::channelSetPan(tsf* f, int channel, float pan) {
  return f != nullptr && tsf_channel_set_pan(f, channel, pan) != 0;
}

// A rate below 1 falls back to 44100, the rate toTsf starts with.
void Hydra::setOutput(tsf* f, int sampleRate, float globalGainDb) {
  if (f != nullptr)
    tsf_set_output(f, TSF_STEREO_INTERLEAVED, sampleRate < 1 ? 44100 : sampleRate, globalGainDb);
}

}  // namespace Dx8
