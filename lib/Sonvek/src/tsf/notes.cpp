// Channels, the voice table and the start of notes: matching zones and resolving their amounts.
#include "state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace sonvek::tsfkit {
namespace {

constexpr uint32_t kFirstVoiceCapacity = 16;

// Takes the first silent slot, and grows the table only when there is none: 16 slots, then 32, 64
// and so on. Growth moves the voices, so a `Voice` pointer obtained earlier must not be used after
// this call. A reused slot keeps its old contents until `Voice::start` and `startNote` overwrite
// them.
Voice* takeVoiceSlot(tsf_state& s) {
  for (uint32_t i = 0; i < s.voiceCount; ++i)
    if (!s.voices[i].active) return &s.voices[i];
  if (s.voiceCount == s.voiceCapacity) {
    uint32_t capacity = s.voiceCapacity ? s.voiceCapacity * 2 : kFirstVoiceCapacity;
    // Doubling 2147483648 wraps to 0 in 32 bits; the comparison catches that and reports failure.
    if (capacity < s.voiceCapacity) return nullptr;
    auto* grown = static_cast<Voice*>(kitAlloc(s.heap, sizeof(Voice) * size_t(capacity)));
    // The old table is still in place at this point, so a failed growth leaves the sounding voices
    // untouched.
    if (!grown) return nullptr;
    if (s.voiceCount) std::memcpy(static_cast<void*>(grown), s.voices, sizeof(Voice) * s.voiceCount);
    kitFree(s.heap, s.voices);
    s.voices        = grown;
    s.voiceCapacity = capacity;
  }
  Voice* v = new (&s.voices[s.voiceCount++]) Voice();
  return v;
}

// Velocity 0..1 as the 0..127 number zones are matched on; NaN was refused before.
int velocityNumber(float velocity) {
  // The fraction is cut off: 0.5 gives 63.5 and so 63. A very soft 0.005 gives 0, which matches
  // only zones whose velocity range starts at 0.
  float v = std::clamp(velocity * 127.0f, 0.0f, 127.0f);
  return int(v);
}

void chokeClass(tsf_state& s, int presetIndex, int channel, int exclusiveClass, uint32_t noteId) {
  for (uint32_t i = 0; i < s.voiceCount; ++i) {
    Voice& v = s.voices[i];
    // Voices with the same note id are spared, so the layers of one note do not silence each other
    // when they share a class.
    if (!v.active || v.noteId == noteId || v.exclusiveClass != exclusiveClass || v.channel != channel)
      continue;
    // Notes started by preset index all carry channel -1, so the preset has to tell them apart.
    if (channel < 0 && v.presetIndex != presetIndex) continue;
    v.choke();
  }
}

void resolve(const tsf_state& s, const PresetZone& pz, const InstrumentZone& iz, int key, int vel,
             VoiceSetup& out) {
  for (int g = 0; g < kGeneratorCount; ++g) {
    // The instrument amount is the base and the preset amount an offset, for instance 300 + -100 =
    // 200. The sum is clamped before modulators are added.
    double amount = iz.gen[g];
    if (isAdditiveGenerator(g)) amount += pz.gen[g];
    out.gen[g] = clampGenerator(g, amount);
  }
  // A zone may force the key or velocity used for its sound; a negative value means it does not.
  // Zone matching has already happened on the played values, and `startNote` stores the played
  // key, so note-off still finds the voice.
  int pitchKey = out.gen[kKeynum] >= 0 ? int(out.gen[kKeynum]) : key;
  int pitchVel = out.gen[kVelocity] >= 0 ? int(out.gen[kVelocity]) : vel;
  auto apply   = [&](const Modulator& mod) {
    if (!mod.honoured()) return;
    // A modulator without a source applies its full amount. With velocity as source, 64 gives a
    // factor of 0.5, so an amount of 960 adds 480.
    double source = 1.0;
    if (mod.source == kNoteOnVelocity) source = pitchVel / 128.0;
    if (mod.source == kNoteOnKey) source = pitchKey / 128.0;
    out.gen[mod.destination] += mod.amount * source;
  };
  const Modulator* own = s.modulators + iz.ownModulators.first;
  for (uint32_t m = 0; m < iz.globalModulators.count; ++m) {
    const Modulator& mod = s.modulators[iz.globalModulators.first + m];
    // A global modulator is skipped when the zone has one of the same kind; applying both would
    // count the effect twice.
    bool replaced        = false;
    for (uint32_t o = 0; o < iz.ownModulators.count && !replaced; ++o) replaced = own[o].sameKind(mod);
    if (!replaced) apply(mod);
  }
  for (uint32_t o = 0; o < iz.ownModulators.count; ++o) apply(own[o]);
  // Modulators can push a value out of range again, hence the second clamp. The two tuning amounts
  // are exempt and keep their modulated sum.
  for (int g = 0; g < kGeneratorCount; ++g)
    if (g != kFineTune && g != kCoarseTune) out.gen[g] = clampGenerator(g, out.gen[g]);
  out.key             = pitchKey;
  out.velocity        = pitchVel;
  const Sample& smp   = s.samples[iz.sample];
  out.sampleStart     = smp.start;
  out.sampleEnd       = smp.end;
  out.sampleStartLoop = smp.startLoop;
  out.sampleEndLoop   = smp.endLoop;
  out.sampleRate      = smp.rate;
  int override        = int(out.gen[kOverridingRootKey]);
  // The zone's override wins, then the sample's own pitch. A stored pitch above 127 is no valid
  // key, so 60 stands in.
  out.root            = override >= 0 ? override : (smp.originalPitch > 127 ? 60 : smp.originalPitch);
  out.pitchCorrection = smp.pitchCorrection;
}

}  // namespace

bool Modulator::honoured() const {
  // The destination test also protects `resolve`, which uses the destination as an index into the
  // generator array.
  return (source == kNone || source == kNoteOnVelocity || source == kNoteOnKey) && amountSource == 0 &&
         transform == 0 && destination < kGeneratorCount;
}

const Channel& defaultChannel() {
  static const Channel kDefault{};
  return kDefault;
}

// The pointer is good only until a later call grows the table. Asking for channel 9 first creates
// 10 records; asking for channel 10 next creates 20.
Channel* channelFor(tsf_state& s, int channel) {
  if (channel < 0 || channel >= TSF_CHANNEL_LIMIT) return nullptr;
  uint32_t want = uint32_t(channel) + 1;
  if (want > s.channelCount) {
    uint32_t count = std::min<uint32_t>(TSF_CHANNEL_LIMIT, std::max(want, s.channelCount * 2));
    auto* grown    = static_cast<Channel*>(kitAlloc(s.heap, sizeof(Channel) * size_t(count)));
    if (!grown) return nullptr;
    // All the new records get defaults first, then the old ones are copied over the front, so the
    // channels in between are usable at once.
    for (uint32_t i = 0; i < count; ++i) new (&grown[i]) Channel();
    if (s.channelCount) std::memcpy(static_cast<void*>(grown), s.channels, sizeof(Channel) * s.channelCount);
    kitFree(s.heap, s.channels);
    s.channels     = grown;
    s.channelCount = count;
  }
  return &s.channels[channel];
}

// An unknown preset or a key outside 0 to 127 plays nothing and still counts as success. A
// non-negative channel must already have its record, because it is indexed without a check.
bool startNote(tsf_state& s, int presetIndex, int channel, int key, float velocity) {
  if (presetIndex < 0 || uint32_t(presetIndex) >= s.presetCount) return true;
  if (key < 0 || key > 127) return true;
  int vel              = velocityNumber(velocity);
  uint32_t noteId      = ++s.noteCounter;
  const Preset& preset = s.presets[presetIndex];
  const Channel& ch    = channel >= 0 ? s.channels[channel] : defaultChannel();
  VoiceSetup setup;
  for (uint32_t p = 0; p < preset.zoneCount; ++p) {
    const PresetZone& pz = s.presetZones[preset.firstZone + p];
    if (!pz.range.holds(key, vel)) continue;
    const Instrument& inst = s.instruments[pz.instrument];
    for (uint32_t z = 0; z < inst.zoneCount; ++z) {
      const InstrumentZone& iz = s.instrumentZones[inst.firstZone + z];
      if (!iz.range.holds(key, vel)) continue;
      resolve(s, pz, iz, key, vel, setup);
      int exclusiveClass = int(setup.gen[kExclusiveClass]);
      // Older voices of the class are choked before the new voice exists, and the shared note id
      // protects those already started for this note.
      if (exclusiveClass != 0) chokeClass(s, presetIndex, channel, exclusiveClass, noteId);
      Voice* v = takeVoiceSlot(s);
      // Voices started for earlier zones of this note keep sounding when a later one cannot be
      // had.
      if (!v) return false;
      v->start(setup, double(s.outputRate));
      v->presetIndex    = presetIndex;
      v->channel        = channel;
      v->key            = key;
      v->exclusiveClass = exclusiveClass;
      v->noteId         = noteId;
      // Must follow `start`, which sets the base pitch and gain this call combines with the
      // channel's settings.
      v->applyControls(ch);
    }
  }
  return true;
}

void destroyState(tsf_state* s) {
  if (!s) return;
  KitHeap& heap = s->heap;
  kitFree(heap, s->presets);
  kitFree(heap, s->presetZones);
  kitFree(heap, s->instruments);
  kitFree(heap, s->instrumentZones);
  kitFree(heap, s->modulators);
  kitFree(heap, s->samples);
  kitFree(heap, s->channels);
  kitFree(heap, s->voices);
  // The tally sits inside the block about to be freed, so a copy outlives the state and takes the
  // final free.
  KitHeap copy = heap;
  s->~tsf_state();
  kitFree(copy, s);
}

}  // namespace sonvek::tsfkit
