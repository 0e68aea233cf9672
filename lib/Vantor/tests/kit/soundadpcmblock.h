#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VantorKit {

// One IMA ADPCM block laid out by hand: per channel a 4-byte header (first sample, step index,
// reserved byte), then groups of 4 bytes per channel, 8 codes each, low nibble first.
class AdPcmBlock {
 public:
  explicit AdPcmBlock(unsigned channels);

  AdPcmBlock& header(unsigned channel, int16_t first, uint8_t index, uint8_t reserved = 0);
  // The 4-bit codes of one channel in frame order: code j is that channel's frame 1 + j.
  AdPcmBlock& codes(unsigned channel, const std::vector<uint8_t>& nibbles);

  // The block padded with zero codes (or cut) to `blockAlign` bytes.
  std::vector<uint8_t> bytes(size_t blockAlign) const;

 private:
  unsigned channels;
  std::vector<uint8_t> block;
};

// A 4-bit IMA ADPCM WAVE file over the given blocks (already sized to blockAlign).
std::vector<uint8_t> adPcmWave(uint16_t channels, uint16_t blockAlign, const std::vector<uint8_t>& blocks,
                               uint32_t rate = 22050);

}  // namespace VantorKit
