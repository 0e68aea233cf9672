/*
 * Converts between music time in ticks and interleaved sample counts, and turns grid positions
 * into ticks. Dm_getBeatLength is the base of it all; the two sample conversions also scale by
 * tempo, rate and channels, then pass through saturateToU32.
 */
#include "util/musictime.h"

#include <cmath>

namespace {

// A file tempo of 0, below 0 or NaN makes the quotients infinite or NaN; they saturate instead of
// being converted as they are.
uint32_t saturateToU32(double value) {
  // The negated test also catches NaN, for which the comparison is false.
  if (!(value > 0.0)) return 0;
  if (value >= 4294967296.0) return UINT32_MAX;
  return uint32_t(value);
}

}  // namespace

extern "C" uint32_t Dm_getBeatLength(DmTimeSignature signature) {
  // A whole note is 3072 ticks, so beat 4 gives 768 and beat 8 gives 384; the 12 for beat 0 equals
  // 3072 / 256.
  return signature.beat == 0 ? 12 : 3072 / signature.beat;
}

extern "C" uint32_t Dm_getMeasureLength(DmTimeSignature signature) {
  uint32_t length = Dm_getBeatLength(signature) * signature.beats_per_measure;
  return length == 0 ? 1 : length;
}

extern "C" double Dm_getTicksPerSecond(DmTimeSignature signature, double tempo) {
  return double(Dm_getBeatLength(signature)) * (tempo / DmInt_SECONDS_PER_MINUTE);
}

extern "C" double Dm_getTicksPerSample(DmTimeSignature signature, double tempo, uint32_t rate) {
  return (tempo / DmInt_SECONDS_PER_MINUTE) * double(Dm_getBeatLength(signature)) / double(rate);
}

extern "C" uint32_t Dm_getSampleCountForDuration(uint32_t ticks, DmTimeSignature signature, double tempo,
                                                 uint32_t rate, uint8_t channels) {
  double perSample = Dm_getTicksPerSample(signature, tempo, rate) / double(channels);
  return saturateToU32(std::trunc(double(ticks) / perSample));
}

extern "C" uint32_t Dm_getDurationForSampleCount(uint32_t samples, DmTimeSignature signature, double tempo,
                                                 uint32_t rate, uint8_t channels) {
  double value = double(Dm_getBeatLength(signature)) * (tempo / DmInt_SECONDS_PER_MINUTE) / double(rate) /
                 double(channels) * double(samples);
  // At tempo 120 in 4/4, 44100 stereo values at rate 44100 last half a second, or 768 ticks;
  // rounding absorbs floating-point error.
  return saturateToU32(std::round(value));
}

extern "C" uint32_t Dm_getTimeOffset(uint32_t grid_start, int32_t time_offset, DmTimeSignature signature) {
  uint32_t grids = signature.grids_per_beat == 0 ? 1 : signature.grids_per_beat;
  uint32_t beat  = Dm_getBeatLength(signature);
  // With 4 grids to a 768-tick beat, grid 5 is 768 + 192 = 960; an offset of -10 wraps as unsigned
  // and the sum comes to 950.
  return (grid_start / grids) * beat + (grid_start % grids) * (beat / grids) + uint32_t(time_offset);
}
