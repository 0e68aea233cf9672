#pragma once

#include <skarda/material.h>

#include <Vantor/math/basicpoint.h>

#include <cstdint>

namespace skarda {
class Mesh;
}

class Interactive;
class World;

// The physics world of a level. In this form it holds no bodies: rays hit nothing and a tick
// moves nothing, so the level runs without collision until the physics layer fills it.
class DynamicWorld {
 public:
  struct RayLandResult {
    Vantor::Vec3 v;
    Vantor::Vec3 n;
    skarda::MaterialGroup mat = skarda::MaterialGroup::UNDEFINED;
    bool hasCol               = false;
    float hitFraction         = 0;
    const char* sector        = nullptr;
    Interactive* vob          = nullptr;
  };

  DynamicWorld(World& owner, const skarda::Mesh& worldMesh);
  DynamicWorld(const DynamicWorld&)            = delete;
  DynamicWorld& operator=(const DynamicWorld&) = delete;
  ~DynamicWorld();

  // The ground below from, at most maxDy lower (0: the whole height of the world).
  RayLandResult landRay(const Vantor::Vec3& from, float maxDy = 0) const;
  void tick(uint64_t dt);

 private:
  World& owner;
};
