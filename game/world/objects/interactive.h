#pragma once

#include <Vantor/math/basicpoint.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A usable object of a world (bench, door, ladder...). Only what the animation code calls on it
// is in place so far.
class Interactive {
 public:
  Interactive()                              = default;
  Interactive(const Interactive&)            = delete;
  Interactive& operator=(const Interactive&) = delete;

  // A sound of the object's animation, played once at its position. It waits in soundRequests
  // until the world's sound pass plays it.
  void emitSoundEffect(std::string_view name, float range, bool freeSlot);

  // A ladder joins the way points its box sits between. Plain state until mobs are built from
  // their records.
  bool isLadder() const { return ladder; }
  // Min and max corner, centimetres.
  const std::array<Vantor::Vec3, 2>& bBox() const { return box; }

  bool ladder = false;
  std::array<Vantor::Vec3, 2> box{};

  struct SoundRequest {
    std::string name;
    float range                                = 0;
    bool freeSlot                              = false;
    bool operator==(const SoundRequest&) const = default;
  };
  std::vector<SoundRequest> soundRequests;
};
