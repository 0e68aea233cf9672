#pragma once

#include "musicplayer/track.h"

#include <vector>

namespace Dx8 {

class Riff;

// A segment file as the player needs it: its tracks, in file order.
class Segment final {
 public:
  Segment() = default;
  explicit Segment(Riff& file);

  std::vector<Track> track;
};

}  // namespace Dx8
