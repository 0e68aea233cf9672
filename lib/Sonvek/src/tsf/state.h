// What a loaded synth holds: its own copy of the preset data, resolved zone by zone, the channels
// and the voices. Everything lives in blocks from the kit's heap.
#pragma once

#include "generators.h"
#include "kitheap.h"
#include "tsf.h"
#include "voice.h"

#include <cstdint>

namespace sonvek::tsfkit {

struct Sample {
  uint32_t start, end, startLoop, endLoop, rate;
  uint8_t originalPitch;
  int8_t pitchCorrection;
  bool playable;  // lies within the pool, is not empty and has a rate
};

struct KeyVelRange {
  uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
  bool holds(int key, int vel) const { return key >= keyLo && key <= keyHi && vel >= velLo && vel <= velHi; }
};

struct Modulator {
  uint16_t source, destination, amountSource, transform;
  int16_t amount;
  // Same source, destination, amount source and transform: a zone's own one replaces the global one.
  bool sameKind(const Modulator& o) const {
    return source == o.source && destination == o.destination && amountSource == o.amountSource &&
           transform == o.transform;
  }
  bool honoured() const;
};

struct ModulatorSpan {
  uint32_t first = 0, count = 0;
};

// An instrument zone: every generator resolved (defaults, then the global zone, then its own).
struct InstrumentZone {
  int16_t gen[kGeneratorCount];
  KeyVelRange range;
  uint32_t sample;
  ModulatorSpan globalModulators, ownModulators;
};

// A preset zone: the amounts it adds to its instrument's zones (global zone, then its own).
struct PresetZone {
  int16_t gen[kGeneratorCount];
  KeyVelRange range;
  uint32_t instrument;
};

struct Instrument {
  uint32_t firstZone, zoneCount;
};

struct Preset {
  char name[21];
  uint16_t preset, bank;
  uint32_t firstZone, zoneCount;
};

struct Channel {
  int preset   = -1;
  float pan    = 0.5f;
  float volume = 1.0f;
  int wheel    = 8192;
};

}  // namespace sonvek::tsfkit

struct tsf_state {
  sonvek::tsfkit::KitHeap heap;
  uint32_t poolSamples = 0;
  int outputRate       = 44100;
  float globalGain     = 1.0f;

  sonvek::tsfkit::Preset* presets                 = nullptr;
  uint32_t presetCount                            = 0;
  sonvek::tsfkit::PresetZone* presetZones         = nullptr;
  uint32_t presetZoneCount                        = 0;
  sonvek::tsfkit::Instrument* instruments         = nullptr;
  uint32_t instrumentCount                        = 0;
  sonvek::tsfkit::InstrumentZone* instrumentZones = nullptr;
  uint32_t instrumentZoneCount                    = 0;
  sonvek::tsfkit::Modulator* modulators           = nullptr;
  uint32_t modulatorCount                         = 0;
  sonvek::tsfkit::Sample* samples                 = nullptr;
  uint32_t sampleCount                            = 0;

  sonvek::tsfkit::Channel* channels = nullptr;
  uint32_t channelCount             = 0;

  sonvek::tsfkit::Voice* voices = nullptr;
  uint32_t voiceCount           = 0;  // slots in use or used before
  uint32_t voiceCapacity        = 0;
  uint32_t noteCounter          = 0;
};

namespace sonvek::tsfkit {

// Frees every block of the state and the state itself.
void destroyState(tsf_state* s);

// The channel record, created with every record below it; null when it cannot be.
Channel* channelFor(tsf_state& s, int channel);

// Parameters a voice off any channel sees.
const Channel& defaultChannel();

// Starts the voices of a note; false only when a voice could not be had.
bool startNote(tsf_state& s, int presetIndex, int channel, int key, float velocity);

}  // namespace sonvek::tsfkit
