// Whole Bink files through a memory source: every frame is decoded, going on after broken
// video data and stopping at any other error, as the player does.
#include <cstdint>
#include <vector>

#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/memoryinput.h>

#include "bink/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 28) {
    // Pictures of at most 128x128 keep each run fast.
    BinkKit::putU32(bytes, 20, BinkKit::getU32(bytes, 20) % 128 + 1);
    BinkKit::putU32(bytes, 24, BinkKit::getU32(bytes, 24) % 128 + 1);
  }
  BinkKit::MemoryInput in(std::move(bytes));
  try {
    Bink::Video video(&in);
    for (size_t i = 0; i < video.frameCount(); ++i) {
      try {
        video.nextFrame();
      } catch (const Bink::VideoDecodingException&) {
      }
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
