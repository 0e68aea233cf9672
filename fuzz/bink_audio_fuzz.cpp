// Audio sections of one track: the first four bytes give the track's sample rate and flags,
// the rest is a list of sections, each behind a 16-bit length.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/memoryinput.h>

#include "bink/video.h"

namespace {
// Each section decodes transform blocks for as long as its bits last, so the work grows with the
// bytes; a few sections of this much reach every path of the codecs.
constexpr size_t maxBytes = 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size = std::min(size, maxBytes);
  BinkKit::FileLayout layout;
  layout.tracks = {{uint16_t(data[0] | data[1] << 8), uint16_t(data[2] | data[3] << 8)}};
  BinkKit::MemoryInput in(BinkKit::writeFile(layout));
  Bink::Video video(&in);
  size_t at = 4;
  while (at + 2 <= size) {
    const size_t len = std::min<size_t>(size_t(data[at] | data[at + 1] << 8), size - at - 2);
    at += 2;
    try {
      video.parseAudio(data + at, len, 0);
    } catch (const std::runtime_error&) {
    }
    at += len;
  }
  return 0;
}
