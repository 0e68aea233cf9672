#pragma once

#include "musicplayer/patternlist.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Dx8 {

// What the mixer plays: patterns taken from pattern lists, the groove levels and a volume. Copies
// share their data; adding to a music that someone else holds copies it first, so a mixer's view
// never changes under it.
class Music final {
 public:
  struct Internal {
    Internal() = default;
    Internal(const Internal& other);

    std::vector<std::shared_ptr<PatternList::PatternInternal>> pptn;
    std::vector<PatternList::Groove> groove;
    std::atomic<float> volume{1.0f};
    uint64_t timeTotal = 0;
  };

  Music();

  void addPattern(const PatternList& list);
  void addPattern(const PatternList& list, size_t id);
  void setVolume(float v);

  std::shared_ptr<Internal> impl;
};

}  // namespace Dx8
