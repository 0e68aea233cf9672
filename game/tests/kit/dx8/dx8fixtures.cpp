/*
 * Builds audio test data in memory: sample waveforms, PCM and ADPCM waves, and one-instrument
 * collections, with an independent ADPCM decoder to compare against. A tone's samples become a
 * wave, its instrument refers to that wave by index, and dlsFile joins the two. The ADPCM
 * generator, encoder and decoder share one block layout, a seven-byte header per channel followed
 * by 4-bit codes, so a layout change has to reach all of them.
 */
#include "dx8fixtures.h"

#include "musicplayer/hydra.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace game_kit {

using namespace sonvek_kit;

std::string asString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

Bytes pcm16(const std::vector<int16_t>& samples) {
  Pack p;
  for (int16_t s : samples) p.i16(s);
  return p;
}

// An amplitude of 1.0 reaches 32767; anything larger can leave the 16-bit range before the cast.
std::vector<int16_t> sine16(double hz, double rate, size_t count, double amplitude) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
  return out;
}

// The period must not be zero. An odd one gives the extra sample to the low half: period 5 is two
// high, three low.
std::vector<int16_t> square16(size_t period, size_t count, int16_t amplitude) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = (i % period) < period / 2 ? amplitude : int16_t(-amplitude);
  return out;
}

std::vector<CoefficientPair> standardAdpcmCoefficients() {
  std::vector<CoefficientPair> out;
  for (int i = 0; i < 7; ++i) out.push_back({int16_t(kAdpcmCoefficient1[i]), int16_t(kAdpcmCoefficient2[i])});
  return out;
}

Bytes adpcmFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign,
                  const std::vector<CoefficientPair>& pairs) {
  Pack p;
  p.u16(2).u16(channels).u32(rate).u32(rate / 2).u16(blockAlign).u16(4);
  p.u16(uint16_t(4 + 4 * pairs.size()));
  // Samples per block: the header carries two per channel and each remaining byte two more, shared
  // among the channels. An align of 256 gives (256 - 7) * 2 + 2 = 500 for mono and (256 - 14) * 2
  // / 2 + 2 = 244 for stereo.
  p.u16(uint16_t(channels ? (blockAlign - 7 * channels) * 2 / channels + 2 : 0)).u16(uint16_t(pairs.size()));
  for (auto& c : pairs) p.i16(c.first).i16(c.second);
  return chunk("fmt ", p);
}

Bytes stereoAdpcmBlock(const StereoHeader& h, const std::vector<uint8_t>& frames) {
  Pack p;
  p.u8(h.predictor[0]).u8(h.predictor[1]);
  p.i16(h.delta[0]).i16(h.delta[1]).i16(h.newer[0]).i16(h.newer[1]).i16(h.older[0]).i16(h.older[1]);
  for (uint8_t f : frames) p.u8(f);
  return p;
}

// Makes repeatable pseudo-random blocks: the same seed and sizes give the same bytes. The
// predictor stays within 0 to 6 and the initial step within 16 to 79, while the two starting
// samples are arbitrary 16-bit values.
Bytes adpcmStream(uint16_t channels, uint16_t align, size_t bytes, uint32_t seed) {
  Bytes out;
  uint32_t state = seed * 2654435761u + 1;
  auto next      = [&] {
    state = state * 1664525u + 1013904223u;
    return uint8_t(state >> 24);
  };
  while (out.size() < bytes) {
    Bytes block;
    for (uint16_t c = 0; c < channels; ++c) block.push_back(next() % 7);
    for (uint16_t c = 0; c < channels; ++c) {
      block.push_back(uint8_t(16 + next() % 64));
      block.push_back(0);
    }
    for (uint16_t c = 0; c < 2 * channels; ++c) {
      block.push_back(next());
      block.push_back(next());
    }
    // Nibbles whose step adaptation keeps the step size small, so the stream stays in range.
    static const uint8_t calm[9] = {0, 1, 2, 3, 4, 12, 13, 14, 15};
    while (block.size() < align) block.push_back(uint8_t(calm[next() % 9] << 4 | calm[next() % 9]));
    out.insert(out.end(), block.begin(), block.end());
  }
  // Whole blocks were appended, so this cuts the last one when the requested size is not a
  // multiple of the block size, which leaves a short final block.
  out.resize(bytes);
  return out;
}

// Decodes block by block into interleaved samples. Each block restarts from its own header, so no
// state crosses a block boundary. A short last block is decoded as far as it goes, but one too
// small for its header ends the output. The align must not be zero.
std::vector<int16_t> referenceAdpcmDecode(const Bytes& data, uint16_t channels, uint16_t align) {
  static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};
  std::vector<int16_t> out;
  auto s16 = [&](size_t at) { return int16_t(uint16_t(data[at] | data[at + 1] << 8)); };
  for (size_t pos = 0; pos < data.size(); pos += align) {
    const size_t size = std::min<size_t>(align, data.size() - pos);
    if (size < 7u * channels) break;
    int pred[2], delta[2], newer[2], older[2];
    for (int c = 0; c < channels; ++c) {
      pred[c]  = data[pos + c];
      delta[c] = s16(pos + channels + 2 * c);
      newer[c] = s16(pos + 3 * channels + 2 * c);
      older[c] = s16(pos + 5 * channels + 2 * c);
    }
    // The older sample comes first in time, although the header stores the newer one before it.
    for (int c = 0; c < channels; ++c) out.push_back(int16_t(older[c]));
    for (int c = 0; c < channels; ++c) out.push_back(int16_t(newer[c]));
    auto step = [&](int c, int nibble) {
      // The code is a signed 4-bit number, so 15 means -1 and 8 means -8, while the adaptation
      // table is indexed by the raw value.
      const int n = nibble >= 8 ? nibble - 16 : nibble;
      int v       = ((older[c] * kAdpcmCoefficient2[pred[c]] + newer[c] * kAdpcmCoefficient1[pred[c]]) >> 8) +
              delta[c] * n;
      v        = std::clamp(v, -32768, 32767);
      older[c] = newer[c];
      newer[c] = v;
      // The step size adapts after it was used. From 16, code 4 gives 307 * 16 >> 8 = 19; code 0
      // would give 14 and is held at the floor of 16.
      delta[c] = std::max(16, (adapt[nibble] * delta[c]) >> 8);
      out.push_back(int16_t(v));
    };
    for (size_t i = 7u * channels; i < size; ++i) {
      if (channels == 1) {
        step(0, data[pos + i] >> 4);
        step(0, data[pos + i] & 0xF);
      } else {
        // In stereo the high nibble belongs to the first channel and the low one to the second; in
        // mono both are consecutive samples.
        step(0, data[pos + i] >> 4);
        step(1, data[pos + i] & 0xF);
      }
    }
  }
  return out;
}

// Mono encoder that tries all sixteen codes for each sample and keeps the one that decodes
// closest. The align must be at least 7, and the predictor must be a valid index into the
// coefficient tables. Missing samples in the last block count as silence, so the output is always
// whole blocks.
Bytes encodeAdpcm(const std::vector<int16_t>& samples, uint16_t align, uint8_t predictor) {
  static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};
  // An align of 32 holds 25 * 2 + 2 = 52 samples.
  const size_t perBlock      = size_t(align - 7) * 2 + 2;
  Bytes out;
  for (size_t at = 0; at < samples.size(); at += perBlock) {
    auto sampleAt = [&](size_t i) { return at + i < samples.size() ? int(samples[at + i]) : 0; };
    int older = sampleAt(0), newer = sampleAt(1), delta = 16;
    Pack p;
    p.u8(predictor).i16(int16_t(delta)).i16(int16_t(newer)).i16(int16_t(older));
    Bytes block = p;
    for (size_t i = 2; i < perBlock; i += 2) {
      uint8_t byte = 0;
      for (int half = 0; half < 2; ++half) {
        const int target = sampleAt(i + size_t(half));
        const int predicted =
            (older * kAdpcmCoefficient2[predictor] + newer * kAdpcmCoefficient1[predictor]) >> 8;
        int best = 0, bestValue = 0, bestError = INT32_MAX;
        // With a prediction of 0, a step of 16 and a target of 100, code 6 wins with 96, an error
        // of 4. The strict comparison keeps the lower code on a tie.
        for (int n = -8; n <= 7; ++n) {
          const int v = std::clamp(predicted + delta * n, -32768, 32767);
          if (std::abs(v - target) < bestError) {
            bestError = std::abs(v - target);
            best      = n;
            bestValue = v;
          }
        }
        const int nibble = best & 0xF;
        older            = newer;
        // The history takes the decoded value, not the target, so the encoder stays in step with a
        // decoder and errors are corrected by later codes.
        newer            = bestValue;
        delta            = std::max(16, (adapt[nibble] * delta) >> 8);
        byte             = uint8_t(half == 0 ? nibble << 4 : byte | nibble);
      }
      block.push_back(byte);
    }
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

Bytes adpcmWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t align, const std::string& name) {
  return wave(adpcmFormat(1, rate, align), encodeAdpcm(samples, align),
              {list("INFO", {chunk("INAM", text8(name))})});
}

Bytes adpcmToneCollection(const ToneSpec& tone, uint16_t align) {
  return dlsFile({colh(1), list("lins", {toneInstrument(tone, 0)}),
                  list("wvpl", {adpcmWave(tone.samples, tone.rate, align, tone.name)})});
}

Bytes pcmWave(const std::vector<int16_t>& samples, uint32_t rate, const std::string& name) {
  return wave(fmtPcm(1, rate), pcm16(samples), {list("INFO", {chunk("INAM", text8(name))})});
}

// Wraps the tone in an instrument with a single region, whose link names the wave by its position
// in the pool. The collection builders pass 0 because their pool holds just one wave.
Bytes toneInstrument(const ToneSpec& tone, uint32_t waveIndex) {
  WaveSampleSpec ws;
  ws.unityNote = tone.unityNote;
  ws.fineTune  = uint16_t(tone.fineTune);
  if (tone.loop) {
    ws.loopCount  = 1;
    ws.loopStart  = tone.loop->first;
    ws.loopLength = tone.loop->second;
  }
  std::vector<Bytes> children{
      insh(1, tone.bank, tone.program),
      list("lrgn", {list("rgn ", {rgnh(tone.keyLow, tone.keyHigh, tone.velLow, tone.velHigh, 0, 0), wsmp(ws),
                                  wlnk(0, 0, 1, waveIndex)})})};
  if (!tone.articulation.empty()) children.push_back(list("lart", {articulator("art1", tone.articulation)}));
  children.push_back(list("INFO", {chunk("INAM", text8(tone.name))}));
  return list("ins ", children);
}

Bytes toneCollection(const ToneSpec& tone) {
  return dlsFile({colh(1), list("lins", {toneInstrument(tone, 0)}),
                  list("wvpl", {pcmWave(tone.samples, tone.rate, tone.name)})});
}

sonvek_kit::Hydra toKitHydra(const Dx8::Hydra& h) {
  sonvek_kit::Hydra out;
  out.phdr = h.phdr;
  out.pbag = h.pbag;
  out.pmod = h.pmod;
  out.pgen = h.pgen;
  out.inst = h.inst;
  out.ibag = h.ibag;
  out.imod = h.imod;
  out.igen = h.igen;
  out.shdr = h.shdr;
  // Copies the sample data out of the buffer the source owns, so the pool does not depend on its
  // lifetime.
  out.pool.assign(h.wdata.get(), h.wdata.get() + h.wdataSize);
  return out;
}

}  // namespace game_kit
