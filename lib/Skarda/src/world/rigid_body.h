#pragma once
#include <skarda/game_version.h>
#include <skarda/vecmath.h>

#include <cstdint>

namespace skarda {
class ReadArchive;

/// The physics state a saved game stores with a world object.
struct RigidBody {
  Vec3 vel;
  std::uint8_t mode    = 0;
  bool gravity_enabled = false;
  float gravity_scale  = 0;
  Vec3 slide_direction;

  void load(ReadArchive& r, GameVersion version);
};
}  // namespace skarda
