/*
 * Lays out IMA ADPCM blocks byte by byte and wraps them in a WAVE file. A block starts as zeroed
 * channel headers and grows as codes are set, so header and codes may be called in either order. A
 * finished block is cut or padded to the block size, and blocks joined end to end go to adPcmWave.
 */
#include "soundadpcmblock.h"

#include "soundwavewriter.h"

namespace VantorKit {

AdPcmBlock::AdPcmBlock(unsigned channels) : channels(channels), block(4 * channels, 0) {}

AdPcmBlock& AdPcmBlock::header(unsigned channel, int16_t first, uint8_t index, uint8_t reserved) {
  uint8_t* h = block.data() + 4 * channel;
  h[0]       = uint8_t(uint16_t(first));
  h[1]       = uint8_t(uint16_t(first) >> 8);
  h[2]       = index;
  h[3]       = reserved;
  return *this;
}

AdPcmBlock& AdPcmBlock::codes(unsigned channel, const std::vector<uint8_t>& nibbles) {
  for (size_t j = 0; j < nibbles.size(); ++j) {
    // With two channels, code 9 of channel 1 has group 1 and lands at 8 + 8 + 4 + 0 = byte 20, in
    // the high nibble as 9 is odd.
    const size_t group = j / 8;
    const size_t at    = 4 * channels + group * 4 * channels + 4 * channel + (j % 8) / 2;
    if (block.size() <= at) block.resize(4 * channels + (group + 1) * 4 * channels, 0);
    if (j % 2 == 0)
      block[at] = uint8_t((block[at] & 0xF0) | (nibbles[j] & 0x0F));
    else
      block[at] = uint8_t((block[at] & 0x0F) | (nibbles[j] << 4));
  }
  return *this;
}

std::vector<uint8_t> AdPcmBlock::bytes(size_t blockAlign) const {
  std::vector<uint8_t> out = block;
  out.resize(blockAlign, 0);
  return out;
}

std::vector<uint8_t> adPcmWave(uint16_t channels, uint16_t blockAlign, const std::vector<uint8_t>& blocks,
                               uint32_t rate) {
  WaveFmt f;
  f.format        = 0x11;
  f.channels      = channels;
  f.samplesPerSec = rate;
  f.blockAlign    = blockAlign;
  f.bitsPerSample = 4;
  f.size          = 20;  // the IMA form carries a cbSize and samples-per-block after the 16 fields
  return WaveWriter().fmt(f).data(blocks).bytes();
}

}  // namespace VantorKit
