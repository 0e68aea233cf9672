// One sounding voice: a stretch of the pool played at a pitch through the envelopes, the LFOs and
// the filter. Plain data, so the voice table can be moved by copying bytes.
#pragma once

#include "envelope.h"

#include <cstdint>

namespace sonvek::tsfkit {

struct Channel;

// Control values (pitch, gains, filter) are worked out every this many frames of a voice's own
// time, so splitting a render into pieces never changes the result.
constexpr uint32_t kControlFrames = 64;

// What a voice is started from: the generator amounts of one matching zone pair, resolved.
struct VoiceSetup {
  double gen[61];
  int key;       // key as matched
  int velocity;  // 0..127
  uint32_t sampleStart, sampleEnd, sampleStartLoop, sampleEndLoop, sampleRate;
  int root;
  int pitchCorrection;
};

struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

struct Voice {
  bool active           = false;
  bool released         = false;
  bool looping          = false;
  bool loopUntilRelease = false;
  int presetIndex       = -1;
  int channel           = -1;  // -1: started by preset index
  int key               = 0;
  int exclusiveClass    = 0;
  uint32_t noteId       = 0;

  // Playback position and step in pool samples as 32.32 fixed point; `limit` is the loop end while
  // looping, else the end. Steps stop at 2^24 samples per frame, far past any audible pitch.
  uint64_t pos = 0, step = 0;
  uint32_t end = 0, loopStart = 0, loopEnd = 0, limit = 0;

  double rateRatio    = 1;  // sample rate / output rate
  double baseCents    = 0;
  double outputRate   = 44100;
  float baseGain      = 1;
  float panOffset     = 0;  // kPan as a fraction, -0.5..0.5
  float modLfoToPitch = 0, vibLfoToPitch = 0, modEnvToPitch = 0, modLfoToVolume = 0;
  float modLfoToFc = 0, modEnvToFc = 0, fcCents = 13500, qCb = 0;
  uint32_t releaseVolSamples = 0, releaseModSamples = 0;

  VolumeEnvelope volEnv;
  ModulationEnvelope modEnv;
  Lfo modLfo, vibLfo;
  float modLfoValue = 0, vibLfoValue = 0, modEnvValue = 0;
  uint32_t controlCountdown = 0;

  // Worked out by applyControls, which skips the costly parts whose inputs did not change.
  float gainL = 0, gainR = 0;
  bool filterOn = false;
  Biquad filter;
  double lastCents = 1e300, lastGain = -1, lastPan = -1, lastFc = -1;

  void start(const VoiceSetup& setup, double rate);
  // Recomputes pitch step, gains and filter from the modulation values and the channel.
  void applyControls(const Channel& ch);
  void noteOff();
  // Ends the voice within a few milliseconds (exclusive classes).
  void choke();
  // Adds `frames` frames to `out`; clears `active` when the voice ends.
  void render(const float* pool, float* out, uint32_t frames, bool mono, float gain, const Channel& ch);

 private:
  void controlPoint(const Channel& ch);
};

}  // namespace sonvek::tsfkit
