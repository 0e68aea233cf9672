/*
 * Reads one wave of a DLS pool and delivers its 16-bit samples as floats. The constructor collects
 * the chunks, then decodeAdpcm either unpacks MS-ADPCM into wavedata or, for a borrowing wave,
 * checks the blocks and remembers their layout. From then on sampleBytes and toFloatSamples choose
 * between three sources: borrowed ADPCM, borrowed PCM and wavedata. A borrowing wave holds a bare
 * pointer, so the file's bytes must outlive it.
 */
#include "musicplayer/wave.h"

#include "musicplayer/adpcmdecoder.h"
#include "musicplayer/riff.h"
#include "musicplayer/wavesample.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Dx8 {

namespace {

// The codec's standard coefficient pairs, against which a file's own are checked.
constexpr int kCoef1[7]           = {256, 512, 0, 192, 240, 460, 392};
constexpr int kCoef2[7]           = {0, -256, 0, 64, 0, -208, -232};
constexpr size_t kMaxCoefficients = 256;

[[noreturn]] void invalidAdpcm() {
  throw std::runtime_error("invalid MS ADPCM sound");
}

// Low byte first, with the sign kept: bytes 00 FF give 0xFF00, which is -256.
int16_t le16(const uint8_t* p) {
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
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
      // The extra block is optional; a format chunk that ends after its 16 bytes leaves extra
      // empty.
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
  // Waits until the whole list is read, since decoding needs both the format and the data,
  // whichever comes first.
  if (wfmt.wFormatTag == ADPCM) decodeAdpcm();
}

size_t Wave::sampleBytes() const {
  // Tested first, because borrowedSize counts packed bytes here. 1000 stereo frames give 1000 * 2
  // * 2 = 4000 bytes.
  if (borrowedAdpcm)
    return AdpcmDecoder(borrowed, borrowedSize, adpcmChannels, adpcmAlign).frames() * adpcmChannels * 2;
  return borrowed != nullptr ? borrowedSize : wavedata.size();
}

void Wave::decodeAdpcm() {
  if (extra.size() < 4) invalidAdpcm();
  const size_t count = size_t(extra[2] | (extra[3] << 8));
  // The count sits in bytes 2 and 3 and the pairs start at byte 4, four bytes each, so 7 pairs
  // need 32 bytes.
  if (count < 7 || count > kMaxCoefficients || extra.size() < 4 + 4 * count) invalidAdpcm();
  bool standard = true;
  for (size_t i = 0; i < 7; ++i)
    if (le16(&extra[4 + 4 * i]) != kCoef1[i] || le16(&extra[6 + 4 * i]) != kCoef2[i]) standard = false;
  // The file's own coefficients are never used; a file that brings others is only noted.
  if (!standard) Vantor::Log::i("");

  const uint8_t* in = borrowed != nullptr ? borrowed : wavedata.data();
  const size_t size = borrowed != nullptr ? borrowedSize : wavedata.size();
  const AdpcmDecoder codec(in, size, wfmt.wChannels, wfmt.wBlockAlign);
  if (borrowed != nullptr) {
    // A broken block fails the collection now, as it would if the wave were decoded here.
    codec.checkBlocks();
    borrowedAdpcm = true;
    adpcmChannels = wfmt.wChannels;
    adpcmAlign    = wfmt.wBlockAlign;
  } else {
    std::vector<uint8_t> pcm(codec.frames() * wfmt.wChannels * 2);
    std::vector<int16_t> samples(codec.frames() * wfmt.wChannels);
    codec.decode(samples.data());
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!samples.empty()) std::memcpy(pcm.data(), samples.data(), pcm.size());
    wavedata = std::move(pcm);
  }
  // The format now describes the decoded samples; borrowedAdpcm alone still tells that the
  // borrowed bytes are packed.
  wfmt.wFormatTag     = PCM;
  wfmt.wBitsPerSample = 16;
}

void Wave::toFloatSamples(float* out) const {
  if (borrowedAdpcm) {
    AdpcmDecoder(borrowed, borrowedSize, adpcmChannels, adpcmAlign).decode(out);
    return;
  }
  const uint8_t* in = borrowed != nullptr ? borrowed : wavedata.data();
  const size_t n    = sampleBytes() / 2;
  // Whole runs of samples at a time, which the compiler turns into vector conversions.
  constexpr size_t kRun = 256;
  int16_t run[kRun];
  for (size_t i = 0; i < n; i += kRun) {
    // The last run may be short: 600 samples go as 256, 256 and 88.
    const size_t m = std::min(kRun, n - i);
    // Copied rather than cast, as borrowed bytes need not be aligned for int16_t.
    std::memcpy(run, in + 2 * i, 2 * m);
    for (size_t k = 0; k < m; ++k) out[i + k] = float(run[k]) / 32767.0f;
  }
}

}  // namespace Dx8
