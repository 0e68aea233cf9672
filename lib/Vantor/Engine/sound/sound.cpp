/*
 * Turns a WAVE or Ogg Vorbis stream into one block of PCM that OpenAL can take as is. The
 * constructors open a file or take a device and hand it to implLoad, which picks a decoder from
 * the first four bytes. Input is read forward, so bytes consumed for that test are passed on
 * instead of being read again. The decoders finish in initData, which publishes the samples, rate
 * and format as one shared block. Malformed input throws, while an unknown signature leaves the
 * clip empty.
 */
#include "sound.h"

#include <Vantor/io/idevice.h>
#include <Vantor/io/rfile.h>

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

using namespace Vantor;

namespace {

[[noreturn]] void invalidFile() {
  throw std::runtime_error("Invalid sound file");
}
[[noreturn]] void invalidOgg() {
  throw std::runtime_error("Invalid sound(ogg) file");
}

uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A seek that moves by less than count means the stream ended inside a chunk, so it counts as a
// broken file.
void skipOrFail(IDevice& in, size_t count) {
  if (count > 0 && in.seek(count) != count) invalidFile();
}

constexpr std::array<uint16_t, 89> stepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int32_t, 8> indexTable = {-1, -1, -1, -1, 2, 4, 6, 8};

// Running state of one channel of IMA ADPCM. index must stay within 0 to 88, the bounds of
// stepTable: the block header is checked before it is stored here, and next clamps every later
// value.
struct AdPcmChannel {
  int32_t predictor;
  int32_t index;

  // Turns one 4-bit code into a sample: the low three bits add fractions of the current step and
  // bit 3 gives the sign. From predictor 0 and index 0 the step is 7, so code 7 adds 0 + 1 + 3 + 7
  // = 11 and raises index to 8, making the next step 16; code 15 would give -11.
  int16_t next(uint8_t code) {
    const int32_t step = stepTable[size_t(index)];
    int32_t diff       = step >> 3;
    if (code & 1) diff += step >> 2;
    if (code & 2) diff += step >> 1;
    if (code & 4) diff += step;
    if (code & 8) diff = -diff;
    predictor = std::clamp(predictor + diff, -32768, 32767);
    index     = std::clamp(index + indexTable[code & 7], 0, 88);
    return int16_t(predictor);
  }
};

// Returns 0 for an unknown format, which timeLength tests before it divides.
int32_t bytesPerFrame(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8:
      return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
      return 2;
    case AL_FORMAT_STEREO16:
      return 4;
  }
  return 0;
}

}  // namespace

// The 12 bytes that open a WAVE file: "RIFF", the size of the rest (not trusted), "WAVE".
struct Sound::WAVEHeader {
  char riff[4]      = {};
  uint32_t riffSize = 0;
  char wave[4]      = {};

  static WAVEHeader parse(const uint8_t raw[12]) {
    WAVEHeader h;
    std::memcpy(h.riff, raw, 4);
    h.riffSize = le32(raw + 4);
    std::memcpy(h.wave, raw + 8, 4);
    return h;
  }
};

// The head of every chunk; size counts the body without its pad byte.
struct Sound::Header {
  char id[4]    = {};
  uint32_t size = 0;

  static Header parse(const uint8_t raw[8]) {
    Header h;
    std::memcpy(h.id, raw, 4);
    h.size = le32(raw + 4);
    return h;
  }
  bool is(const char (&name)[5]) const { return std::memcmp(id, name, 4) == 0; }
};

// The first 16 bytes of a "fmt " chunk; longer forms only append fields this reader does not use.
struct Sound::FmtChunk {
  uint16_t format        = 0;
  uint16_t channels      = 0;
  uint32_t samplesPerSec = 0;
  uint32_t bytesPerSec   = 0;
  uint16_t blockAlign    = 0;
  uint16_t bitsPerSample = 0;

  static FmtChunk parse(const uint8_t raw[16]) {
    FmtChunk f;
    f.format        = le16(raw);
    f.channels      = le16(raw + 2);
    f.samplesPerSec = le32(raw + 4);
    f.bytesPerSec   = le32(raw + 8);
    f.blockAlign    = le16(raw + 12);
    f.bitsPerSample = le16(raw + 14);
    return f;
  }
};

// Length in milliseconds, rounded down: 176400 bytes of 16-bit stereo at 44100 Hz are 44100
// frames, hence 1000. The 64-bit frame count keeps the multiplication by 1000 from overflowing.
uint64_t Sound::Data::timeLength() const {
  const int32_t frameBytes = bytesPerFrame(format);
  if (frameBytes == 0 || int32_t(frequency) <= 0) return 0;
  const uint64_t frames = byteSize / uint32_t(frameBytes);
  return frames * 1000u / frequency;
}

Sound::Sound(const char* path) {
  RFile file(path);
  implLoad(file);
}

Sound::Sound(const std::string& path) {
  // The braces matter: with parentheses this line would declare a function named file.
  RFile file{std::string_view(path)};
  implLoad(file);
}

Sound::Sound(const char16_t* path) {
  RFile file(path);
  implLoad(file);
}

Sound::Sound(const std::u16string& path) {
  RFile file{std::u16string_view(path)};
  implLoad(file);
}

Sound::Sound(IDevice& input) {
  implLoad(input);
}

uint64_t Sound::timeLength() const {
  return data ? data->timeLength() : 0;
}

// A stream shorter than four bytes throws, unlike one with an unknown signature. The four bytes
// stay in raw, where the rest of the RIFF header is appended behind them.
void Sound::implLoad(IDevice& input) {
  uint8_t raw[12];
  if (input.read(raw, 4) != 4) invalidFile();
  const char* head = reinterpret_cast<const char*>(raw);
  if (std::memcmp(head, "OggS", 4) == 0) return implLoadOgg(input, head);
  if (std::memcmp(head, "RIFF", 4) != 0) return;  // not a sound container: the clip stays empty

  if (input.read(raw + 4, 8) != 8) invalidFile();
  const WAVEHeader wav = WAVEHeader::parse(raw);
  if (std::memcmp(wav.wave, "WAVE", 4) != 0) invalidFile();
  implLoadWav(input);
}

// Collects the chunks first and interprets them after the loop, so "fmt " may come before or after
// "data". If "data" occurs twice, the later one wins.
void Sound::implLoadWav(IDevice& input) {
  uint8_t fmtRaw[16] = {};
  std::unique_ptr<char[]> body;
  uint32_t bodySize = 0;

  for (;;) {
    uint8_t raw[8];
    // Running out of bytes at a chunk header is the normal end of the list.
    if (input.read(raw, 8) != 8) break;
    const Header chunk  = Header::parse(raw);
    const uint32_t size = chunk.size;

    if (chunk.is("data")) {
      // The size comes from the file: never allocate more than the stream can deliver.
      if (size > input.size()) invalidFile();
      std::unique_ptr<char[]> bytes(new char[size]);
      if (size > 0 && input.read(bytes.get(), size) != size) invalidFile();
      body     = std::move(bytes);
      bodySize = size;
    } else if (chunk.is("fmt ")) {
      // A short chunk leaves the remaining fields at the zeros of fmtRaw. With no "fmt " chunk at
      // all, bitsPerSample is 0 and the switch below falls through to the throw.
      const uint32_t used = std::min<uint32_t>(size, 16);
      if (input.read(fmtRaw, used) != used) invalidFile();
      skipOrFail(input, size - used);
    } else {
      skipOrFail(input, size);
    }
    // Chunks are padded to an even length: a body of 5 bytes occupies 6. Without this skip the
    // next header would be read one byte too early.
    if (size % 2 == 1) skipOrFail(input, 1);
  }

  const FmtChunk fmt = FmtChunk::parse(fmtRaw);
  switch (fmt.bitsPerSample) {
    case 8:
    case 16: {
      // More than two channels would be labelled stereo and play as noise.
      if (fmt.channels > 2) invalidFile();
      const bool mono      = fmt.channels == 1;
      const int32_t format = fmt.bitsPerSample == 8 ? (mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                                                    : (mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
      initData(std::move(body), bodySize, format, fmt.samplesPerSec);
      return;
    }
    case 4:
      if (fmt.channels > 2) invalidFile();
      decodeAdPcm(fmt, reinterpret_cast<const uint8_t*>(body.get()), bodySize);
      return;
  }
  throw std::runtime_error("Invalid sound(wav) file bitrate");
}

// Decodes the blocks one by one into a single interleaved 16-bit buffer. A block size of 0 leaves
// the clip empty.
void Sound::decodeAdPcm(const FmtChunk& fmt, const uint8_t* input, size_t size) {
  if (fmt.blockAlign == 0) return;
  const size_t channels = fmt.channels;
  // Without a channel, or with a block too small for its headers, the frame count makes no sense.
  if (channels == 0 || fmt.blockAlign < 4 * channels) invalidFile();

  // Each channel's 4-byte header holds the first sample. The XOR gives the frames per remaining
  // byte: 3 ^ 1 = 2 for mono, 3 ^ 2 = 1 for stereo. A 256-byte mono block yields 252 * 2 + 1 = 505
  // frames. An incomplete block at the end of the data is dropped by the next division.
  const size_t framesPerBlock = (fmt.blockAlign - 4 * channels) * (3 ^ channels) + 1;
  const size_t blocks         = size / fmt.blockAlign;
  const size_t samples        = blocks * framesPerBlock * channels;
  // Four bits grow to sixteen, so input that fits 32 bits can still decode to more than byteSize
  // can hold.
  if (samples * sizeof(int16_t) > std::numeric_limits<uint32_t>::max()) invalidFile();

  // Zero-filled because the result of decodeAdPcmBlock is not looked at: whatever a rejected block
  // does not write stays silent.
  std::vector<int16_t> out(samples, 0);
  for (size_t b = 0; b < blocks; ++b)
    decodeAdPcmBlock(out.data() + b * framesPerBlock * channels, input + b * fmt.blockAlign, fmt.blockAlign,
                     unsigned(channels));

  initData(out.data(), uint32_t(samples * sizeof(int16_t)),
           channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, fmt.samplesPerSec);
}

// Returns the frames decoded per channel, or 0 for a bad header. channels must be at least 1,
// since the group size divides below, and out must have room for the whole block.
size_t Sound::decodeAdPcmBlock(int16_t* out, const uint8_t* input, size_t size, unsigned channels) {
  if (size < 4 * size_t(channels) || channels > 2) return 0;

  AdPcmChannel state[2] = {};
  for (unsigned c = 0; c < channels; ++c) {
    const uint8_t* head = input + 4 * c;
    const auto first    = int16_t(le16(head));
    out[c]              = first;
    // A step index above 88 would read past the end of stepTable.
    if (head[2] > 88 || head[3] != 0) return 0;
    state[c] = {first, head[2]};
  }

  const size_t groupBytes = 4 * size_t(channels);
  // After the headers, the channels alternate in runs of 4 bytes, each holding 8 samples of one
  // channel. For mono and 256 bytes this is 63 groups, and 1 + 8 * 63 = 505 matches the caller's
  // figure.
  const size_t groups     = (size - groupBytes) / groupBytes;
  const uint8_t* body     = input + groupBytes;
  for (size_t g = 0; g < groups; ++g) {
    for (unsigned c = 0; c < channels; ++c) {
      const uint8_t* codes = body + g * groupBytes + 4 * c;
      for (size_t k = 0; k < 4; ++k) {
        // Frame 0 came from the header, hence the 1. In stereo, g = 1, k = 2 gives frame 13, so
        // channel 1 writes out[27] and out[29]. The low four bits hold the earlier sample.
        const size_t frame              = 1 + 8 * g + 2 * k;
        out[frame * channels + c]       = state[c].next(codes[k] & 0x0F);
        out[(frame + 1) * channels + c] = state[c].next(codes[k] >> 4);
      }
    }
  }
  return 1 + 8 * groups;
}

namespace {

// Has the shape of fread, but returns bytes, which equals the item count when size is 1. A product
// that would overflow reads as end of data.
size_t oggRead(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0 || count > std::numeric_limits<size_t>::max() / size) return 0;
  return static_cast<IDevice*>(source)->read(ptr, size * count);
}

// Releases the decoder on every way out, including the throws in implLoadOgg. With no close
// callback set, the device stays with the caller.
struct OggFile {
  OggVorbis_File file = {};
  ~OggFile() { ov_clear(&file); }
};

}  // namespace

void Sound::implLoadOgg(IDevice& input, const char head[4]) {
  // Read forward only: without seek and tell callbacks the reader never asks to go back.
  const ov_callbacks callbacks = {oggRead, nullptr, nullptr, nullptr};
  OggFile ogg;
  // The four signature bytes are already gone from the device, so they are given to the library as
  // initial data.
  if (ov_open_callbacks(&input, &ogg.file, head, 4, callbacks) != 0) invalidOgg();

  const vorbis_info* info = ov_info(&ogg.file, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2) invalidOgg();
  const int channels  = info->channels;
  const uint32_t rate = uint32_t(info->rate);

  std::vector<char> pcm;
  char buffer[16384];
  for (;;) {
    int section    = 0;
    // The arguments ask for little-endian, 2-byte, signed samples, matching the 16-bit formats
    // used below. One call may deliver less than the buffer holds; only 0 means the end.
    const long got = ov_read(&ogg.file, buffer, sizeof(buffer), 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) invalidOgg();
    if (pcm.size() + size_t(got) > std::numeric_limits<uint32_t>::max()) invalidOgg();
    pcm.insert(pcm.end(), buffer, buffer + got);
  }
  initData(pcm.data(), uint32_t(pcm.size()), channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, rate);
}

// Copying variant for decoders whose output sits in a temporary vector. With no bytes it stores a
// null pointer, yet the clip still has data and so does not count as empty.
void Sound::initData(const void* bytes, uint32_t byteSize, int32_t format, uint32_t frequency) {
  std::unique_ptr<char[]> copy;
  if (byteSize > 0) {
    copy.reset(new char[byteSize]);
    std::memcpy(copy.get(), bytes, byteSize);
  }
  initData(std::move(copy), byteSize, format, frequency);
}

// Data is filled completely before it replaces the member, so a failed allocation leaves the clip
// as it was.
void Sound::initData(std::unique_ptr<char[]> bytes, uint32_t byteSize, int32_t format, uint32_t frequency) {
  auto d       = std::make_shared<Data>();
  d->frequency = frequency;
  d->format    = format;
  d->byteSize  = byteSize;
  d->ptr       = std::move(bytes);
  data         = std::move(d);
}
