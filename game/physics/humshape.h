#pragma once

#include "physics/dynamicworld.h"

// The upright capsule of a character. Its box ignores rotation and margin, so it is cheap and does
// not change while the character turns.
class DynamicWorld::HumShape : public btCapsuleShape {
 public:
  HumShape(btScalar radius, btScalar height) : btCapsuleShape(radius, height) {}

  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
};
