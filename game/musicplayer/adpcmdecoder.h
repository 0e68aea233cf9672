#pragma once

#include <cstddef>
#include <cstdint>

namespace Dx8 {

// The MS-ADPCM block decoder of a wave's data, always with the codec's standard coefficients.
// Every block starts from the state in its own header, so blocks decode independently: runs of
// whole mono blocks are decoded several at a time, their chains interleaved, which keeps the
// processor busy where one block alone would wait on each sample before the next.
class AdpcmDecoder final {
 public:
  // `channels` is 1 or 2 and `align` at least a block header; otherwise construction fails with
  // "invalid MS ADPCM sound".
  AdpcmDecoder(const uint8_t* data, size_t bytes, size_t channels, size_t align);

  // Frames the data holds: each block's two header samples and two samples per data byte per
  // channel, the last block allowed to be short.
  size_t frames() const { return frameCount; }

  // Fails with "invalid MS ADPCM sound" when a block names a predictor the codec does not have.
  void checkBlocks() const;

  // Writes frames() interleaved frames; what no block supplies is zero. Floats are the 16-bit
  // samples divided by 32767.
  void decode(int16_t* out) const;
  void decode(float* out) const;

 private:
  template <class Sample>
  void decodeInto(Sample* out) const;

  const uint8_t* data = nullptr;
  size_t bytes        = 0;
  size_t channels     = 1;
  size_t align        = 0;
  size_t frameCount   = 0;
};

}  // namespace Dx8
