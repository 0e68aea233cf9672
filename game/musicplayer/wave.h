#pragma once

#include "musicplayer/dlsrecords.h"
#include "musicplayer/info.h"

#include <cstdint>
#include <vector>

namespace Dx8 {

class Riff;

// One wave of a DLS collection's pool. MS-ADPCM waves are decoded to 16-bit PCM while they are read,
// so the instrument builder only ever sees 16-bit samples.
class Wave final {
 public:
  enum WaveFormatTag : uint16_t {
    UNKNOWN = 0,
    PCM     = 1,
    ADPCM   = 2,
  };

  struct WaveFormat {
    WaveFormatTag wFormatTag  = UNKNOWN;
    uint16_t wChannels        = 0;
    uint32_t dwSamplesPerSec  = 0;
    uint32_t dwAvgBytesPerSec = 0;
    uint16_t wBlockAlign      = 0;
    uint16_t wBitsPerSample   = 0;
  };
  static_assert(sizeof(WaveFormat) == 16);

  using WaveSample     = Dx8::WaveSample;
  using WaveSampleLoop = Dx8::WaveSampleLoop;

  struct AdpcChannel {
    uint16_t predictor    = 0;
    int32_t delta         = 0;
    int32_t prevFrames[2] = {};
  };

  explicit Wave(Riff& list);

  // out has room for wavedata.size() / 2 floats.
  void toFloatSamples(float* out) const;

  WaveFormat wfmt;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> wavedata;
  WaveSample waveSample;
  std::vector<WaveSampleLoop> loop;
  Info info;

 private:
  void decodeAdpcm();
  size_t decodeAdpcmBlock(const uint8_t* block, size_t size, int16_t* out, size_t frames) const;
};

}  // namespace Dx8
