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
  uint32_t width       = 64;
  uint32_t height      = 48;
  int frames           = 4;
  StreamKind kind      = StreamKind::Mixed;
  bool alpha           = false;
  bool audio           = false;  // a mono RDFT track and a stereo DCT track
  uint32_t seed        = 1;
  bool transforms      = true;   // false: no intra or inter blocks
  int maxQuant         = 15;     // largest quantiser of transform blocks
  bool lumaOnly        = false;  // frames after the first carry only the luma plane
  bool scaledPredicted = true;   // false: scaled blocks never use the skip, residue or inter sub-types
  bool scaledAnyColumn = true;   // false: scaled blocks only at even columns, both inside the grid
};

// Synthetic streams for benchmarks, fuzz seeds and the allocation test. The first frame
// references no earlier picture.
FileLayout sampleStream(const StreamOptions& options);

}  // namespace BinkKit
