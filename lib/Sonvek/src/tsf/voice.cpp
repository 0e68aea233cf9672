/*
 * Turns resolved note settings into sound, one voice at a time. `start` fixes what stays constant
 * for the note, then `render` works in stretches during which pitch, gains, filter and envelope
 * shape do not change. Between stretches `controlPoint` samples the LFOs and the modulation
 * envelope, and `applyControls` combines them with the channel's settings. Each stretch is
 * interpolated, filtered and enveloped into a small buffer, then mixed into the output. A voice
 * ends when its sample runs out or its volume envelope is done, and `noteOff` and `choke` lead
 * there through a release.
 */
#include "voice.h"

#include "generators.h"
#include "state.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sonvek::tsfkit {
namespace {

constexpr double kPi           = 3.14159265358979323846;
constexpr double kLfoBaseHz    = 8.176;
constexpr double kChokeSeconds = 0.005;

int64_t clampIndex(int64_t v, int64_t lo, int64_t hi) {
  return std::min(std::max(v, lo), hi);
}

double centsToHz(double cents) {
  // Cents are counted from 8.176 Hz, the pitch of MIDI key 0, so 6900 cents gives 440 Hz.
  return kLfoBaseHz * std::exp2(cents / 1200.0);
}

// The envelope's shape within a stretch: level held, rising by a step, or falling by a factor.
enum Shape { Held, Rising, Falling };

// The voice's own samples for one stretch (constant pitch, gains and envelope shape), enveloped
// and filtered; returns how many it made before the sample ran out.
template <bool Filter, Shape EnvShape>
uint32_t voiceStretch(Voice& v, const float* pool, float* dst, uint32_t frames, bool& ended) {
  // Positions are 32.32 fixed point: the upper half is the sample index and the lower half the
  // fraction, so 1.5 is 0x180000000. Adding `step` therefore gathers no rounding error over a long
  // note.
  uint64_t p            = v.pos;
  const uint64_t st     = v.step;
  const uint32_t limit  = v.limit;
  const uint64_t end    = uint64_t(limit) << 32;
  const bool looping    = v.looping;
  const uint32_t ls     = v.loopStart;
  const uint64_t lsFp   = uint64_t(ls) << 32;
  const uint64_t loopFp = uint64_t(v.loopEnd - v.loopStart) << 32;
  // The neighbour of a loop's last sample is the loop's first one, so interpolation runs smoothly
  // across the jump. Without a loop the last sample leads to 0.
  const float seam      = looping ? pool[ls] : 0.0f;
  float level           = v.volEnv.level;
  const float mul       = v.volEnv.mul;
  const float add       = v.volEnv.add;
  const float b0 = v.filter.b0, b1 = v.filter.b1, b2 = v.filter.b2, a1 = v.filter.a1, a2 = v.filter.a2;
  // Direct form I: the feedback path from one output to the next is a single multiply-add.
  float x1 = v.filter.x1, x2 = v.filter.x2, y1 = v.filter.y1, y2 = v.filter.y2;

  uint32_t k = 0;
  while (k < frames) {
    uint32_t i = uint32_t(p >> 32);
    float fr   = float(uint32_t(p)) * (1.0f / 4294967296.0f);
    float a    = pool[i];
    float b    = i + 1 < limit ? pool[i + 1] : seam;
    float x    = a + (b - a) * fr;
    if constexpr (Filter) {
      float y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
      x2      = x1;
      x1      = x;
      y2      = y1;
      y1      = y;
      x       = y;
    }
    // The envelope is applied after the filter, so the filter history holds samples at full level.
    // The local `level` is not written back; `render` reports the frames used through
    // `volEnv.consumed`.
    dst[k++] = x * level;
    if constexpr (EnvShape == Rising) level += add;
    if constexpr (EnvShape == Falling) level *= mul;
    p += st;
    if (p >= end) {
      if (!looping) {
        ended = true;
        break;
      }
      // The remainder copes with a step longer than the loop: in a loop from 100 to 110, position
      // 123.5 becomes 103.5. `looping` implies a non-empty loop, so the divisor is not zero.
      p = lsFp + (p - lsFp) % loopFp;
    }
  }
  v.pos          = p;
  v.filter.x1    = x1;
  v.filter.x2    = x2;
  v.filter.y1    = y1;
  v.filter.y2    = y2;
  return k;
}

// Picks the loop variant once per stretch, so the per-frame code does not test the filter or
// envelope shape. A nonzero `add` means rising; otherwise a `mul` other than 1 means falling.
template <bool Filter>
uint32_t voiceStretchOf(Voice& v, const float* pool, float* dst, uint32_t frames, bool& ended) {
  if (v.volEnv.add != 0) return voiceStretch<Filter, Rising>(v, pool, dst, frames, ended);
  if (v.volEnv.mul != 1) return voiceStretch<Filter, Falling>(v, pool, dst, frames, ended);
  return voiceStretch<Filter, Held>(v, pool, dst, frames, ended);
}

void mixStereo(const float* __restrict src, float* __restrict out, uint32_t n, float gl, float gr) {
  uint32_t k = 0;
#ifdef __SSE2__
  const __m128 lr = _mm_setr_ps(gl, gr, gl, gr);
  // Four frames at a time, with loads and stores that need no alignment. Of 10 frames, 8 go
  // through here and the last 2 through the plain loop.
  for (; k + 4 <= n; k += 4) {
    __m128 s  = _mm_loadu_ps(src + k);
    __m128 lo = _mm_unpacklo_ps(s, s);  // s0 s0 s1 s1
    __m128 hi = _mm_unpackhi_ps(s, s);  // s2 s2 s3 s3
    float* o  = out + 2 * size_t(k);
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(lo, lr)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(hi, lr)));
  }
#endif
  for (; k < n; ++k) {
    out[2 * k] += src[k] * gl;
    out[2 * k + 1] += src[k] * gr;
  }
}

void mixMono(const float* __restrict src, float* __restrict out, uint32_t n, float g) {
  for (uint32_t k = 0; k < n; ++k) out[k] += src[k] * g;
}

}  // namespace

void Voice::start(const VoiceSetup& s, double rate) {
  const double* g = s.gen;
  active          = true;
  released        = false;
  outputRate      = rate;

  // Signed 64-bit arithmetic lets offsets go below zero or past the end before they are clamped.
  // `first` stops at `sEnd - 1` and `last` is at least `first + 1`, so one sample is left to play;
  // this needs a sample that is not empty, as `playable` ensures.
  int64_t sStart = s.sampleStart, sEnd = s.sampleEnd;
  int64_t first = clampIndex(
      sStart + int64_t(g[kStartAddrsOffset]) + 32768 * int64_t(g[kStartAddrsCoarseOffset]), sStart, sEnd - 1);
  int64_t last   = clampIndex(sEnd + int64_t(g[kEndAddrsOffset]) + 32768 * int64_t(g[kEndAddrsCoarseOffset]),
                              first + 1, sEnd);
  int64_t lStart = clampIndex(
      int64_t(s.sampleStartLoop) + int64_t(g[kStartLoopOffset]) + 32768 * int64_t(g[kStartLoopOffsetCoarse]),
      first, last);
  int64_t lEnd = clampIndex(
      int64_t(s.sampleEndLoop) + int64_t(g[kEndLoopOffset]) + 32768 * int64_t(g[kEndLoopOffsetCoarse]), first,
      last);
  pos              = uint64_t(first) << 32;
  end              = uint32_t(last);
  loopStart        = uint32_t(lStart);
  loopEnd          = uint32_t(lEnd);
  int mode         = int(g[kSampleModes]) & 3;
  // Modes 1 and 3 loop, and 3 stops looping on release. A loop with no length is turned off, since
  // the wrap in `voiceStretch` divides by its length.
  looping          = (mode == 1 || mode == 3) && lEnd > lStart;
  loopUntilRelease = looping && mode == 3;
  limit            = looping ? loopEnd : end;

  // Source samples per output frame at the original pitch: 22050 Hz played at 44100 Hz gives 0.5.
  rateRatio = double(s.sampleRate) / rate;
  // Key 72 over root 60 with a scale tuning of 100 gives 1200 cents, one octave up. A scale tuning
  // of 0 makes every key sound at the same pitch.
  baseCents = double(s.key - s.root) * g[kScaleTuning] + 100.0 * g[kCoarseTune] + g[kFineTune] +
              double(s.pitchCorrection);

  double vel = double(s.velocity) / 127.0;
  // Attenuation is in centibels, so 200 means -20 dB or a factor of 0.1. Velocity acts as a
  // square: 64 gives about 0.25.
  baseGain   = float(std::pow(10.0, -g[kInitialAttenuation] / 200.0) * vel * vel);
  panOffset  = float(g[kPan] / 1000.0);

  modLfoToPitch  = float(g[kModLfoToPitch]);
  vibLfoToPitch  = float(g[kVibLfoToPitch]);
  modEnvToPitch  = float(g[kModEnvToPitch]);
  modLfoToVolume = float(g[kModLfoToVolume]);
  modLfoToFc     = float(g[kModLfoToFilterFc]);
  modEnvToFc     = float(g[kModEnvToFilterFc]);
  fcCents        = float(g[kInitialFilterFc]);
  qCb            = float(g[kInitialFilterQ]);

  // Keys above 60 shorten hold and decay when the scaling amount is positive. Key 72 with an
  // amount of 100 takes 1200 timecents off, which halves the time.
  double keyFrom60 = 60.0 - double(s.key);
  EnvelopeTimes vol;
  vol.delay         = timecentsToSamples(g[kDelayVolEnv], rate);
  vol.attack        = timecentsToSamples(g[kAttackVolEnv], rate);
  vol.hold          = timecentsToSamples(g[kHoldVolEnv] + g[kKeynumToVolEnvHold] * keyFrom60, rate);
  vol.decay         = timecentsToSamples(g[kDecayVolEnv] + g[kKeynumToVolEnvDecay] * keyFrom60, rate);
  vol.release       = timecentsToSamples(g[kReleaseVolEnv], rate);
  releaseVolSamples = vol.release;
  volEnv.start(vol, g[kSustainVolEnv]);

  EnvelopeTimes mod;
  mod.delay         = timecentsToSamples(g[kDelayModEnv], rate);
  mod.attack        = timecentsToSamples(g[kAttackModEnv], rate);
  mod.hold          = timecentsToSamples(g[kHoldModEnv] + g[kKeynumToModEnvHold] * keyFrom60, rate);
  mod.decay         = timecentsToSamples(g[kDecayModEnv] + g[kKeynumToModEnvDecay] * keyFrom60, rate);
  mod.release       = timecentsToSamples(g[kReleaseModEnv], rate);
  releaseModSamples = mod.release;
  // The sustain amount is a drop from full level in thousandths, so 250 sustains at 0.75.
  modEnv.start(mod, 1.0 - g[kSustainModEnv] / 1000.0);

  modLfo.start(timecentsToSamples(g[kDelayModLFO], rate), centsToHz(g[kFreqModLFO]), rate);
  vibLfo.start(timecentsToSamples(g[kDelayVibLFO], rate), centsToHz(g[kFreqVibLFO]), rate);
  modLfoValue = vibLfoValue = modEnvValue = 0;
  // Zero makes the first `render` run a control point before it produces any sample.
  controlCountdown                        = 0;
  filter                                  = Biquad{};
  // The cached pitch, gain and pan get values their calculations cannot produce, so the first
  // `applyControls` computes the step and both gains even in a reused slot.
  lastCents                               = 1e300;
  lastGain = lastPan = lastFc = -1;
  filterOn                    = false;
}

void Voice::applyControls(const Channel& ch) {
  double cents = baseCents + (double(ch.wheel) - 8192.0) / 8192.0 * 200.0 +
                 double(modLfoValue) * modLfoToPitch + double(vibLfoValue) * vibLfoToPitch +
                 double(modEnvValue) * modEnvToPitch;
  cents = std::clamp(cents, -24000.0, 24000.0);
  // The power and trigonometric functions run only when their input has changed, which keeps
  // frequent control points cheap.
  if (cents != lastCents) {
    lastCents      = cents;
    // The cap of 2^24 samples per frame keeps the fixed-point step at 2^56 or less, well within 64
    // bits.
    double samples = std::min(rateRatio * std::exp2(cents / 1200.0), 16777216.0);
    step           = uint64_t(samples * 4294967296.0);
  }

  double gain = double(baseGain) * ch.volume;
  if (modLfoToVolume != 0 && modLfoValue != 0)
    gain *= std::pow(10.0, -double(modLfoValue) * modLfoToVolume / 200.0);
  double pan = std::clamp(double(ch.pan) + panOffset, 0.0, 1.0);
  if (gain != lastGain || pan != lastPan) {
    lastGain = gain;
    lastPan  = pan;
    // Constant-power panning: the centre gives each side about 0.707 of the gain. The ends are set
    // to exactly 0 because the rounded value of pi leaves a tiny remainder.
    gainL    = pan >= 1.0 ? 0.0f : float(gain * std::cos(pan * kPi / 2));
    gainR    = pan <= 0.0 ? 0.0f : float(gain * std::sin(pan * kPi / 2));
  }

  double fc = double(fcCents) + double(modLfoValue) * modLfoToFc + double(modEnvValue) * modEnvToFc;
  // With no resonance and a cutoff of 13500 cents, about 19.9 kHz, or more, the filter is
  // bypassed.
  bool on   = !(fc >= 13500.0 && qCb <= 0.0f);
  if (!on) {
    // Old history is cleared, so the filter starts from silence if modulation brings it back.
    if (filterOn) filter = Biquad{};
    filterOn = false;
    lastFc   = -1;
    return;
  }
  filterOn = true;
  if (fc == lastFc) return;
  lastFc = fc;
  // Kept well inside (0, Nyquist) at any output rate, where the two-pole section stays stable.
  double hz    = std::max(std::min(centsToHz(fc), 0.45 * outputRate), 1e-4 * outputRate);
  double q     = std::max(std::sqrt(0.5), std::pow(10.0, double(qCb) / 200.0));
  double w0    = 2.0 * kPi * hz / outputRate;
  double cs    = std::cos(w0);
  double alpha = std::sin(w0) / (2.0 * q);
  double a0    = 1.0 + alpha;
  // Low-pass coefficients, divided by `a0` in advance so the sample loop needs no division. Only
  // the coefficients change here; the filter's history carries on, which avoids a jump in the
  // sound.
  filter.b0    = float((1.0 - cs) / 2.0 / a0);
  filter.b1    = float((1.0 - cs) / a0);
  filter.b2    = filter.b0;
  filter.a1    = float(-2.0 * cs / a0);
  filter.a2    = float((1.0 - alpha) / a0);
}

void Voice::controlPoint(const Channel& ch) {
  // Values are read before the sources advance, so they describe the start of the coming block and
  // hold for all of it.
  modLfoValue = modLfo.value();
  vibLfoValue = vibLfo.value();
  modEnvValue = modEnv.value();
  applyControls(ch);
  modLfo.advance(kControlFrames);
  vibLfo.advance(kControlFrames);
  modEnv.advance(kControlFrames);
  controlCountdown = kControlFrames;
}

void Voice::noteOff() {
  // A second note-off must not restart the release.
  if (released) return;
  released = true;
  volEnv.release(releaseVolSamples);
  modEnv.release(releaseModSamples);
  if (loopUntilRelease) {
    // Playback goes on from the present position, past the loop's end to the end of the sample.
    looping = false;
    limit   = end;
  }
}

// Works on released voices too, cutting a long release short, and makes a later `noteOff` do
// nothing. At 44100 Hz the fade lasts 221 frames; the added 1 keeps the length above zero at very
// low rates.
void Voice::choke() {
  released   = true;
  uint32_t n = uint32_t(kChokeSeconds * outputRate) + 1;
  volEnv.release(n);
  modEnv.release(n);
}

void Voice::render(const float* pool, float* out, uint32_t frames, bool mono, float gain, const Channel& ch) {
  uint32_t done = 0;
  while (done < frames && active) {
    if (controlCountdown == 0) controlPoint(ch);
    if (volEnv.stage == VolumeEnvelope::Done) {
      active = false;
      break;
    }
    // A stretch stops at whichever comes first: the end of the request, the next control point or
    // the next envelope stage. Since the countdown is at most `kControlFrames`, the stretch also
    // fits in `own`.
    uint32_t n = std::min({frames - done, controlCountdown, volEnv.remaining});
    bool ended = false;
    float own[kControlFrames];
    uint32_t m = filterOn ? voiceStretchOf<true>(*this, pool, own, n, ended)
                          : voiceStretchOf<false>(*this, pool, own, n, ended);
    // The overall gain is applied here and not cached in the voice, so a change is heard from the
    // next render call on.
    float gl = gainL * gain, gr = gainR * gain;
    if (mono)
      mixMono(own, out + done, m, (gl + gr) * 0.5f);
    else
      mixStereo(own, out + 2 * size_t(done), m, gl, gr);
    controlCountdown -= m;
    // Counts the frames actually made, which are fewer than asked for when the sample runs out.
    volEnv.consumed(m);
    done += m;
    // Clearing `active` frees the slot for `takeVoiceSlot` to reuse.
    if (ended || volEnv.stage == VolumeEnvelope::Done) active = false;
  }
}

}  // namespace sonvek::tsfkit
