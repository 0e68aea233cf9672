#pragma once

#include <cstdint>
#include <vector>

#include "bitwriter.h"

namespace BinkKit {

// A float field of an audio block: 5-bit exponent, 23-bit mantissa, sign; value m * 2^(e - 23).
struct AudioFloat {
  uint32_t exp  = 0;
  uint32_t mant = 0;
  bool neg      = false;
};

struct AudioRun {
  int rle   = -1;  // -1: a plain run of 8; else the 4-bit index of the run multiplier
  int width = 0;
  std::vector<int> values;  // one per coefficient of the run (none when width is 0)
};

struct AudioChannel {
  AudioFloat c0, c1;
  std::vector<uint8_t> bands;  // one byte per band
  std::vector<AudioRun> runs;
};

void writeAudioBlock(BitWriter& out, bool dct, const std::vector<AudioChannel>& channels);

// A channel of runs of 8 random coefficients, each run at its own width of 0 to maxWidth bits.
AudioChannel randomAudioChannel(uint32_t n, uint32_t numBands, uint32_t seed, int maxWidth = 6);

// A section: the 32-bit sample count, then each block aligned to 32 bits.
std::vector<uint8_t> writeAudioSection(const std::vector<BitWriter>& blocks, uint32_t sampleCount = 0);

}  // namespace BinkKit
