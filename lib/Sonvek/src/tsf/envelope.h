// The two envelopes of a voice. The volume envelope runs per sample in stretches of constant
// shape (level = level * mul + add), so a render can step it in tight loops; the modulation
// envelope is only read at control points and moves in whole stretches of samples.
#pragma once

#include <cstdint>

namespace sonvek::tsfkit {

// Stage lengths in output samples.
struct EnvelopeTimes {
  uint32_t delay = 0, attack = 0, hold = 0, decay = 0, release = 0;
};

// Samples for a time in timecents at a rate, saturated to the 32-bit range.
uint32_t timecentsToSamples(double timecents, double rate);

class VolumeEnvelope {
 public:
  enum Stage : uint8_t { Delay, Attack, Hold, Decay, Sustain, Release, Done };

  // sustainCb: attenuation of the sustain level in centibels.
  void start(const EnvelopeTimes& times, double sustainCb);
  // Falls from the present level at 100 dB per `releaseSamples`.
  void release(uint32_t releaseSamples);
  // After `frames` samples of the present stretch (at most `remaining`), moves on when it ran out.
  void consumed(uint32_t frames);

  Stage stage        = Done;
  uint32_t remaining = 0;  // samples left in this stretch (UINT32_MAX while sustaining)
  // Level at the start of the next sample and its per-sample step, for the render's loops; the
  // exact values move by whole stretches so long falls do not gather rounding sample by sample.
  float level = 0;
  float mul   = 1;
  float add   = 0;

 private:
  void enter(Stage s);
  void setShape(double newMul, double newAdd);
  double exact_    = 0;
  double exactMul_ = 1;
  double exactAdd_ = 0;
  EnvelopeTimes times_;
  float sustain_ = 1;
};

class ModulationEnvelope {
 public:
  enum Stage : uint8_t { Delay, Attack, Hold, Decay, Sustain, Release, Done };

  // sustain: level 0..1 of the sustain stage.
  void start(const EnvelopeTimes& times, double sustain);
  void release(uint32_t releaseSamples);
  void advance(uint32_t frames);
  float value() const { return value_; }

 private:
  void enter(Stage s);
  Stage stage_        = Done;
  uint32_t remaining_ = 0;
  float value_        = 0;
  float slope_        = 0;
  float sustain_      = 1;
  EnvelopeTimes times_;
};

// Triangle from -1 to 1 that starts at 0 rising, after a delay.
class Lfo {
 public:
  void start(uint32_t delaySamples, double hz, double rate);
  void advance(uint32_t frames);
  float value() const;

 private:
  uint32_t delay_ = 0;
  double phase_   = 0;
  double step_    = 0;
};

}  // namespace sonvek::tsfkit
