#include "musicplayer/adpcmdecoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#define DX8_ADPCM_AVX2 1
#endif

namespace Dx8 {

namespace {

// The published codec's standard coefficient pairs and step adaptation.
constexpr int32_t kCoef1[7]   = {256, 512, 0, 192, 240, 460, 392};
constexpr int32_t kCoef2[7]   = {0, -256, 0, 64, 0, -208, -232};
constexpr int32_t kAdapt[16]  = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int32_t kSigned[16] = {0, 1, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -1};
// Mono blocks decoded side by side.
constexpr size_t kLanes = 4;

[[noreturn]] void invalidAdpcm() {
  throw std::runtime_error("invalid MS ADPCM sound");
}

int32_t le16(const uint8_t* p) {
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

template <class Sample>
Sample toSample(int32_t s);
template <>
inline int16_t toSample<int16_t>(int32_t s) {
  return int16_t(s);
}
template <>
inline float toSample<float>(int32_t s) {
  return float(int16_t(s)) / 32767.0f;
}

// One channel's state while a block decodes. The step size may grow without bound on a hostile
// stream; 64-bit arithmetic keeps it exact inside 32 bits.
struct Channel {
  int64_t older = 0, newer = 0, delta = 0, c1 = 0, c2 = 0;

  void start(const uint8_t* block, size_t channels, size_t c) {
    const size_t predictor = block[c];
    c1                     = kCoef1[predictor];
    c2                     = kCoef2[predictor];
    delta                  = le16(block + channels + 2 * c);
    newer                  = le16(block + 3 * channels + 2 * c);
    older                  = le16(block + 5 * channels + 2 * c);
  }

  [[gnu::always_inline]] int32_t next(uint32_t nibble) {
    int64_t sample = ((older * c2 + newer * c1) >> 8) + delta * kSigned[nibble];
    sample         = std::clamp<int64_t>(sample, -32768, 32767);
    older          = newer;
    newer          = sample;
    delta          = std::clamp<int64_t>((int64_t(kAdapt[nibble]) * delta) >> 8, 16, INT32_MAX);
    return int32_t(sample);
  }
};

// Decodes one block, at most `frames` frames of it; returns the frames written.
template <class Sample>
size_t decodeBlock(const uint8_t* block, size_t size, size_t channels, Sample* out, size_t frames) {
  Channel ch[2];
  for (size_t c = 0; c < channels; ++c) ch[c].start(block, channels, c);
  size_t done = 0;
  for (int header = 0; header < 2 && done < frames; ++header, ++done)
    for (size_t c = 0; c < channels; ++c)
      out[done * channels + c] = toSample<Sample>(int32_t(header == 0 ? ch[c].older : ch[c].newer));
  for (size_t i = 7 * channels; i < size && done < frames; ++i) {
    const uint32_t hi = block[i] >> 4, lo = block[i] & 0xF;
    if (channels == 1) {
      out[done++] = toSample<Sample>(ch[0].next(hi));
      if (done < frames) out[done++] = toSample<Sample>(ch[0].next(lo));
    } else {
      out[done * 2]     = toSample<Sample>(ch[0].next(hi));
      out[done * 2 + 1] = toSample<Sample>(ch[1].next(lo));
      ++done;
    }
  }
  return done;
}

// kLanes whole mono blocks that follow each other, each of `align` bytes and 2 * align - 12 frames.
// The lanes decode into a small buffer that stays in the cache, and each run of it is then written
// out in one stretch: four output streams a block apart would otherwise trip over each other.
template <class Sample>
void decodeMonoLanes(const uint8_t* first, size_t align, Sample* out) {
  constexpr size_t kRunBytes = 64;
  const size_t perBlock      = 2 * align - 12;
  Channel ch[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    ch[l].start(first + l * align, 1, 0);
    out[l * perBlock]     = toSample<Sample>(int32_t(ch[l].older));
    out[l * perBlock + 1] = toSample<Sample>(int32_t(ch[l].newer));
  }
  int32_t run[kLanes][2 * kRunBytes];
  for (size_t i = 7; i < align; i += kRunBytes) {
    const size_t n = std::min(kRunBytes, align - i);
    for (size_t k = 0; k < n; ++k)
      for (size_t l = 0; l < kLanes; ++l) {
        const uint32_t byte = first[l * align + i + k];
        run[l][2 * k]       = ch[l].next(byte >> 4);
        run[l][2 * k + 1]   = ch[l].next(byte & 0xF);
      }
    const size_t at = 2 + 2 * (i - 7);
    for (size_t l = 0; l < kLanes; ++l) {
      Sample* dst = out + l * perBlock + at;
      for (size_t k = 0; k < 2 * n; ++k) dst[k] = toSample<Sample>(run[l][k]);
    }
  }
}

#ifdef DX8_ADPCM_AVX2

// Sixteen whole mono blocks side by side, one block per 32-bit lane of two vectors: the sample
// prediction is one multiply-add of the (newer, older) pair by the predictor's coefficient pair.
// 32-bit lanes are exact while every step size stays below kExactDelta; a stream whose step grows
// past it (only a hostile one does) makes this return false, and the group is decoded again the
// 64-bit way.
constexpr size_t kWideLanes   = 16;
constexpr int32_t kExactDelta = 1 << 21;
constexpr size_t kWideRun     = 64;  // steps kept per lane before they are written out

[[gnu::target("avx2")]] inline __m256i wideStep(__m256i nibble, __m256i& pair, __m256i coef, __m256i& delta,
                                                __m256i& bad, __m256i adaptTable) {
  const __m256i eight   = _mm256_set1_epi32(8);
  const __m256i signed4 = _mm256_sub_epi32(_mm256_xor_si256(nibble, eight), eight);
  __m256i sample        = _mm256_srai_epi32(_mm256_madd_epi16(pair, coef), 8);
  sample                = _mm256_add_epi32(sample, _mm256_mullo_epi32(delta, signed4));
  sample = _mm256_min_epi32(_mm256_max_epi32(sample, _mm256_set1_epi32(-32768)), _mm256_set1_epi32(32767));
  pair   = _mm256_blend_epi16(_mm256_slli_epi32(pair, 16), sample, 0x55);
  // The adaptation factor by the nibble's magnitude: 230 up to 3, then 307, 409, 512, 614, 768.
  const __m256i index = _mm256_max_epi32(_mm256_sub_epi32(_mm256_abs_epi32(signed4), _mm256_set1_epi32(3)),
                                         _mm256_setzero_si256());
  const __m256i adapt = _mm256_permutevar8x32_epi32(adaptTable, index);
  delta = _mm256_max_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(adapt, delta), 8), _mm256_set1_epi32(16));
  bad   = _mm256_or_si256(bad, _mm256_cmpgt_epi32(delta, _mm256_set1_epi32(kExactDelta - 1)));
  return sample;
}

// Writes `steps` steps of every lane, each lane's stretch at its block's place in out.
[[gnu::target("avx2")]] inline void wideFlush(const int32_t (*run)[kWideRun][8], size_t steps, float* out,
                                              size_t perBlock, size_t at) {
  const __m256 scale = _mm256_set1_ps(32767.0f);
  for (size_t v = 0; v < 2; ++v) {
    size_t s = 0;
    for (; s + 8 <= steps; s += 8) {
      __m256 r[8];
      for (int i = 0; i < 8; ++i)
        r[i] = _mm256_div_ps(
            _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(run[v][s + size_t(i)]))),
            scale);
      const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
      const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
      const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
      const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
      const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
      const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
      const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
      const __m256 lane[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                              _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                              _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                              _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
      for (size_t j = 0; j < 8; ++j) _mm256_storeu_ps(out + (v * 8 + j) * perBlock + at + s, lane[j]);
    }
    for (; s < steps; ++s)
      for (size_t j = 0; j < 8; ++j) out[(v * 8 + j) * perBlock + at + s] = toSample<float>(run[v][s][j]);
  }
}

// Needs blocks of at least 4 data bytes (align 11 and up).
[[gnu::target("avx2")]] bool decodeMonoWide(const uint8_t* first, size_t align, float* out) {
  const size_t perBlock  = 2 * align - 12;
  const size_t dataBytes = align - 7;
  alignas(32) int32_t pairs[kWideLanes], coefs[kWideLanes], deltas[kWideLanes];
  for (size_t l = 0; l < kWideLanes; ++l) {
    const uint8_t* block = first + l * align;
    const int32_t newer = le16(block + 3), older = le16(block + 5);
    pairs[l]  = int32_t(uint32_t(uint16_t(newer)) | uint32_t(uint16_t(older)) << 16);
    coefs[l]  = int32_t(uint32_t(uint16_t(kCoef1[block[0]])) | uint32_t(uint16_t(kCoef2[block[0]])) << 16);
    deltas[l] = le16(block + 1);
    out[l * perBlock]     = toSample<float>(older);
    out[l * perBlock + 1] = toSample<float>(newer);
  }
  __m256i pair[2], coef[2], delta[2];
  for (size_t v = 0; v < 2; ++v) {
    pair[v]  = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs + 8 * v));
    coef[v]  = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefs + 8 * v));
    delta[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(deltas + 8 * v));
  }
  const int32_t a          = int32_t(align);
  const __m256i offsets    = _mm256_setr_epi32(0, a, 2 * a, 3 * a, 4 * a, 5 * a, 6 * a, 7 * a);
  const __m256i adaptTable = _mm256_setr_epi32(230, 307, 409, 512, 614, 768, 768, 768);
  const __m256i lowByte = _mm256_set1_epi32(0xFF), lowNibble = _mm256_set1_epi32(0xF);
  __m256i bad = _mm256_setzero_si256();
  alignas(32) int32_t run[2][kWideRun][8];

  size_t k = 0, at = 2;
  while (k < dataBytes) {
    size_t steps = 0;
    while (steps < kWideRun && k < dataBytes) {
      // Four bytes of each block at a time; the last few of a block are read with the bytes
      // before them, so no read leaves the block.
      const size_t base = k + 4 <= dataBytes ? k : dataBytes - 4;
      const size_t skip = k - base;
      __m256i bytes[2];
      for (size_t v = 0; v < 2; ++v)
        bytes[v] = _mm256_i32gather_epi32(reinterpret_cast<const int*>(first + v * 8 * align + 7 + base),
                                          offsets, 1);
      for (size_t j = 0; j < 4; ++j) {
        if (j >= skip) {
          for (size_t v = 0; v < 2; ++v) {
            const __m256i byte = _mm256_and_si256(bytes[v], lowByte);
            const __m256i hi   = _mm256_srli_epi32(byte, 4);
            const __m256i lo   = _mm256_and_si256(byte, lowNibble);
            _mm256_store_si256(reinterpret_cast<__m256i*>(run[v][steps]),
                               wideStep(hi, pair[v], coef[v], delta[v], bad, adaptTable));
            _mm256_store_si256(reinterpret_cast<__m256i*>(run[v][steps + 1]),
                               wideStep(lo, pair[v], coef[v], delta[v], bad, adaptTable));
          }
          steps += 2;
        }
        for (size_t v = 0; v < 2; ++v) bytes[v] = _mm256_srli_epi32(bytes[v], 8);
      }
      k = base + 4;
    }
    wideFlush(run, steps, out, perBlock, at);
    at += steps;
  }
  return _mm256_testz_si256(bad, bad) != 0;
}

bool hasWideLanes() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

#endif

}  // namespace

AdpcmDecoder::AdpcmDecoder(const uint8_t* bytesIn, size_t size, size_t channelCount, size_t blockAlign)
    : data(bytesIn), bytes(size), channels(channelCount), align(blockAlign) {
  if (channels != 1 && channels != 2) invalidAdpcm();
  if (align < 7 * channels) invalidAdpcm();
  const size_t blocks = (bytes + align - 1) / align;
  const int64_t n     = (int64_t(bytes) - int64_t(blocks) * 6 * int64_t(channels)) * 2 / int64_t(channels);
  frameCount          = n < 0 ? 0 : size_t(n);
}

void AdpcmDecoder::checkBlocks() const {
  // Only the blocks that decoding reaches: it stops at the first one too short for its header.
  size_t written = 0;
  for (size_t pos = 0; pos < bytes && written < frameCount; pos += align) {
    const size_t size = std::min(align, bytes - pos);
    if (size < 7 * channels) break;
    for (size_t c = 0; c < channels; ++c)
      if (data[pos + c] > 6) invalidAdpcm();
    written += std::min(frameCount - written, 2 + (size - 7 * channels) * 2 / channels);
  }
}

template <class Sample>
void AdpcmDecoder::decodeInto(Sample* out) const {
  checkBlocks();
  size_t written = 0, pos = 0;
  if (channels == 1 && align > 7) {
    const size_t perBlock = 2 * align - 12;
#ifdef DX8_ADPCM_AVX2
    if constexpr (std::is_same_v<Sample, float>) {
      if (align >= 11 && hasWideLanes()) {
        while (bytes - pos >= kWideLanes * align && frameCount - written >= kWideLanes * perBlock) {
          if (!decodeMonoWide(data + pos, align, out + written))
            for (size_t g = 0; g < kWideLanes; g += kLanes)
              decodeMonoLanes(data + pos + g * align, align, out + written + g * perBlock);
          pos += kWideLanes * align;
          written += kWideLanes * perBlock;
        }
      }
    }
#endif
    while (bytes - pos >= kLanes * align && frameCount - written >= kLanes * perBlock) {
      decodeMonoLanes(data + pos, align, out + written);
      pos += kLanes * align;
      written += kLanes * perBlock;
    }
  }
  for (; pos < bytes && written < frameCount; pos += align) {
    const size_t size = std::min(align, bytes - pos);
    if (size < 7 * channels) break;
    written += decodeBlock(data + pos, size, channels, out + written * channels, frameCount - written);
  }
  std::fill(out + written * channels, out + frameCount * channels, Sample(0));
}

void AdpcmDecoder::decode(int16_t* out) const {
  decodeInto(out);
}

void AdpcmDecoder::decode(float* out) const {
  decodeInto(out);
}

}  // namespace Dx8
