#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bink/video.h"
#include "binkfile.h"
#include "memoryinput.h"

namespace BinkKit {

// A decoder over a file held in memory; the source lives as long as the decoder.
struct OpenVideo {
  explicit OpenVideo(std::vector<uint8_t> bytes) : input(std::move(bytes)), video(&input) {}
  explicit OpenVideo(const FileLayout& layout) : OpenVideo(writeFile(layout)) {}

  MemoryInput input;
  Bink::Video video;
};

}  // namespace BinkKit
