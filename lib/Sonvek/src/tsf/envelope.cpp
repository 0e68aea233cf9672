/*
 * Steps a voice's volume envelope, modulation envelope and LFO through time counted in output
 * samples. Both envelopes start in Delay, and their enter functions set up a stage and pass
 * straight over those of zero length. The volume envelope offers a level and a step that hold for
 * the samples remaining, after which consumed must be told how many were used. The modulation
 * envelope and the LFO instead take any number of frames in advance and cross stage or delay
 * boundaries themselves.
 */
#include "envelope.h"

#include <algorithm>
#include <cmath>

namespace sonvek::tsfkit {
namespace {

constexpr float kSilence = 1e-5f;  // -100 dB, where a release or a decay ends the voice

// Per-sample factor of a fall of 100 dB over `samples` samples.
float fallFactor(uint32_t samples) {
  // A fall of 100 dB is an amplitude factor of 1e-5, spread evenly as a power: over 1000 samples
  // each one multiplies by about 0.9885. The minimum of 1 avoids dividing by zero.
  return float(std::pow(10.0, -5.0 / double(std::max<uint32_t>(1, samples))));
}

uint32_t saturate(double samples) {
  // Written as a negation so that NaN also gives 0; converting NaN or an out-of-range double to an
  // integer is undefined.
  if (!(samples > 0)) return 0;
  if (samples >= 4294967295.0) return UINT32_MAX;
  return uint32_t(samples);
}

}  // namespace

uint32_t timecentsToSamples(double timecents, double rate) {
  // 1200 timecents double the time and 0 is one second: -12000 at 44100 Hz gives 43.07 samples,
  // rounded to 43.
  return saturate(std::exp2(timecents / 1200.0) * rate + 0.5);
}

void VolumeEnvelope::start(const EnvelopeTimes& times, double sustainCb) {
  times_   = times;
  // 200 centibels are 20 dB, a level of 0.1; negative attenuation counts as full level.
  sustain_ = float(std::pow(10.0, -std::max(0.0, sustainCb) / 200.0));
  exact_   = 0;
  enter(Delay);
}

void VolumeEnvelope::setShape(double newMul, double newAdd) {
  exactMul_ = newMul;
  exactAdd_ = newAdd;
  mul       = float(newMul);
  add       = float(newAdd);
  // The float level is taken from the exact one, so exact_ must be set before this call.
  level     = float(exact_);
}

// Stages follow in enum order through s + 1, so the order of the enum matters. With delay and
// attack both 0, a start lands directly in Hold at full level.
void VolumeEnvelope::enter(Stage s) {
  for (;;) {
    stage = s;
    switch (s) {
      case Delay:
        exact_    = 0;
        remaining = times_.delay;
        setShape(1, 0);
        break;
      case Attack:
        exact_    = 0;
        remaining = times_.attack;
        setShape(1, remaining ? 1.0 / double(remaining) : 0.0);
        break;
      case Hold:
        exact_    = 1;
        remaining = times_.hold;
        setShape(1, 0);
        break;
      case Decay:
        exact_ = 1;
        if (sustain_ >= 1.0f) {
          remaining = 0;
          setShape(1, 0);
        } else {
          double db = -20.0 * std::log10(std::max(sustain_, kSilence));
          // The decay time describes a full 100 dB fall, so only the share down to the sustain
          // level is run: with 1000 samples and a sustain of 0.1 (20 dB down) the stage lasts 200.
          remaining = saturate(std::ceil(double(times_.decay) * db / 100.0));
          setShape(fallFactor(times_.decay), 0);
        }
        break;
      case Sustain:
        exact_ = sustain_;
        setShape(1, 0);
        // A sustain attenuated by 1000 centibels or more is silent, so the voice ends instead of
        // sustaining forever.
        if (sustain_ <= kSilence) {
          s = Done;
          continue;
        }
        remaining = UINT32_MAX;
        return;
      case Release: return;
      case Done:
        exact_    = 0;
        remaining = UINT32_MAX;
        setShape(1, 0);
        return;
    }
    if (remaining > 0) return;
    s = Stage(s + 1);
  }
}

void VolumeEnvelope::release(uint32_t releaseSamples) {
  if (stage == Done) return;
  // A release during the delay, or before the attack has raised the level, has nothing to fade;
  // the logarithm below also needs a level above zero.
  if (exact_ <= kSilence) {
    enter(Done);
    return;
  }
  stage     = Release;
  double db = 20.0 * std::log10(exact_);
  // Only the distance left to -100 dB is run: from full level the whole release time, from -20 dB
  // about four fifths of it. At least one sample remains, so consumed has something to count down.
  remaining = std::max<uint32_t>(
      1, saturate(std::ceil(double(std::max<uint32_t>(1, releaseSamples)) * (db + 100.0) / 100.0)));
  setShape(fallFactor(releaseSamples), 0);
}

void VolumeEnvelope::consumed(uint32_t frames) {
  if (stage == Sustain || stage == Done) return;
  // Moves the whole stretch at once: an attack adds its step times the frames, a fall multiplies
  // by its factor to the power of the frames.
  if (exactAdd_ != 0) exact_ += exactAdd_ * double(frames);
  if (exactMul_ != 1) exact_ *= std::pow(exactMul_, double(frames));
  level = float(exact_);
  // Unsigned, so more frames than remaining would wrap round to a huge count.
  remaining -= frames;
  if (remaining > 0) return;
  switch (stage) {
    case Delay: enter(Attack); break;
    case Attack: enter(Hold); break;
    case Hold: enter(Decay); break;
    case Decay: enter(Sustain); break;
    default: enter(Done); break;
  }
}

void ModulationEnvelope::start(const EnvelopeTimes& times, double sustain) {
  times_   = times;
  sustain_ = float(std::clamp(sustain, 0.0, 1.0));
  value_   = 0;
  enter(Delay);
}

void ModulationEnvelope::enter(Stage s) {
  for (;;) {
    stage_ = s;
    slope_ = 0;
    switch (s) {
      case Delay:
        value_     = 0;
        remaining_ = times_.delay;
        break;
      case Attack:
        value_     = 0;
        remaining_ = times_.attack;
        slope_     = remaining_ ? 1.0f / float(remaining_) : 0.0f;
        break;
      case Hold:
        value_     = 1;
        remaining_ = times_.hold;
        break;
      case Decay:
        value_     = 1;
        // The fall is linear and the decay time covers 1 down to 0: 1000 samples with a sustain of
        // 0.25 run for 750.
        remaining_ = saturate(std::ceil(double(times_.decay) * (1.0 - sustain_)));
        slope_     = -1.0f / float(std::max<uint32_t>(1, times_.decay));
        break;
      case Sustain:
        value_     = sustain_;
        remaining_ = UINT32_MAX;
        return;
      case Release:
        return;
      case Done:
        value_     = 0;
        remaining_ = UINT32_MAX;
        return;
    }
    if (remaining_ > 0) return;
    s = Stage(s + 1);
  }
}

void ModulationEnvelope::release(uint32_t releaseSamples) {
  if (stage_ == Done) return;
  if (value_ <= 0) {
    enter(Done);
    return;
  }
  uint32_t full = std::max<uint32_t>(1, releaseSamples);
  stage_        = Release;
  slope_        = -1.0f / float(full);
  // A release from 0.5 with a full time of 1000 samples takes 500.
  remaining_    = std::max<uint32_t>(1, saturate(std::ceil(double(full) * value_)));
}

void ModulationEnvelope::advance(uint32_t frames) {
  while (frames > 0 && stage_ != Sustain && stage_ != Done) {
    // Cuts the frames at the stage's end: with 30 samples of delay left, 100 frames use 30 there
    // and carry 70 into the attack.
    uint32_t n = std::min(frames, remaining_);
    value_ += slope_ * float(n);
    remaining_ -= n;
    frames -= n;
    if (remaining_ > 0) break;
    switch (stage_) {
      case Delay:
        enter(Attack);
        break;
      case Attack:
        enter(Hold);
        break;
      case Hold:
        enter(Decay);
        break;
      case Decay:
        enter(Sustain);
        break;
      default:
        enter(Done);
        break;
    }
  }
  value_ = std::clamp(value_, 0.0f, 1.0f);
}

void Lfo::start(uint32_t delaySamples, double hz, double rate) {
  delay_ = delaySamples;
  phase_ = 0;
  step_  = hz / rate;
}

void Lfo::advance(uint32_t frames) {
  if (delay_ >= frames) {
    delay_ -= frames;
    return;
  }
  // Only the frames past the delay move the phase: a delay of 100 advanced by 150 moves it by 50
  // samples.
  frames -= delay_;
  delay_ = 0;
  phase_ = std::fmod(phase_ + step_ * double(frames), 1.0);
}

float Lfo::value() const {
  if (delay_ > 0) return 0;
  // The phase is a fraction of a cycle: 0 gives 0, 0.25 gives 1, 0.5 gives 0 and 0.75 gives -1.
  double p = phase_;
  if (p < 0.25) return float(4 * p);
  if (p < 0.75) return float(2 - 4 * p);
  return float(4 * p - 4);
}

}  // namespace sonvek::tsfkit
