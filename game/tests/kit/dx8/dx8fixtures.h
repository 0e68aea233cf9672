// Fixtures for the game's own music player, over the music library's RIFF builder: PCM and
// MS-ADPCM waves, small DLS collections with sine or square waves, a reference MS-ADPCM decoder
// written from the published codec, and a bridge from the player's SoundFont tables to the kit's
// SoundFont writer.
#pragma once

#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/hydrabuilder.h>
#include <sonvek_kit/musicforms.h>
#include <sonvek_kit/riffbuilder.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Dx8 {
class Hydra;
}

namespace game_kit {

using sonvek_kit::Bytes;

std::string asString(const Bytes& b);

// 16-bit samples as little-endian bytes.
Bytes pcm16(const std::vector<int16_t>& samples);
std::vector<int16_t> sine16(double hz, double rate, size_t count, double amplitude = 0.5);
std::vector<int16_t> square16(size_t period, size_t count, int16_t amplitude = 12000);

using CoefficientPair = std::pair<int16_t, int16_t>;
std::vector<CoefficientPair> standardAdpcmCoefficients();
// "fmt " of an MS-ADPCM wave with the given coefficient pairs in its extension.
Bytes adpcmFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign,
                  const std::vector<CoefficientPair>& pairs = standardAdpcmCoefficients());
// A stereo block: both predictors, deltas, newer and older samples, then one byte per frame
// (left nibble high).
struct StereoHeader {
  uint8_t predictor[2] = {0, 0};
  int16_t delta[2]     = {16, 16};
  int16_t newer[2]     = {0, 0};
  int16_t older[2]     = {0, 0};
};
Bytes stereoAdpcmBlock(const StereoHeader& h, const std::vector<uint8_t>& frames);
// Blocks of `align` bytes of deterministic pseudo-random nibbles over a mono or stereo stream.
Bytes adpcmStream(uint16_t channels, uint16_t align, size_t bytes, uint32_t seed);

// Encodes mono 16-bit samples as MS-ADPCM blocks of `align` bytes with predictor 0..6 chosen per
// block, each nibble the one whose decoded value comes closest (the published codec's own rules).
Bytes encodeAdpcm(const std::vector<int16_t>& samples, uint16_t align, uint8_t predictor = 1);

// The published MS-ADPCM decoder (prediction shifted right by 8, the standard coefficients):
// interleaved samples, the last block allowed to be short.
std::vector<int16_t> referenceAdpcmDecode(const Bytes& data, uint16_t channels, uint16_t align);

// A DLS collection of one instrument and one region over one 16-bit PCM wave.
struct ToneSpec {
  uint32_t bank = 0, program = 0;
  uint16_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
  std::vector<int16_t> samples;
  uint32_t rate      = 44100;
  uint16_t unityNote = 60;
  int16_t fineTune   = 0;
  std::optional<std::pair<uint32_t, uint32_t>> loop;  // start, length
  std::vector<sonvek_kit::ConnectionSpec> articulation;
  std::string name = "tone";
};
Bytes toneCollection(const ToneSpec& tone);
Bytes toneInstrument(const ToneSpec& tone, uint32_t waveIndex);
Bytes pcmWave(const std::vector<int16_t>& samples, uint32_t rate, const std::string& name = "wave");
// The same samples as an MS-ADPCM wave.
Bytes adpcmWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t align,
                const std::string& name = "wave");
// toneCollection with the wave stored as MS-ADPCM.
Bytes adpcmToneCollection(const ToneSpec& tone, uint16_t align);

// The player's tables and pool as the kit's SoundFont writer takes them.
sonvek_kit::Hydra toKitHydra(const Dx8::Hydra& hydra);

}  // namespace game_kit
