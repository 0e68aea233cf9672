#pragma once

#include <cstdint>

#include "binkfile.h"

namespace BinkKit {

enum class StreamKind {
  Mixed,       // every block type, plain and scaled, over moving content
  IntraHeavy,  // transform blocks with many coefficients
  SkipMotion,  // mostly copies from the previous picture
};

struct StreamOptions {
  uint32_t width  = 64;
  uint32_t height = 48;
  int frames      = 4;
  StreamKind kind = StreamKind::Mixed;
  bool alpha      = false;
  bool audio      = false;  // a mono RDFT track and a stereo DCT track
  uint32_t seed   = 1;
};

// Synthetic streams for benchmarks, fuzz seeds and the allocation test. The first frame
// references no earlier picture.
FileSpec sampleStream(const StreamOptions& options);

}  // namespace BinkKit
