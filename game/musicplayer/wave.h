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

  // How a wave keeps the sample data of its "data" chunk. A collection's waves live only while
  // its file is parsed, so they leave their samples in the file's bytes instead of copying them:
  // 16-bit samples as they are, MS-ADPCM checked and then decoded straight into the floats of
  // toFloatSamples. A copying wave decodes MS-ADPCM into `wavedata`.
  enum class Samples : uint8_t {
    Copy,
    Borrow,
  };

  explicit Wave(Riff& list, Samples samples = Samples::Copy);

  // Bytes of the 16-bit samples: of `wavedata`, or of what a borrowing wave left in the file.
  size_t sampleBytes() const;

  // out has room for sampleBytes() / 2 floats.
  void toFloatSamples(float* out) const;

  WaveFormat wfmt;
  std::vector<uint8_t> extra;
  std::vector<uint8_t> wavedata;
  WaveSample waveSample;
  std::vector<WaveSampleLoop> loop;
  Info info;

 private:
  const uint8_t* borrowed = nullptr;
  size_t borrowedSize     = 0;
  // A borrowing wave's MS-ADPCM layout, kept for the decoding in toFloatSamples.
  bool borrowedAdpcm     = false;
  uint16_t adpcmChannels = 0;
  uint16_t adpcmAlign    = 0;

  void decodeAdpcm();
};

}  // namespace Dx8
