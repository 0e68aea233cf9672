/*
 * Writes audio blocks bit by bit and makes random channels to fill them. Each block goes into a
 * BitWriter of its own, and writeAudioSection then joins them.
 */
#include "audiowriter.h"

#include <cstdlib>
#include <random>

namespace BinkKit {

namespace {

void putFloat(BitWriter& out, const AudioFloat& f) {
  out.put(5, f.exp);
  out.put(23, f.mant);
  out.putBit(f.neg);
}

}  // namespace

void writeAudioBlock(BitWriter& out, bool dct, const std::vector<AudioChannel>& channels) {
  if (dct) out.put(2, 0);
  for (const AudioChannel& ch : channels) {
    putFloat(out, ch.c0);
    putFloat(out, ch.c1);
    for (uint8_t b : ch.bands) out.put(8, b);
    for (const AudioRun& r : ch.runs) {
      out.putBit(r.rle >= 0);
      if (r.rle >= 0) out.put(4, uint32_t(r.rle));
      out.put(4, uint32_t(r.width));
      if (r.width == 0) continue;
      for (int v : r.values) {
        out.put(r.width, uint32_t(std::abs(v)));
        // Zero has no sign bit. With width 3, -5 is written as the bits 1, 0, 1 and then a 1 for
        // the sign.
        if (v != 0) out.putBit(v < 0);
      }
    }
  }
}

AudioChannel randomAudioChannel(uint32_t n, uint32_t numBands, uint32_t seed, int maxWidth) {
  std::mt19937 rng(seed);
  AudioChannel ch;
  ch.c0 = AudioFloat{uint32_t(rng() % 16 + 8), uint32_t(rng() & 0x7FFFFF), bool(rng() & 1)};
  ch.c1 = AudioFloat{uint32_t(rng() % 16 + 8), uint32_t(rng() & 0x7FFFFF), bool(rng() & 1)};
  for (uint32_t b = 0; b < numBands; ++b) ch.bands.push_back(uint8_t(rng() % 70));
  // Runs start at coefficient 2, after c0 and c1. For n = 20 they cover 2-9, 10-17 and 18-19, so
  // the last may be shorter than 8.
  for (uint32_t i = 2; i < n;) {
    const uint32_t j = std::min(i + 8, n);
    AudioRun r;
    r.width = int(rng() % uint32_t(maxWidth + 1));
    if (r.width > 0)
      for (uint32_t k = i; k < j; ++k)
        r.values.push_back(int(rng() % (1u << r.width)) * (rng() & 1 ? -1 : 1));
    ch.runs.push_back(r);
    i = j;
  }
  return ch;
}

std::vector<uint8_t> writeAudioSection(const std::vector<BitWriter>& blocks, uint32_t sampleCount) {
  BitWriter out;
  out.put(32, sampleCount);
  for (const BitWriter& b : blocks) {
    // Padding follows each block, so the next one starts on a 32-bit boundary.
    out.append(b);
    out.align32();
  }
  return out.bytes();
}

}  // namespace BinkKit
