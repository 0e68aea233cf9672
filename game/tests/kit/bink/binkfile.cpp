/*
 * Lays out a whole file in memory from a FileLayout. The packets are built first, because the
 * header needs their total and largest size and the index needs their offsets. Header, index, gap
 * and packets are then appended in that order.
 */
#include "binkfile.h"

#include <algorithm>

namespace BinkKit {

namespace {

void appendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Overwrites four bytes in place, low byte first; all four must already exist.
void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

uint32_t getU32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
         uint32_t(in[at + 3]) << 24;
}

std::vector<uint8_t> writeFile(const FileLayout& layout) {
  std::vector<std::vector<uint8_t>> packets;
  for (const FrameLayout& f : layout.frames) {
    std::vector<uint8_t> p;
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
      const std::vector<uint8_t> empty;
      // A frame with fewer sections than there are tracks gets a zero size for each one left out.
      const auto& a = t < f.audio.size() ? f.audio[t] : empty;
      appendU32(p, uint32_t(a.size()));
      p.insert(p.end(), a.begin(), a.end());
    }
    p.insert(p.end(), f.video.begin(), f.video.end());
    // Frame offsets keep bit 0 free for the key flag.
    if (p.size() % 2) p.push_back(0);
    packets.push_back(std::move(p));
  }

  const size_t n = layout.tracks.size();
  size_t first   = indexOffset(n) + 4 * layout.frames.size() + layout.gap.size();
  // Rounds up to an even offset. One track, one frame and a 3-byte gap give 44 + 12 + 4 + 3 = 63,
  // so packets start at 64.
  first += first % 2;
  size_t total     = first;
  uint32_t largest = 0;
  for (auto& p : packets) {
    total += p.size();
    largest = std::max<uint32_t>(largest, uint32_t(p.size()));
  }

  std::vector<uint8_t> out;
  out.insert(out.end(), layout.signature, layout.signature + 4);
  // The size field leaves out the signature and itself, 8 bytes in all.
  appendU32(out, uint32_t(total - 8));
  // An override changes only the number written here; the index and packets still follow the real
  // frames.
  appendU32(out, layout.frameCountField.value_or(uint32_t(layout.frames.size())));
  appendU32(out, layout.largestFrame.value_or(largest));
  appendU32(out, 0);
  appendU32(out, layout.width);
  appendU32(out, layout.height);
  appendU32(out, layout.fpsNum);
  appendU32(out, layout.fpsDen);
  appendU32(out, layout.flags);
  appendU32(out, layout.trackCountField.value_or(uint32_t(n)));
  for (size_t t = 0; t < n; ++t) appendU32(out, 0x10000);  // largest decoded size, ignored
  for (const TrackLayout& t : layout.tracks) appendU32(out, uint32_t(t.sampleRate) | uint32_t(t.flags) << 16);
  for (size_t t = 0; t < n; ++t) appendU32(out, uint32_t(t + 1));
  size_t pos = first;
  for (size_t i = 0; i < packets.size(); ++i) {
    appendU32(out, uint32_t(pos) | (layout.frames[i].key ? 1 : 0));
    pos += packets[i].size();
  }
  out.insert(out.end(), layout.gap.begin(), layout.gap.end());
  // Adds the zero byte that the rounding of the first offset may call for.
  out.resize(first, 0);
  for (auto& p : packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace BinkKit
