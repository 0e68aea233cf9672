#include "bink/video.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Bink {

namespace {

constexpr size_t packetReserve = 4u << 20;
constexpr size_t readChunk     = 1u << 20;

uint32_t readU32(Video::Input& in) {
  uint8_t b[4];
  in.read(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t readU16(Video::Input& in) {
  uint8_t b[2];
  in.read(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}

template <class... Args>
std::string format(const char* fmt, Args... args) {
  char buf[128];
  std::snprintf(buf, sizeof(buf), fmt, args...);
  return buf;
}

uint32_t align16(uint32_t v) {
  return (v + 15) & ~15u;
}

}  // namespace

Video::Video(Input* file) : fin(file) {
  char sig[4];
  fin->read(sig, 4);
  if (sig[0] != 'B' || sig[1] != 'I' || sig[2] != 'K' || sig[3] != 'i')
    throw std::runtime_error("invalid codec");
  revision    = 'i';
  swap_planes = true;

  fileSize                 = readU32(*fin) + 8;
  const uint32_t numFrames = readU32(*fin);
  const uint32_t largest   = readU32(*fin);
  if (fileSize < largest)
    throw std::runtime_error("invalid header: largest frame size greater than file size");
  // No section is larger than the largest frame, so that much room is enough for the whole file;
  // a header that understates it only costs the buffer a regrowth.
  packet.reserve(std::min<size_t>(largest, packetReserve));

  readU32(*fin);
  width     = readU32(*fin);
  height    = readU32(*fin);
  fRate.num = readU32(*fin);
  fRate.den = readU32(*fin);
  if (fRate.num == 0 || fRate.den == 0)
    throw std::runtime_error(format("invalid header: invalid fps (%d / %d)", int(fRate.num), int(fRate.den)));
  if (width < 1 || width > maxVideoSize || height < 1 || height > maxVideoSize)
    throw std::runtime_error(format("invalid header: invalid video size (%u x %u)", width, height));

  flags                 = readU32(*fin);
  const uint32_t tracks = readU32(*fin);
  if (tracks > maxAudioTracks)
    throw std::runtime_error(format("invalid header: too many audio tracks (%u)", tracks));
  if (44 + 12 * uint64_t(tracks) + 4 * uint64_t(numFrames) > fileSize)
    throw std::runtime_error("invalid frame index table");

  std::vector<std::pair<uint32_t, bool>> trackSetup;
  if (tracks > 0) {
    fin->skip(4 * size_t(tracks));
    for (uint32_t i = 0; i < tracks; ++i) {
      const uint16_t rate  = readU16(*fin);
      const uint16_t tflag = readU16(*fin);
      Audio prop;
      prop.sampleRate = rate;
      prop.isMono     = (tflag & 0x2000) == 0;
      audProp.push_back(prop);
      trackSetup.emplace_back(tflag, (tflag & 0x1000) != 0);
    }
    fin->skip(4 * size_t(tracks));
  }

  if (numFrames > 0) {
    uint32_t entry = readU32(*fin);
    for (uint32_t i = 0; i < numFrames; ++i) {
      const uint32_t next = i + 1 == numFrames ? fileSize : readU32(*fin);
      Index idx;
      idx.keyFrame       = i == 0 || (entry & 1) != 0;
      idx.pos            = entry & ~1u;
      const uint32_t end = next & ~1u;
      if (idx.pos >= end) throw std::runtime_error("invalid frame index table");
      idx.size = end - idx.pos;
      index.push_back(idx);
      entry = next;
    }
    fin->seek(size_t(smush_size) + index[0].pos);
  } else {
    fin->skip(4);
  }

  // Video set-up: bundle buffers and frame slots.
  const uint32_t bw = (width + 7) / 8, bh = (height + 7) / 8;
  for (auto& b : bundle) {
    b.data.assign(size_t(bw) * bh * 64, 0);
    b.data_end = b.data.data() + b.data.size();
    b.cur_dec = b.cur_ptr = b.data.data();
  }
  // Chroma buffers cover the whole chroma block grid, which is wider than half the picture
  // when the width or height is one more than a multiple of 32.
  const uint32_t cbw = (width + 15) / 16, cbh = (height + 15) / 16;
  for (auto& f : frames) {
    f.planes[0].resize(width, height, align16(width), align16(height));
    f.planes[3].resize(width, height, align16(width), align16(height));
    for (int p = 1; p <= 2; ++p)
      f.planes[p].resize(width >> 1, height >> 1, align16(std::max(width >> 1, 8 * cbw)),
                         align16(std::max(height >> 1, 8 * cbh)));
  }

  aud.resize(tracks);
  for (uint32_t t = 0; t < tracks; ++t)
    decodeAudioInit(aud[t], audProp[t].sampleRate, (trackSetup[t].first & 0x2000) ? 2 : 1,
                    trackSetup[t].second);
  for (auto& f : frames) f.aud.resize(tracks);
}

size_t Video::readSection(size_t size) {
  // Sections come in bounded chunks, so a lying size ends in the source's error long before it
  // could make the buffer huge. The buffer only grows: a section rewrites the bytes it uses, and
  // zeroing them first would cost every frame a pass over its packet.
  size_t got = 0;
  while (got < size) {
    const size_t chunk = std::min(readChunk, size - got);
    if (packet.size() < got + chunk) packet.resize(got + chunk);
    fin->read(packet.data() + got, chunk);
    got += chunk;
  }
  return size;
}

void Video::readPacket(uint32_t k) {
  const Index& idx = index[k];
  fin->seek(size_t(smush_size) + idx.pos);
  uint32_t left = idx.size;
  Frame& cur    = frames[k % 2];
  for (size_t t = 0; t < aud.size(); ++t) {
    const uint32_t a = readU32(*fin);
    if (uint64_t(a) + 4 > left)
      throw std::runtime_error(format("audio size in header (%u) > size of packet left (%u)", a, left));
    if (a < 4) {
      fin->skip(a);
      cur.aud[t].samples.clear();
    } else {
      // Read first: the section may move the buffer.
      const size_t size = readSection(a);
      parseAudio(packet.data(), size, t);
    }
    left -= a + 4;
  }
  const size_t size = readSection(left);
  parseFrame(packet.data(), size);
}

const Frame& Video::nextFrame() {
  if (frameCounter >= index.size()) {
    // Past the end nothing is decoded; the slot of the last decoded frame is returned again.
    return frames[frameCounter == 0 ? 0 : (frameCounter - 1) % 2];
  }
  const uint32_t k = frameCounter;
  try {
    readPacket(k);
  } catch (const VideoDecodingException&) {
    ++frameCounter;
    throw;
  }
  ++frameCounter;
  return frames[k % 2];
}

}  // namespace Bink
