/*
 * Turns the audio sections of a packet into float samples. Set-up derives block length, band
 * edges, scale factors and transform tables from the track's rate, channels and codec. Parsing
 * then reads each block's quantised coefficients, runs an inverse real transform or a DCT in
 * place, both through one split-radix FFT, and blends the start of the block with the tail kept
 * from the one before. That tail lives in AudioCtx, so a track's blocks must be decoded in order.
 */
#include <cmath>
#include <numbers>

#include "bink/costabs.h"
#include "bink/tables.h"
#include "bink/video.h"

namespace Bink {

namespace {

// One split-radix stage over n complex values (interleaved re, im): the first half holds the
// transform of the even inputs, the two last quarters those of the odd inputs 4m + 1 and 4m - 1
// (swapped for the backward direction, which makes the same butterflies serve both).
void fftPass(float* z, int n, const float* tab) {
  const int q = n / 4;
  for (int k = 0; k < q; ++k) {
    float* e0 = z + 2 * k;
    float* e1 = z + 2 * (k + q);
    float* o3 = z + 2 * (k + 2 * q);
    float* o4 = z + 2 * (k + 3 * q);
    float c = 1.0f, s = 0.0f;
    // tab[q] is only a rounded cos(pi / 2), so the k = 0 twiddle takes exact values instead of the
    // table's.
    if (k != 0) {
      c = tab[k];
      s = tab[q + k];
    }
    const float t3r = o3[0] * c + o3[1] * s, t3i = o3[1] * c - o3[0] * s;
    const float t4r = o4[0] * c - o4[1] * s, t4i = o4[1] * c + o4[0] * s;
    const float ar = t3r + t4r, ai = t3i + t4i;
    const float br = t3r - t4r, bi = t3i - t4i;
    const float e0r = e0[0], e0i = e0[1], e1r = e1[0], e1i = e1[1];
    e0[0] = e0r + ar;
    e0[1] = e0i + ai;
    o3[0] = e0r - ar;
    o3[1] = e0i - ai;
    e1[0] = e1r + bi;
    e1[1] = e1i - br;
    o4[0] = e1r - bi;
    o4[1] = e1i + br;
  }
}

void fft4(float* z) {
  const float e0r = z[0] + z[2], e0i = z[1] + z[3];
  const float e1r = z[0] - z[2], e1i = z[1] - z[3];
  const float ar = z[4] + z[6], ai = z[5] + z[7];
  const float br = z[4] - z[6], bi = z[5] - z[7];
  z[0] = e0r + ar;
  z[1] = e0i + ai;
  z[4] = e0r - ar;
  z[5] = e0i - ai;
  z[2] = e1r + bi;
  z[3] = e1i - br;
  z[6] = e1r - bi;
  z[7] = e1i + br;
}

// Expects input already permuted by fftPermute. For n = 16 it transforms 8, 4 and 4 complex values
// at float offsets 0, 16 and 24, then joins them.
void fft(float* z, int nbits, const CosTables& tabs) {
  const int n = 1 << nbits;
  if (n == 1) return;
  if (n == 2) {
    const float r = z[0], i = z[1];
    z[0] = r + z[2];
    z[1] = i + z[3];
    z[2] = r - z[2];
    z[3] = i - z[3];
    return;
  }
  if (n == 4) return fft4(z);
  fft(z, nbits - 1, tabs);
  fft(z + n, nbits - 2, tabs);
  fft(z + 3 * n / 2, nbits - 2, tabs);
  fftPass(z, n, tabs[nbits].data());
}

}  // namespace

// Returns, negated and modulo n, which input belongs in slot j. For n = 8 forward, slot 4 gives -1
// and slot 6 gives 1, which buildRevtab negates and masks to inputs 1 and 7. Higher bits of j may
// stay set, since each level tests only its own.
int Video::splitRadixPermutation(int j, int n, bool backward) {
  if (n <= 2) return j & 1;
  int m = n >> 1;
  if (!(j & m)) return 2 * splitRadixPermutation(j, m, backward);
  m >>= 1;
  if (((j & m) == 0) == backward) return 4 * splitRadixPermutation(j, m, backward) + 1;
  return 4 * splitRadixPermutation(j, m, backward) - 1;
}

void Video::buildRevtab(std::vector<uint16_t>& revtab, uint32_t m, bool backward) {
  revtab.assign(m, 0);
  for (uint32_t j = 0; j < m; ++j) {
    const int p                    = splitRadixPermutation(int(j), int(m), backward);
    revtab[uint32_t(-p) & (m - 1)] = uint16_t(j);
  }
}

// Goes through tmp, which needs room for 2 * m floats, because writing in place would overwrite
// values not yet moved.
void Video::fftPermute(const uint16_t* revtab, float* data, float* tmp, uint32_t m) {
  for (uint32_t j = 0; j < m; ++j) {
    tmp[2 * revtab[j]]     = data[2 * j];
    tmp[2 * revtab[j] + 1] = data[2 * j + 1];
  }
  std::memcpy(data, tmp, sizeof(float) * 2 * m);
}

void Video::fftCalc(int nbits, float* data) {
  fft(data, nbits, ffCosTabs());
}

void Video::fftPermute(AudioCtx& ctx, float* data) {
  fftPermute(ctx.revtab.data(), data, ctx.tmpBuf.data(), ctx.frameLen / 2);
}

void Video::fftCalc(AudioCtx& ctx, float* data) {
  fftCalc(ctx.nbits - 1, data);
}

// Folds the half spectrum of n real values into n / 2 complex ones, pairing bin i with bin n / 2 -
// i, and then runs the FFT. On entry d[0] and d[1] hold the two purely real end bins.
void Video::rdftCalcC(AudioCtx& ctx, float* d, bool negativeSign) {
  const uint32_t n = ctx.frameLen;
  const float s    = negativeSign ? -1.0f : 1.0f;
  const float d0   = d[0];
  d[0]             = d0 + d[1];
  d[1]             = d0 - d[1];
  for (uint32_t i = 1; i < n / 4; ++i) {
    const uint32_t i1 = 2 * i, i2 = n - 2 * i;
    const float er  = (d[i1] + d[i2]) * 0.5f;
    const float ei  = (d[i1 + 1] - d[i2 + 1]) * 0.5f;
    const float orr = -(d[i1 + 1] + d[i2 + 1]) * 0.5f;
    const float oi  = (d[i1] - d[i2]) * 0.5f;
    const float tr  = orr * ctx.tcos[i] + s * oi * ctx.tsin[i];
    const float ti  = oi * ctx.tcos[i] - s * orr * ctx.tsin[i];
    d[i1]           = er + tr;
    d[i1 + 1]       = ei + ti;
    d[i2]           = er - tr;
    d[i2 + 1]       = ti - ei;
  }
  // Bin n / 4 pairs with itself, so the loop skips it and only its imaginary part takes the sign.
  d[n / 2 + 1] *= s;
  d[0] *= 0.5f;
  d[1] *= 0.5f;
  fftPermute(ctx, d);
  fftCalc(ctx, d);
}

void Video::dctCalc3C(AudioCtx& ctx, float* d) {
  const uint32_t n  = ctx.frameLen;
  const float* cos4 = ctx.tcos4;
  const float z     = d[n - 1];
  // Runs downwards because a step overwrites d[i + 1], which the step for i + 2 must have read
  // first. The first step replaces d[n - 1], hence the copy in z.
  for (uint32_t i = n - 2; i >= 2; i -= 2) {
    const float e1 = d[i];
    const float e2 = d[i - 1] - d[i + 1];
    const float c = cos4[i], s = cos4[n + i];
    d[i]     = c * e1 + s * e2;
    d[i + 1] = s * e1 - c * e2;
  }
  d[1] = 2 * z;
  rdftCalcC(ctx, d, true);
  const float fn = float(n);
  for (uint32_t i = 0; i < n / 2; ++i) {
    const float t1 = d[i] / fn, t2 = d[n - 1 - i] / fn;
    const float u = ctx.csc2[i] * (t1 - t2);
    d[i]          = t1 + t2 + u;
    d[n - 1 - i]  = t1 + t2 - u;
  }
}

void Video::decodeAudioInit(AudioCtx& ctx, uint32_t sampleRate, int channels, bool dct) {
  int bits      = sampleRate < 22050 ? 9 : sampleRate < 44100 ? 10 : 11;
  uint32_t rate = sampleRate;
  // Without the DCT, stereo is coded as one channel at twice the rate: 44100 Hz gives rate 88200,
  // bits 12 and frameLen 4096.
  if (!dct) {
    rate *= uint32_t(channels);
    if (channels == 2) ++bits;
    ctx.channelsCnt = 1;
  } else {
    ctx.channelsCnt = uint8_t(channels);
  }
  ctx.sampleRate   = rate;
  ctx.isDct        = dct;
  ctx.nbits        = bits;
  ctx.frameLen     = 1u << bits;
  ctx.overlapLen   = ctx.frameLen / 16;
  const uint32_t n = ctx.frameLen;

  const double scale = std::sqrt(double(n)) * 32768.0;
  // dctCalc3C divides its output by n, which the factor n in the DCT case cancels.
  ctx.root           = dct ? float(n) / float(scale) : 2.0f / float(scale);
  for (int i = 0; i < 96; ++i) ctx.quantTable[i] = expf(float(i) * 0.15289165f) * ctx.root;

  const uint32_t half = (rate + 1) / 2;
  ctx.numBands        = 25;
  for (uint32_t b = 1; b <= 24; ++b) {
    if (ff_wma_critical_freqs[b - 1] >= half) {
      ctx.numBands = b;
      break;
    }
  }
  // Coefficients 0 and 1 are read apart, so bands start at 2; the last edge, n, stops the band
  // search in parseAudioBlock.
  ctx.bands[0] = 2;
  for (uint32_t i = 1; i < ctx.numBands; ++i)
    ctx.bands[i] = ((uint32_t(ff_wma_critical_freqs[i - 1]) << bits) / half) & ~1u;
  ctx.bands[ctx.numBands] = n;

  const CosTables& tabs = ffCosTabs();
  ctx.tcos              = tabs[bits].data();
  ctx.tsin              = ctx.tcos + n / 4;
  ctx.tcos4             = tabs[bits + 2].data();
  // The permutation's direction must agree with the sign passed to rdftCalcC: true for the DCT,
  // false otherwise.
  buildRevtab(ctx.revtab, n / 2, dct);
  ctx.csc2.resize(n / 2);
  for (uint32_t i = 0; i < n / 2; ++i)
    ctx.csc2[i] = 0.5f / sinf(float(2 * i + 1) * float(std::numbers::pi) / float(2 * n));
  ctx.tmpBuf.assign(n, 0.0f);
  for (int ch = 0; ch < ctx.channelsCnt; ++ch) ctx.samples[ch].assign(n, 0.0f);
  ctx.first = true;
}

void Video::parseAudioBlock(BitStream& gb, AudioCtx& ctx) {
  const uint32_t n = ctx.frameLen;
  if (ctx.isDct) gb.skip(2);
  auto readFloat = [&]() {
    // The value is mantissa * 2^(e - 23): e = 1 with mantissa 4194304 gives 1.0.
    const int e   = int(gb.getBits(5));
    const float f = ldexpf(float(gb.getBits(23)), e - 23);
    return gb.getBit() ? -f : f;
  };
  for (int ch = 0; ch < ctx.channelsCnt; ++ch) {
    float* c = ctx.samples[ch].data();
    c[0]     = readFloat() * ctx.root;
    c[1]     = readFloat() * ctx.root;
    float quant[25];
    for (uint32_t b = 0; b < ctx.numBands; ++b)
      quant[b] = ctx.quantTable[std::min<uint32_t>(gb.getBits(8), 95)];

    uint32_t i = 2, k = 0;
    float q = quant[0];
    while (i < n) {
      uint32_t j  = gb.getBit() ? i + 8 * rle_length_tab[gb.getBits(4)] : i + 8;
      j           = std::min(j, n);
      const int w = int(gb.getBits(4));
      if (w == 0) {
        std::memset(c + i, 0, sizeof(float) * (j - i));
        // The loop after this catches up on band edges the zero run passed. An edge equal to i is
        // left for the next run to handle.
        i = j;
        while (ctx.bands[k] < i) q = quant[k++];
        continue;
      }
      for (; i < j; ++i) {
        if (i == ctx.bands[k]) q = quant[k++];
        const int v = int(gb.getBits(w));
        if (v != 0) {
          const float x = q * float(v);
          c[i]          = gb.getBit() ? -x : x;
        } else {
          c[i] = 0;
        }
      }
    }
    if (ctx.isDct) {
      c[0] *= 2.0f;
      dctCalc3C(ctx, c);
    } else {
      rdftCalcC(ctx, c, false);
    }
  }

  const uint32_t L = ctx.overlapLen;
  const uint32_t D = ctx.channelsCnt;
  for (uint32_t ch = 0; ch < D; ++ch) {
    float* c = ctx.samples[ch].data();
    if (!ctx.first) {
      const float total = float(L * D);
      // With L = 64 and one channel, sample 16 becomes 48/64 of the old tail plus 16/64 of the new
      // block.
      for (uint32_t i = 0; i < L; ++i) {
        const uint32_t j = ch + i * D;
        c[i]             = (float(L * D - j) * ctx.previous[ch][i] + float(j) * c[i]) / total;
      }
    }
    // parseAudio holds these last L values back from the output, so a block of 1024 yields 960
    // samples.
    std::memcpy(ctx.previous[ch], c + n - L, sizeof(float) * L);
  }
  ctx.first = false;
}

void Video::parseAudio(const uint8_t* section, size_t size, size_t track) {
  BitStream gb(section, size);
  if (gb.left() < 32) throw std::runtime_error("io error");
  gb.skip(32);
  // frameCounter moves on only after the whole packet, so this is the slot readPacket is filling.
  std::vector<float>& out = frames[frameCounter % 2].aud[track].samples;
  out.clear();
  AudioCtx& ctx        = aud[track];
  const uint32_t count = ctx.frameLen - ctx.overlapLen;
  do {
    parseAudioBlock(gb, ctx);
    if (ctx.channelsCnt == 1) {
      out.insert(out.end(), ctx.samples[0].begin(), ctx.samples[0].begin() + count);
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        out.push_back(ctx.samples[0][i]);
        out.push_back(ctx.samples[1][i]);
      }
    }
    gb.align32();
  } while (gb.at < gb.bitCount);
}

}  // namespace Bink
