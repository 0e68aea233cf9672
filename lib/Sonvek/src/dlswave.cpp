/*
 * Turns the sample bytes of a DLS wave into floats, choosing by the wave's format between 16-bit
 * PCM and 4-bit ADPCM. DmDls_decodeSamples is the entry point: decodePcm converts value by value,
 * while decodeAdpcm walks fixed-size blocks and hands each usable one to decodeAdpcmBlock. With a
 * null output both paths return the sample count instead, so a caller can size its buffer first.
 * Any other format yields 0.
 */
#include "dls.h"

#include <cstring>

namespace {

// Step size factors in 256ths, indexed by the raw nibble. A step of 100 becomes 89 after nibble 0
// (factor 230) and 300 after nibble 8 (factor 768).
const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Valid streams never come near this; it only keeps a hostile block's step size from overflowing.
constexpr int64_t kDeltaLimit = INT32_MAX;

int16_t loadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

float toFloat(int64_t value) {
  return float(double(value) / 32767.0);
}

size_t decodePcm(const DmDlsWave* wave, float* out, size_t length) {
  size_t count = wave->pcm_size / 2;
  if (out == nullptr) return count;
  if (count > length) count = length;
  for (size_t i = 0; i < count; ++i) out[i] = toFloat(loadI16(wave->pcm + 2 * i));
  return count;
}

void decodeAdpcmBlock(const DmDlsWave* wave, const uint8_t* block, float* out) {
  uint8_t predictor = block[0];
  int64_t delta     = loadI16(block + 1);
  int64_t sample1   = loadI16(block + 3);
  int64_t sample2   = loadI16(block + 5);
  int64_t c1        = wave->coefficient_table_0[predictor];
  int64_t c2        = wave->coefficient_table_1[predictor];
  size_t at         = 0;
  // The header stores the newer sample first, so sample2 goes out before sample1 to keep time
  // order.
  out[at++]         = toFloat(sample2);
  out[at++]         = toFloat(sample1);
  for (uint32_t i = 7; i < wave->block_align; ++i) {
    for (int shift = 4; shift >= 0; shift -= 4) {
      int nibble        = (block[i] >> shift) & 0xF;
      int signedNibble  = nibble >= 8 ? nibble - 16 : nibble;
      int64_t predicted = (sample1 * c1 + sample2 * c2) / 256;
      int64_t value     = predicted + signedNibble * delta;
      // Clamped before it becomes history, so the next prediction starts from the value that was
      // output.
      if (value < -32768) value = -32768;
      if (value > 32767) value = 32767;
      out[at++] = toFloat(value);
      delta     = (delta * kAdaptation[nibble]) / 256;
      if (delta < 16) delta = 16;
      if (delta > kDeltaLimit) delta = kDeltaLimit;
      sample2 = sample1;
      sample1 = value;
    }
  }
}

size_t decodeAdpcm(const DmDlsWave* wave, float* out, size_t length) {
  if (wave->channels != 1) {
    Dm_report(DmLogLevel_ERROR, "DmDls: Attempted to decode ADPCM with %d channels; only mono is supported!",
              int(wave->channels));
    return 0;
  }
  // A block holds a 7-byte header; anything shorter cannot be decoded at all.
  if (wave->block_align < 7) {
    Dm_report(DmLogLevel_ERROR, "DmDls: ADPCM block align %d is below the 7-byte block header",
              int(wave->block_align));
    return 0;
  }
  size_t blocks   = wave->pcm_size / wave->block_align;
  // Two header samples plus two per remaining byte: 2 + 2 * (align - 7). A block of 256 bytes
  // gives 500 samples.
  size_t perBlock = 2 * size_t(wave->block_align) - 12;
  if (out == nullptr || length == 0) return blocks * perBlock;
  size_t written = 0;
  bool reported  = false;
  // Only whole blocks are written: with 500 samples per block and room for 1200, two blocks fit
  // and 1000 is returned.
  for (size_t b = 0; b < blocks && written + perBlock <= length; ++b) {
    const uint8_t* block = wave->pcm + b * wave->block_align;
    if (block[0] >= 7) {
      // The coefficient tables hold seven sets; a block naming another is kept as silence.
      if (!reported)
        Dm_report(DmLogLevel_ERROR, "DmDls: ADPCM block uses predictor %d; only 0 to 6 exist", int(block[0]));
      reported = true;
      for (size_t i = 0; i < perBlock; ++i) out[written + i] = 0.0f;
    } else {
      decodeAdpcmBlock(wave, block, out + written);
    }
    written += perBlock;
  }
  return written;
}

}  // namespace

extern "C" size_t DmDls_decodeSamples(const DmDlsWave* wave, float* out, size_t length) {
  if (wave == nullptr) return 0;
  if (wave->format == DmDlsWaveFormat_PCM) return decodePcm(wave, out, length);
  if (wave->format == DmDlsWaveFormat_ADPCM) return decodeAdpcm(wave, out, length);
  return 0;
}
