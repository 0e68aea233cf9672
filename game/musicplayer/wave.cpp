#include "musicplayer/wave.h"

#include "musicplayer/riff.h"
#include "musicplayer/wavesample.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Dx8 {

namespace {

// The published MS-ADPCM codec's standard coefficient pairs and step adaptation.
constexpr int kCoef1[7]  = {256, 512, 0, 192, 240, 460, 392};
constexpr int kCoef2[7]  = {0, -256, 0, 64, 0, -208, -232};
constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr size_t kMaxCoefficients = 256;

[[noreturn]] void invalidAdpcm() {
  throw std::runtime_error("invalid MS ADPCM sound");
}

int16_t le16(const uint8_t* p) {
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

int16_t decodeNibble(Wave::AdpcChannel& ch, uint8_t nibble) {
  const int signedNibble = (nibble & 0x8) ? int(nibble) - 16 : int(nibble);
  const int64_t older    = ch.prevFrames[0];
  const int64_t newer    = ch.prevFrames[1];
  int64_t sample =
      ((older * kCoef2[ch.predictor] + newer * kCoef1[ch.predictor]) >> 8) + int64_t(ch.delta) * signedNibble;
  sample           = std::clamp<int64_t>(sample, -32768, 32767);
  ch.prevFrames[0] = ch.prevFrames[1];
  ch.prevFrames[1] = int32_t(sample);
  // The step size may grow without bound on a hostile stream; it is held inside 32 bits.
  const int64_t delta = (int64_t(kAdapt[nibble]) * ch.delta) >> 8;
  ch.delta            = int32_t(std::clamp<int64_t>(delta, 16, INT32_MAX));
  return int16_t(sample);
}

}  // namespace

Wave::Wave(Riff& list, Samples samples) {
  if (!list.is("LIST")) Riff::onError("not a list");
  list.readListId("wave");
  list.read([this, samples](Riff& c) {
    if (c.is("data")) {
      if (samples == Samples::Borrow) {
        borrowed     = c.data + c.at;
        borrowedSize = c.remaining();
        c.skip(c.remaining());
        wavedata.clear();
      } else {
        c.read(wavedata);
      }
    } else if (c.is("fmt ")) {
      c.read(&wfmt, sizeof(wfmt));
      if (c.remaining() >= 2) {
        uint16_t n = 0;
        c.read(&n, sizeof(n));
        extra.resize(n);
        c.read(extra.data(), n);
      }
    } else if (c.is("wsmp")) {
      readWaveSample(c, waveSample, loop);
    } else if (c.is("LIST") && c.isListId("INFO")) {
      info = Info(c);
    }
  });
  if (wfmt.wFormatTag == ADPCM) {
    if (borrowed != nullptr) wavedata.assign(borrowed, borrowed + borrowedSize);
    borrowed     = nullptr;
    borrowedSize = 0;
    decodeAdpcm();
  }
}

void Wave::decodeAdpcm() {
  if (extra.size() < 4) invalidAdpcm();
  const size_t count = size_t(extra[2] | (extra[3] << 8));
  if (count < 7 || count > kMaxCoefficients || extra.size() < 4 + 4 * count) invalidAdpcm();
  bool standard = true;
  for (size_t i = 0; i < 7; ++i)
    if (le16(&extra[4 + 4 * i]) != kCoef1[i] || le16(&extra[6 + 4 * i]) != kCoef2[i]) standard = false;
  // The file's own coefficients are never used; a file that brings others is only noted.
  if (!standard) Vantor::Log::i("");

  const size_t channels = wfmt.wChannels;
  const size_t align    = wfmt.wBlockAlign;
  if (channels != 1 && channels != 2) invalidAdpcm();
  if (align < 7 * channels) invalidAdpcm();

  const size_t bytes  = wavedata.size();
  const size_t blocks = (bytes + align - 1) / align;
  int64_t frames      = (int64_t(bytes) - int64_t(blocks) * 6 * int64_t(channels)) * 2 / int64_t(channels);
  if (frames < 0) frames = 0;

  std::vector<int16_t> pcm(size_t(frames) * channels, 0);
  size_t written = 0;
  for (size_t pos = 0; pos < bytes && written < size_t(frames); pos += align) {
    const size_t size = std::min(align, bytes - pos);
    if (size < 7 * channels) break;
    written += decodeAdpcmBlock(wavedata.data() + pos, size, pcm.data() + written * channels,
                                size_t(frames) - written);
  }

  wavedata.resize(pcm.size() * 2);
  if (!pcm.empty()) std::memcpy(wavedata.data(), pcm.data(), wavedata.size());
  wfmt.wFormatTag     = PCM;
  wfmt.wBitsPerSample = 16;
}

size_t Wave::decodeAdpcmBlock(const uint8_t* block, size_t size, int16_t* out, size_t frames) const {
  const size_t channels = wfmt.wChannels;
  AdpcChannel ch[2];
  for (size_t c = 0; c < channels; ++c) {
    if (block[c] > 6) invalidAdpcm();
    ch[c].predictor     = block[c];
    ch[c].delta         = le16(block + channels + 2 * c);
    ch[c].prevFrames[1] = le16(block + 3 * channels + 2 * c);
    ch[c].prevFrames[0] = le16(block + 5 * channels + 2 * c);
  }
  size_t done = 0;
  for (int header = 0; header < 2 && done < frames; ++header, ++done)
    for (size_t c = 0; c < channels; ++c)
      out[done * channels + c] = int16_t(ch[c].prevFrames[header == 0 ? 0 : 1]);

  const size_t headerBytes = 7 * channels;
  for (size_t i = headerBytes; i < size && done < frames; ++i) {
    const uint8_t hi = block[i] >> 4, lo = block[i] & 0xF;
    if (channels == 1) {
      out[done++] = decodeNibble(ch[0], hi);
      if (done < frames) out[done++] = decodeNibble(ch[0], lo);
    } else {
      out[done * 2]     = decodeNibble(ch[0], hi);
      out[done * 2 + 1] = decodeNibble(ch[1], lo);
      ++done;
    }
  }
  return done;
}

void Wave::toFloatSamples(float* out) const {
  const uint8_t* in = sampleData();
  const size_t n    = sampleBytes() / 2;
  // Whole runs of samples at a time, which the compiler turns into vector conversions.
  constexpr size_t kRun = 256;
  int16_t run[kRun];
  for (size_t i = 0; i < n; i += kRun) {
    const size_t m = std::min(kRun, n - i);
    std::memcpy(run, in + 2 * i, 2 * m);
    for (size_t k = 0; k < m; ++k) out[i + k] = float(run[k]) / 32767.0f;
  }
}

}  // namespace Dx8
