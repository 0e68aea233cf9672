#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace BinkKit {

struct TrackLayout {
  uint16_t sampleRate = 22050;
  uint16_t flags      = 0;  // 0x1000 DCT codec, 0x2000 stereo
};

struct FrameLayout {
  std::vector<std::vector<uint8_t>> audio;  // one section per track
  std::vector<uint8_t> video;
  bool key = false;
};

// A whole file in the container layout: header, track records, frame index, packets.
struct FileLayout {
  char signature[4] = {'B', 'I', 'K', 'i'};
  uint32_t width    = 16;
  uint32_t height   = 16;
  uint32_t fpsNum   = 25;
  uint32_t fpsDen   = 1;
  uint32_t flags    = 0;
  std::vector<TrackLayout> tracks;
  std::vector<FrameLayout> frames;
  std::vector<uint8_t> gap;  // bytes between the index and the first frame
  std::optional<uint32_t> largestFrame;
  std::optional<uint32_t> frameCountField;
  std::optional<uint32_t> trackCountField;
};

std::vector<uint8_t> writeFile(const FileLayout& layout);

// Offset of the frame index in a file with n tracks.
inline size_t indexOffset(size_t tracks) {
  return 44 + 12 * tracks;
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v);
uint32_t getU32(const std::vector<uint8_t>& in, size_t at);

}  // namespace BinkKit
