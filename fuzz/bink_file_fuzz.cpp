// Whole Bink files through a memory source: the first frames are decoded, going on after broken
// video data and stopping at any other error, as the player does.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/memoryinput.h>

#include "bink/video.h"

namespace {
constexpr size_t maxFrames        = 4;
constexpr size_t maxOverstatement = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 28) {
    // A file that claims to be far longer than it is makes every section it reads fill up to a
    // chunk of buffer before the read fails; claims a little past the end still take that path.
    const uint32_t claimed = BinkKit::getU32(bytes, 4);
    BinkKit::putU32(bytes, 4, uint32_t(std::min<size_t>(claimed, bytes.size() + maxOverstatement)));
    // Pictures of at most 128x128 keep each run fast.
    BinkKit::putU32(bytes, 20, BinkKit::getU32(bytes, 20) % 128 + 1);
    BinkKit::putU32(bytes, 24, BinkKit::getU32(bytes, 24) % 128 + 1);
  }
  BinkKit::MemoryInput in(std::move(bytes));
  try {
    Bink::Video video(&in);
    // The first frames reach every decoding path (a key frame, then frames that refer to it);
    // decoding all of a long index would only repeat them, many times slower.
    const size_t frames = std::min<size_t>(video.frameCount(), maxFrames);
    for (size_t i = 0; i < frames; ++i) {
      try {
        video.nextFrame();
      } catch (const Bink::VideoDecodingException&) {
      }
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
