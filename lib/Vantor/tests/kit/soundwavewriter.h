#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VantorKit {

// The fields of a "fmt " chunk; `size` is the chunk's body size (16, 18, 40...): bytes past the
// 16 fields are written as zeros.
struct WaveFmt {
  uint16_t format        = 1;
  uint16_t channels      = 1;
  uint32_t samplesPerSec = 44100;
  uint32_t bytesPerSec   = 88200;
  uint16_t blockAlign    = 2;
  uint16_t bitsPerSample = 16;
  uint32_t size          = 16;
};

// Builds RIFF WAVE files chunk by chunk, in the order the calls are made. Odd-sized chunks get their
// pad byte, unless one asks for a declared size that differs from the body (for broken files).
class WaveWriter {
 public:
  WaveWriter& fmt(const WaveFmt& f);
  WaveWriter& data(const std::vector<uint8_t>& body);
  WaveWriter& data(const std::vector<int16_t>& samples);
  WaveWriter& chunk(const std::string& id, const std::vector<uint8_t>& body);
  // A chunk whose header claims `declaredSize` bytes while only `body` follows (no pad byte).
  WaveWriter& rawChunk(const std::string& id, uint32_t declaredSize, const std::vector<uint8_t>& body);

  // The whole file: "RIFF", the size, the form (normally "WAVE") and the chunks.
  std::vector<uint8_t> bytes(const std::string& form = "WAVE") const;

 private:
  std::vector<uint8_t> chunks;
};

// A PCM 16-bit file of the given interleaved samples.
std::vector<uint8_t> pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);

// The first `count` bytes of a file.
std::vector<uint8_t> truncated(const std::vector<uint8_t>& file, size_t count);

void putLe16(std::vector<uint8_t>& out, uint16_t v);
void putLe32(std::vector<uint8_t>& out, uint32_t v);

}  // namespace VantorKit
